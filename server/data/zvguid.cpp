#include "zvguid.h"

#include <QRegularExpression>

bool zvIsPlainFileName(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

bool zvIsGuidName(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral(
        "\\A(\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"
        "|[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\\z"));
    return shape.match(text).hasMatch();
}

QString zvGuidKey(const QString &guid)
{
    QString key = guid.trimmed().toUpper();
    if (key.startsWith(QLatin1Char('{')) && key.endsWith(QLatin1Char('}')))
        key = key.mid(1, key.size() - 2);
    return key;
}

QString zvAnswerDbPath(const QString &guid)
{
    if (!zvIsGuidName(guid))
        return QString();
    return QStringLiteral("zvproxydata/db/") + guid.toUpper() + QStringLiteral(".db");
}
