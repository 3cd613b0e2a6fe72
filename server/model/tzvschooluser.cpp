#include "tzvschooluser.h"

#include "tzvsqlitectrol.h"
#include "zvcrashguard.h"
#include "zvsqltext.h"

tzvSchoolUser::tzvSchoolUser(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Examination_SchoolUser");
    // Its statements hold passwords: a failing one writes no report. The
    // base class uses (and deletes) the access object made here.
    sqlitectrl = new TzvSqlitectrol(nullptr);
    sqlitectrl->logswitch = QStringLiteral("start");
}

int tzvSchoolUser::Countadmin(const QString &db, const QString &code, const QString &password)
{
    return zvGuarded("tzvSchoolUser", "Countadmin", 0, [&] {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = db;
        sqlite.logswitch = QStringLiteral("start"); // the statement holds the password
        const QString sql =
            QStringLiteral("select count(1) from Examination_SchoolUser where "
                           "Examination_SchoolUser_RuRA_WEB_Security_User_code=")
            + zvSqlQuote(code) + QStringLiteral(" and Examination_SchoolUser_RuRA_WEB_Security_User_pass=")
            + zvSqlQuote(password);
        return int(sqlite.querycount(sql));
    });
}
