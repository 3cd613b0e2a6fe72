#include "tzvsecurity_user.h"

tzvSecurity_User::tzvSecurity_User(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("RuRA_WEB_Security_User");
}
