// Small text and file helpers of the record classes. They follow the
// shared services object's helpers of the same purpose (percent decoding,
// the central reply envelope, whole-file writes).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ZvModelText {

// The Latin-1 bytes of text percent-decoded, read as UTF-8 up to the first
// zero byte.
QString percentDecode(const QString &text);

// Percent-decodes the UTF-8 bytes of text and reads the result as UTF-8 up
// to a decoded zero byte. False, with text unchanged, when a "%" is not
// followed by two hexadecimal digits or the text holds a zero character.
bool decodeStrict(QString &text);

// The central reply envelope: true when reply begins "+OK"; reply becomes
// the payload (after "+OK") or the error text (after the first four
// characters), trimmed.
bool checkOkReply(QString &reply);

// Each comma-separated value as one quoted SQL literal, joined by ",".
QString quotedList(const QString &commaList);

// Writes the UTF-8 bytes of text as the whole file (created or truncated).
bool writeWholeFile(const QString &path, const QString &text);

// Appends bytes to the file (created when missing).
bool appendToFile(const QString &path, const QByteArray &bytes);

} // namespace ZvModelText
