#include "zvguid.h"

#include <QRegularExpression>

bool zvIsGuidName(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral(
        "\\A(\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"
        "|[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\\z"));
    return shape.match(text).hasMatch();
}
