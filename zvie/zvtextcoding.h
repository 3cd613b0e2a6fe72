// Conversions between UTF-8 and the ANSI code page (GB2312 on the exam
// machines; GBK, which contains it, here) and percent coding of URL text, on
// 8-bit byte strings. Every non-ASCII character is taken to be one three-byte
// UTF-8 sequence or one two-byte ANSI sequence.
#pragma once

#include <QByteArray>

class ZvTextCoding
{
public:
    ZvTextCoding() = default;
    ~ZvTextCoding() = default;

    // 16-bit units are kept as two bytes, low byte first.
    static QByteArray utf8CharToUnicode(const char *utf8);
    static QByteArray unicodeCharToUtf8(const char *unit);
    static unsigned char hexDigitValue(char c);
    static unsigned char hexPairToByte(const char *pair);
    static QByteArray unicodeCharToAnsi(const char *unit);
    static QByteArray ansiCharToUnicode(const char *ansi);

    static QByteArray utf8ToAnsi(const QByteArray &utf8);
    static QByteArray ansiToUtf8(const QByteArray &ansi);
    static QByteArray urlDecode(const QByteArray &text);
    static QByteArray urlDecodeUtf8ToAnsi(const QByteArray &text);
    static QByteArray urlEncode(const QByteArray &bytes);
    static QByteArray urlEncodeAnsiAsUtf8(const QByteArray &ansi);
};
