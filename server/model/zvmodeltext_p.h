// Small text helpers of the record classes that the shared services
// object has no form of.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ZvModelText {

// Percent-decodes the UTF-8 bytes of text and reads the result as UTF-8 up
// to a decoded zero byte. False, with text unchanged, when a "%" is not
// followed by two hexadecimal digits or the text holds a zero character.
// Unlike ZvCommon::DecodeUrlPath no path rules apply: a search text keeps
// its "/../", "\\" and length, so searching for them finds them.
bool decodeStrict(QString &text);

// Each comma-separated value as one quoted SQL literal, joined by ",".
QString quotedList(const QString &commaList);

} // namespace ZvModelText
