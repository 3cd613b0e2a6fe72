#include "tzvstudent.h"

#include "zvcrashguard.h"
#include "zvcommon.h"
#include "zvmodeltext_p.h"
#include "zvroominfo.h"
#include "zvsqltext.h"

namespace {

const char kClass[] = "tzvStudent";

// The head shared by the reset statements: every state column back to its
// start value; code, pass, name, sex, photo and foreign keys stay.
const char kResetHead[] =
    "update Examination_Student set Examination_Student_dbstate=0,Examination_Student_identity='',"
    " Examination_Student_examType=0,Examination_Student_reExam=0,"
    " Examination_Student_inceptASIRes=0,Examination_Student_startTime='',Examination_Student_submitTime='',"
    " Examination_Student_addTime=0,Examination_Student_switcher=0,Examination_Student_switcherTime='',"
    " Examination_Student_asiresponseURL='',Examination_Student_score=0,Examination_Student_isCheated=0,"
    " Examination_Student_force=0, Examination_Student_loginip='',Examination_Student_remainstime=0,";

const int kReexamTimeoutMs = 60000;

} // namespace

tzvStudent::tzvStudent(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Examination_Student");
    electiveid = QStringLiteral("100");
}

QString tzvStudent::GETstartTime()
{
    startTime.replace(QLatin1Char('T'), QLatin1Char(' '));
    return startTime;
}

void tzvStudent::SETstartTime(QString value)
{
    startTime = value;
}

QString tzvStudent::GETsubmitTime()
{
    submitTime.replace(QLatin1Char('T'), QLatin1Char(' '));
    return submitTime;
}

void tzvStudent::SETsubmitTime(QString value)
{
    submitTime = value;
}

QString tzvStudent::GETFK_Examination_ResitRecord_Student_Guid()
{
    return FK_Examination_ResitRecord_Student_Guid;
}

void tzvStudent::SETFK_Examination_ResitRecord_Student_Guid(QString value)
{
    FK_Examination_ResitRecord_Student_Guid = value;
}

QString tzvStudent::Insertstusql()
{
    // The central database's student table, completed by the caller.
    return QStringLiteral(
        "insert into Examination_Student(Examination_Student_guid,Examination_Student_examBatchGuid,"
        "Examination_Student_pictureGuid,"
        "FK_Examination_MachineRoom_Student_Guid,FK_Examination_School_Student_Guid,"
        "FK_Examination_ResitRecord_Student_Guid,"
        "Examination_Student_RuRA_WEB_Security_User_code,"
        "Examination_Student_RuRA_WEB_Security_User_name,Examination_Student_RuRA_WEB_Security_User_pass,"
        "Examination_Student_RuRA_WEB_Security_User_dbstate");
}

QString tzvStudent::Resetstubycode(QString codelist)
{
    return QString::fromUtf8(kResetHead)
           + QStringLiteral(" Examination_Student_electiveid='100' where Examination_Student_code in (") + codelist
           + QLatin1Char(')');
}

QString tzvStudent::Resetstubyguid(QString guidlist)
{
    return QString::fromUtf8(kResetHead)
           + QStringLiteral(" Examination_Student_electiveid='100' where Examination_Student_guid in (") + guidlist
           + QLatin1Char(')');
}

QString tzvStudent::Resetrestusql(QString codelist, QString batchguid)
{
    return QString::fromUtf8(kResetHead)
           + QStringLiteral(" Examination_Student_electiveid='100',Examination_Student_examBatchGuid=")
           + zvSqlQuote(batchguid) + QStringLiteral(" where Examination_Student_code in (") + codelist
           + QStringLiteral(") and Examination_Student_reExam=1");
}

QString tzvStudent::SavaReexamine(QString codes)
{
    return zvGuarded(kClass, "SavaReexamine", QStringLiteral("ERRSavaReexamine"), [&]() -> QString {
        const ZvRoomInfo room = ZvRoomInfo::of(mainwindow);
        const QString form = QStringLiteral("sid=") + room.schoolguid + QStringLiteral("&stucodes=") + codes
                             + QStringLiteral("&mid=") + room.roomguid;
        // Each code becomes its own quoted literal.
        QString decoded = codes;
        ZvCommon::PercentDecode(decoded);
        const QString list = ZvModelText::quotedList(decoded);
        databasename = QStringLiteral("proxy.db");
        QString where;
        QString mark = QStringLiteral("update Examination_Student set Examination_Student_reExam=1 "
                                      "where Examination_Student_dbstate=4 and Examination_Student_code in (")
                       + list + QLatin1Char(')');
        if (!updatesql(mark, where))
            return QStringLiteral("ERR数据库操作写入失败！");
        QString reply = httpgetdata(room.serverip + QStringLiteral("AppCode/DownSchoolDate/SavaReexamine"), form, 1,
                                    kReexamTimeoutMs);
        if (ZvCommon::CheckOkReply(reply))
            return QStringLiteral("+OK");
        QString unmark = QStringLiteral("update Examination_Student set Examination_Student_reExam=0 "
                                        "where Examination_Student_dbstate=4 and Examination_Student_code in (")
                         + list + QLatin1Char(')');
        updatesql(unmark, where);
        return QStringLiteral("ERR") + reply;
    });
}

QString tzvStudent::AddtimeTostu(QString code, QString amount)
{
    return zvGuarded(kClass, "AddtimeTostu", QStringLiteral("ERRAddtimeTostu"), [&]() -> QString {
        const qint64 seconds = amount.toLongLong();
        databasename = QStringLiteral("proxy.db");
        Getobj(QStringLiteral("select Examination_Student_addTime,Examination_Student_remainstime,"
                              "Examination_Student_dbstate from Examination_Student where Examination_Student_code=")
               + zvSqlQuote(code));
        // An unknown code reads as a new candidate: nothing used, nothing granted.
        const qint64 added = currentmap.value(QStringLiteral("addTime")).toLongLong();
        const qint64 used = currentmap.value(QStringLiteral("remainstime")).toLongLong();
        const int state = currentmap.value(QStringLiteral("dbstate")).toInt();
        SETaddTime(int(added));
        SETremainstime(int(used));
        SETdbstate(state);
        if (state > 1)
            return QStringLiteral("ERR消息已发送。");
        if (seconds + added > qint64(maxAddMinutes) * 60)
            return QStringLiteral("ERR添加无效，时间不能超过%1分钟！").arg(maxAddMinutes);
        // No more time is credited than has been used (a start counts the
        // seconds before it in the time step's pause as not used: below 0
        // until the step's next count). Both columns move by the same amount
        // relative to the stored values, so the limit sees the real total
        // and a concurrent time step is kept.
        const qint64 credited = qMax<qint64>(0, qMin(seconds, used));
        QString sql = QStringLiteral("update Examination_Student set  Examination_Student_addTime="
                                     "Examination_Student_addTime+%1,Examination_Student_remainstime="
                                     "Examination_Student_remainstime-%1 where Examination_Student_code=")
                          .arg(credited)
                      + zvSqlQuote(code);
        QString where;
        if (!updatesql(sql, where))
            return QStringLiteral("加时失败请重试。");
        return QStringLiteral("+OK") + QString::number(credited);
    });
}
