// tzvsyndata: the candidates announced in the outbox. The student-list
// download leaves one outbox row per candidate of the room (to
// "Examination_Student"); Downstudents fetches each of them with
// tzvStudent::addstu, which inserts the candidate and removes its row in one
// transaction. Caller's thread.
#include "tzvsyndata.h"

#include "tzvstudent.h"
#include "zvcrashguard.h"
#include "zvsyncsql.h"

namespace {

const char kClass[] = "tzvsyndata";

} // namespace

QString tzvsyndata::Downstudents()
{
    return zvGuarded(kClass, "Downstudents", QStringLiteral("ERRDownstudents"), [&]() -> QString {
        const QString listed = DownStudentlist();
        if (listed != QLatin1String("+OK"))
            return listed;
        return Downstudentsfromoutbox();
    });
}

QString tzvsyndata::Downstudentsfromoutbox()
{
    return zvGuarded(kClass, "Downstudentsfromoutbox", QStringLiteral("ERRDownstudents"), [&]() -> QString {
        ZvSyncSql proxy;
        const QList<QVariantMap> rows =
            proxy.rows({QStringLiteral("select RuRA_Message_Message_guid from RuRA_Message_Message where "
                                       "RuRA_Message_Message_to='Examination_Student' order by RuRA_Message_Message_guid"),
                        {}},
                       QStringLiteral("RuRA_Message_Message"), "Downstudentsfromoutbox");
        for (const QVariantMap &row : rows) {
            tzvStudent student;
            student.serveraddress = serverurl();
            const QString guid = row.value(QStringLiteral("guid")).toString();
            const QString answer = student.addstu(guid);
            if (answer != QLatin1String("+OK"))
                return answer;
        }
        return QStringLiteral("+OK");
    });
}
