// Record of the central table RuRA_WEB_Security_User: a user account. The
// server defines it but makes no object of it.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvSecurity_User : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, code)
    ZV_FIELD(QString, name)
    ZV_FIELD(QString, pass)
    ZV_FIELD(QString, email)
    ZV_FIELD(QString, rolestring)
    ZV_FIELD(QString, permissionstring)

public:
    explicit tzvSecurity_User(QObject *parent = nullptr);
};
