#include "tzvsecurity_role.h"

tzvSecurity_Role::tzvSecurity_Role(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("RuRA_WEB_Security_Role");
}
