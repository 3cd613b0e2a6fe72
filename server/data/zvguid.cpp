#include "zvguid.h"

#include <QRegularExpression>

bool zvIsGuidName(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral(
        "^(\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"
        "|[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})$"));
    return shape.match(text).hasMatch();
}
