#include "zvmodeltext_p.h"

#include "zvsqltext.h"

#include <QFile>

namespace ZvModelText {

namespace {
QString utf8UpToZero(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QString percentDecode(const QString &text)
{
    return utf8UpToZero(QByteArray::fromPercentEncoding(text.toLatin1()));
}

bool decodeStrict(QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        char c = in.at(i);
        if (c == '%') {
            if (i + 2 >= in.size())
                return false;
            const int high = hexValue(in.at(i + 1));
            const int low = hexValue(in.at(i + 2));
            if (high < 0 || low < 0)
                return false;
            c = char(high * 16 + low);
            i += 2;
        }
        if (c == '\0')
            return false;
        out.append(c);
    }
    text = QString::fromUtf8(out);
    return true;
}

bool checkOkReply(QString &reply)
{
    if (reply.startsWith(QLatin1String("+OK"))) {
        reply = reply.mid(3).trimmed();
        return true;
    }
    reply = reply.mid(4).trimmed();
    return false;
}

QString quotedList(const QString &commaList)
{
    QStringList quoted;
    const QStringList values = commaList.split(QLatin1Char(','));
    for (const QString &value : values)
        quoted << zvSqlQuote(value);
    return quoted.join(QLatin1Char(','));
}

bool writeWholeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

bool appendToFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace ZvModelText
