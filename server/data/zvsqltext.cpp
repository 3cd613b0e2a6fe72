#include "zvsqltext.h"

QString zvSqlQuote(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('\'');
    for (const QChar c : text) {
        literal += c;
        if (c == QLatin1Char('\''))
            literal += c;
    }
    literal += QLatin1Char('\'');
    return literal;
}
