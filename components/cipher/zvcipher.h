// The components' text cipher: AES-256-GCM from libcrypto, keyed with the
// SHA-256 of the caller's key text. The encrypted text is Base64 of
// nonce (12 bytes) + cipher text + tag (16 bytes): plain ASCII without zero
// bytes, safe to store one byte per character. Decryption checks the tag, so
// a wrong key or an altered text fails instead of giving garbage.
#pragma once

#include <QByteArray>

namespace ZvCipher {

QByteArray encrypt(const QByteArray &key, const QByteArray &plain);
// False for a wrong key, a malformed or altered text.
bool decrypt(const QByteArray &key, const QByteArray &text, QByteArray *plain);

} // namespace ZvCipher
