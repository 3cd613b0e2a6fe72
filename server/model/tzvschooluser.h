// Record of table Examination_SchoolUser: a school administrator's account.
// The account fields carry the central user table's name in the property
// name, so their columns read Examination_SchoolUser_RuRA_WEB_Security_User_*.
// Statements run through this record write no error reports (they hold
// the password).
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvSchoolUser : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, telphone)
    ZV_FIELD(QString, RuRA_WEB_Security_User_code)
    ZV_FIELD(QString, RuRA_WEB_Security_User_name)
    ZV_FIELD(QString, RuRA_WEB_Security_User_pass)
    ZV_FIELD(QString, RuRA_WEB_Security_User_email)
    ZV_FIELD(QString, RuRA_WEB_Security_User_rolestring)
    ZV_FIELD(QString, RuRA_WEB_Security_User_permissionstring)

public:
    explicit tzvSchoolUser(QObject *parent = nullptr);

    // The administrator check of a data import: the number of rows of the
    // database file db (relative to the program folder, as every record
    // names its file) that hold this code and password. Code and password
    // go in as quoted literals; a failing query writes no report, so the
    // password never reaches a log. 0 when the file cannot be read.
    static int Countadmin(const QString &db, const QString &code, const QString &password);
};
