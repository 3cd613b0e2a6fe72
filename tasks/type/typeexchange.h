// The callback exchange of libtype.so: a text goes to a host callback as
// NUL-terminated UTF-8 with a 2000-byte buffer of "0"; a result of 2000 or
// more asks once more with a buffer of exactly that size. Decoding reads the
// callback's output as Base64 of UTF-8.
#pragma once

#include "typeapi.h"

#include <QString>

namespace TypeExchange {

const int BufferSize = 2000;

// The file form of text made by the host's encode callback.
QString encode(TextCallback callback, const QString &text);
// The text behind a file form, through the host's decode callback.
QString decode(TextCallback callback, const QString &fileForm);

} // namespace TypeExchange
