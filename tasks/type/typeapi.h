// The host interface of libtype.so. This header includes nothing on purpose:
// the export file that includes it defines C functions named open and close,
// which must not meet the C library's declarations.
#pragma once

// Host text callback: input is NUL-terminated, output is a buffer prepared by
// the library; the result is the length of the output.
typedef int (*TextCallback)(const char *input, char *output);

namespace TypeLibrary {

// Creates, loads and shows the typing window; answers its native window handle.
int openWindow(const char *folder, int mode, TextCallback encode, TextCallback decode);
// Deletes the current window later (its work files are written then).
void closeWindow();

} // namespace TypeLibrary
