// The exports of libencrypt.so (encrypt.dll). Every text is NUL-terminated
// 8-bit text. A result above 0 is success; where an export fills *out, that
// result is a handle which release() frees after the caller copied the text.
// No exception leaves an export.
#pragma once

extern "C" {

// Encrypts input (Base64 text) with key; *out gets ASCII text without zero bytes.
int zvencrypt(const char *key, const char *input, char **out);
// The other direction; fails for a wrong key or an altered text.
int zvdecrypt(const char *key, const char *input, char **out);
// Frees the text of a handle; unknown handles are ignored.
void release(int handle);

// The first non-loopback IPv4 address of a running interface.
int Getip(const char *key, char **out);
// Program path and rule name in Base64; nothing to do on Linux.
int addapptofirwal(const char *pathB64, const char *nameB64, int port);
// Folders are 8-bit file names of the system (UTF-8 here). The packed folder
// text is the one format of zvdirdata; the key takes no part in it.
// Unpacks text into folder, created (one level) when missing: 1, or 0 when
// the text is not a packed folder or anything could not be written.
int strtodir(const char *text, const char *folder, const char *key);
// Packs folder into *out: a handle, or 0 when a file cannot be read.
int dirtostr(const char *folder, const char *key, char **out);

} // extern "C"
