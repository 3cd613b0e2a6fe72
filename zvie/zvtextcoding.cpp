#include "zvtextcoding.h"

#include <QTextCodec>

namespace {

QTextCodec *ansiCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

bool isAsciiAlnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArray untilNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

} // namespace

QByteArray ZvTextCoding::utf8CharToUnicode(const char *utf8)
{
    const auto b0 = static_cast<unsigned char>(utf8[0]);
    const auto b1 = static_cast<unsigned char>(utf8[1]);
    const auto b2 = static_cast<unsigned char>(utf8[2]);
    QByteArray unit(2, '\0');
    unit[1] = char((b0 << 4) | ((b1 >> 2) & 0x0F));
    unit[0] = char((b1 << 6) + (b2 & 0x3F));
    return unit;
}

QByteArray ZvTextCoding::unicodeCharToUtf8(const char *unit)
{
    const auto l = static_cast<unsigned char>(unit[0]);
    const auto h = static_cast<unsigned char>(unit[1]);
    QByteArray out(3, '\0');
    out[0] = char(0xE0 | (h >> 4));
    out[1] = char(0x80 | (((h & 0x0F) << 2) + ((l & 0xC0) >> 6)));
    out[2] = char(0x80 | (l & 0x3F));
    return out;
}

unsigned char ZvTextCoding::hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char>(c - 'A' + 10);
    return 0xFF;
}

unsigned char ZvTextCoding::hexPairToByte(const char *pair)
{
    const unsigned char high = hexDigitValue(pair[0]);
    const unsigned char low = hexDigitValue(pair[1]);
    if (low == 0xFF)
        return 0xFF;
    return static_cast<unsigned char>(high * 16 + low);
}

QByteArray ZvTextCoding::unicodeCharToAnsi(const char *unit)
{
    const QChar c(static_cast<ushort>(static_cast<unsigned char>(unit[0]) | (static_cast<unsigned char>(unit[1]) << 8)));
    return ansiCodec()->fromUnicode(QString(c)).left(2);
}

QByteArray ZvTextCoding::ansiCharToUnicode(const char *ansi)
{
    const QString text = ansiCodec()->toUnicode(ansi, 2);
    const ushort code = text.isEmpty() ? 0 : text.at(0).unicode();
    QByteArray unit(2, '\0');
    unit[0] = char(code & 0xFF);
    unit[1] = char(code >> 8);
    return unit;
}

QByteArray ZvTextCoding::utf8ToAnsi(const QByteArray &utf8)
{
    const int n = utf8.size();
    QByteArray out(n + n / 4 + 2, '\0');
    int o = 0;
    for (int i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(utf8.at(i));
        if (b < 0x80) {
            out[o++] = char(b);
            ++i;
            continue;
        }
        if (i + 3 > n)
            break; // a cut sequence at the end is dropped
        // A character the code page lacks becomes one "?": only the bytes
        // made are kept, so the rest of the text is not cut off behind it.
        const QByteArray ansi = unicodeCharToAnsi(utf8CharToUnicode(utf8.constData() + i).constData());
        for (int k = 0; k < ansi.size() && o < out.size(); ++k)
            out[o++] = ansi.at(k);
        i += 3;
    }
    return untilNul(out);
}

QByteArray ZvTextCoding::ansiToUtf8(const QByteArray &ansi)
{
    QByteArray out;
    const int n = ansi.size();
    for (int i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(ansi.at(i));
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        if (i + 2 > n)
            break; // a lead byte without its second byte is dropped
        out += unicodeCharToUtf8(ansiCharToUnicode(ansi.constData() + i).constData());
        i += 2;
    }
    return out;
}

QByteArray ZvTextCoding::urlDecode(const QByteArray &text)
{
    QByteArray out;
    const int n = text.size();
    for (int i = 0; i < n;) {
        const char c = text.at(i);
        if (c == '%' && i + 2 < n) {
            out += char(hexPairToByte(text.constData() + i + 1));
            i += 3;
        } else if (c == '+') {
            out += ' ';
            ++i;
        } else {
            out += c; // also a "%" without two characters after it
            ++i;
        }
    }
    return out;
}

QByteArray ZvTextCoding::urlDecodeUtf8ToAnsi(const QByteArray &text)
{
    return utf8ToAnsi(untilNul(urlDecode(text)));
}

QByteArray ZvTextCoding::urlEncode(const QByteArray &bytes)
{
    QByteArray out;
    for (const char ch : untilNul(bytes)) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(c))
            out += char(c);
        else if (isAsciiSpace(c))
            out += '+';
        else
            {
            static const char digits[] = "0123456789ABCDEF";
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

QByteArray ZvTextCoding::urlEncodeAnsiAsUtf8(const QByteArray &ansi)
{
    return urlEncode(ansiToUtf8(ansi));
}
