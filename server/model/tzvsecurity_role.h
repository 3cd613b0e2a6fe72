// Record of the central table RuRA_WEB_Security_Role: a role. The server
// defines it but makes no object of it.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvSecurity_Role : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, code)
    ZV_FIELD(QString, name)

public:
    explicit tzvSecurity_Role(QObject *parent = nullptr);
};
