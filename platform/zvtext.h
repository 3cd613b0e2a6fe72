// Code pages: GBK (and GB2312, which GBK contains) through QTextCodec, and the
// rule for text files: a Unicode byte-order mark decides the encoding; without
// one, valid UTF-8 is read as UTF-8, anything else as GBK.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZvText {

QString fromGbk(const QByteArray &bytes);
QByteArray toGbk(const QString &text);
bool isValidUtf8(const QByteArray &bytes);

// Decodes the content of a text file by the rule above (the mark is dropped).
QString decodeFile(const QByteArray &bytes);

} // namespace ZvText
