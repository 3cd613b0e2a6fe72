#include "zvmodeltext_p.h"

#include "zvsqltext.h"

#include <QRegularExpression>

namespace ZvModelText {

namespace {
QString utf8UpToZero(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}
} // namespace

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

QString quotedList(const QString &commaList)
{
    QStringList quoted;
    const QStringList values = commaList.split(QLatin1Char(','));
    for (const QString &value : values)
        quoted << zvSqlQuote(value);
    return quoted.join(QLatin1Char(','));
}

} // namespace ZvModelText
