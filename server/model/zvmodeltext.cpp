#include "zvmodeltext_p.h"

#include "zvsqltext.h"

#include <QFile>
#include <QRegularExpression>

namespace ZvModelText {

namespace {
QString utf8UpToZero(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}
} // namespace

QString percentDecode(const QString &text)
{
    return utf8UpToZero(QByteArray::fromPercentEncoding(text.toLatin1()));
}

bool decodeStrict(QString &text)
{
    static const QRegularExpression malformed(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (text.contains(malformed))
        return false;
    // A raw zero fails; an escaped one ends the text.
    if (text.contains(QChar(0)))
        return false;
    text = utf8UpToZero(QByteArray::fromPercentEncoding(text.toUtf8()));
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
