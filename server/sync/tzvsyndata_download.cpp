// tzvsyndata: the per-table downloads from the central service. Each one
// asks for one kind of record, checks the "+OK" envelope, reads the payload
// (records by position, or a list of identifiers) and replaces the rows of
// its table in one transaction with bound values, so a failure leaves the
// old rows. The current room guid, the current batch, the school and paper
// guids change only after their rows were written (the room guid of
// writeMachineRoom: before, as the room's reports need it).
//
// Runs on the caller's thread; a call holds the object's turn (syncmutex).
#include "tzvsyndata.h"
#include "tzvsyndata_p.h"

#include "tzvassessment.h"
#include "tzvenvirconfig.h"
#include "tzvexambatch.h"
#include "tzvexamcode.h"
#include "tzvexamination_machineroom.h"
#include "tzvmessage.h"
#include "tzvschool.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsyncsql.h"
#include "zvwebroom.h"

#include <QMutexLocker>

using ZvCentral::integer;
using ZvCentral::kLongRequestMs;
using ZvCentral::kRequestMs;

namespace {

const char kClass[] = "tzvsyndata";
const char kInternal[] = "ERR系统内部错误";

QString field(const QStringList &fields, int position)
{
    return fields.value(position);
}

// The delete of a table's rows, then one insert per record; one transaction.
bool replaceRows(const QString &deleteSql, const QList<ZvBoundSql> &inserts, const char *method, bool *deleteFailed)
{
    QList<ZvBoundSql> statements{ZvBoundSql{deleteSql, {}, false}};
    statements += inserts;
    ZvSyncSql proxy;
    const bool done = proxy.run(statements, method);
    *deleteFailed = !done && proxy.failedat() <= 0;
    return done;
}

// The items of a list payload; empty and blank items are left out.
QStringList listItems(const QString &payload, QChar separator)
{
    QStringList items;
    for (const QString &item : payload.split(separator)) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items;
}

ZvBoundSql markerOf(const QString &item, const QString &to)
{
    tzvMessage marker;
    marker.setguid(item);
    marker.SETfrom(QStringLiteral("network"));
    marker.SETNAME(QStringLiteral("download"));
    marker.SETTO(to);
    marker.SETdbstate(0);
    return ZvBoundSql::insertOf(&marker, marker.tablename);
}

} // namespace

// ---- shared -------------------------------------------------------------------

void tzvsyndata::setserverurl(const QString &url)
{
    QMutexLocker locker(&fieldmutex);
    fserverurl = url;
}

QString tzvsyndata::serverurl() const
{
    QMutexLocker locker(&fieldmutex);
    return fserverurl;
}

QString tzvsyndata::centralcall(const QString &path, const QString &body, bool post, int timeoutMs)
{
    return httpgetdata(serverurl() + path, body, post ? 1 : 0, timeoutMs);
}

void tzvsyndata::changebatch(const std::function<void(ZvCurrentBatch &)> &change)
{
    QMutexLocker locker(&fieldmutex);
    change(fexambatch);
}

// ---- the downloads --------------------------------------------------------------

QString tzvsyndata::DownSchoolInformation()
{
    return zvGuarded(kClass, "DownSchoolInformation", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        const QString network = QStringLiteral("网络异常学校信息下载失败请重试。");
        QString reply = centralcall(QStringLiteral("appcode/ExportMachineRoom/School"),
                                    QStringLiteral("roomGuid=") + ZvWebRoom::room()->roomguid, true, kRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return network;
        const QList<QStringList> schools = ZvCentral::records(reply);
        if (schools.isEmpty())
            return network;

        const QString username = roomaccount().username;
        QString ownschool;
        QList<ZvBoundSql> inserts;
        for (const QStringList &fields : schools) {
            tzvSchool school;
            school.setguid(field(fields, 0));
            school.SETschoolCode(field(fields, 1));
            school.SETschoolName(field(fields, 2));
            school.SETreExam(integer(field(fields, 3)));
            school.SETdbstate(integer(field(fields, 4)));
            inserts << ZvBoundSql::insertOf(&school, school.tablename);
            if (school.GETschoolCode().compare(username, Qt::CaseInsensitive) == 0)
                ownschool = school.GETguid(); // the last match wins
        }
        bool deleteFailed = false;
        if (!replaceRows(QStringLiteral("delete from Examination_School"), inserts, "DownSchoolInformation",
                         &deleteFailed))
            return deleteFailed ? QStringLiteral("学校数据库删除操作失败请重试。")
                                : QStringLiteral("学校数据库添加操作失败请重试。");
        if (!ownschool.isEmpty())
            fschoolguid = ownschool;
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::writeMachineRoom(QString sign)
{
    return zvGuarded(kClass, "writeMachineRoom", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        QString reply = centralcall(QStringLiteral("appcode/ExportMachineRoom"), QStringLiteral("sign=") + sign, true,
                                    kRequestMs);
        if (reply.indexOf(QStringLiteral("同步数据未启动")) >= 1)
            return QStringLiteral("ERR同步数据未启动");
        if (!ZvCommon::CheckOkReply(reply)) {
            if (reply.isEmpty() || reply.contains(QLatin1String("appcode")))
                return QStringLiteral("ERR网络异常请重新同步");
            return QStringLiteral("ERR") + reply;
        }
        const QList<QStringList> rooms = ZvCentral::records(reply);
        if (rooms.isEmpty() || rooms.first().size() < 9)
            return QStringLiteral("ERR网络异常");
        const QStringList &fields = rooms.first();
        tzvExamination_MachineRoom room;
        room.setguid(field(fields, 0));
        room.setsign(field(fields, 1));
        room.setstandbySign(field(fields, 2));
        room.setroomName(field(fields, 3));
        room.setmachineCount(integer(field(fields, 4)));
        room.setcreateDate(field(fields, 5));
        room.SETdbstate(integer(field(fields, 6)));
        room.setteaMachineGuid(field(fields, 7));
        room.setstandbyMachineGuid(field(fields, 8));
        publishroomguid(room.GETguid());
        bool deleteFailed = false;
        if (!replaceRows(QStringLiteral("delete from Examination_MachineRoom"),
                         {ZvBoundSql::insertOf(&room, room.tablename)}, "writeMachineRoom", &deleteFailed))
            return QStringLiteral("ERR删除数据操作失败");
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::DownExportExamBatch()
{
    return zvGuarded(kClass, "DownExportExamBatch", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        const QString network = QStringLiteral("ERR网络异常场次信息下载失败请重试。");
        QString reply = centralcall(QStringLiteral("appcode/ExportExamBatch/All"), QString(), true, kRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return network;
        const QList<QStringList> batches = ZvCentral::records(reply);
        if (batches.isEmpty())
            return network;

        ZvSyncSql proxy;
        int lowest = 10000;
        QString current;
        QList<ZvBoundSql> inserts;
        for (const QStringList &fields : batches) {
            tzvExamBatch batch;
            batch.setguid(field(fields, 0));
            batch.SETnumber(integer(field(fields, 1)));
            batch.SETname(field(fields, 2));
            batch.SETstartTime(field(fields, 3));
            batch.SETendTime(field(fields, 4));
            batch.SETminute(integer(field(fields, 5)));
            batch.SETactivate(0);
            batch.SETsign(field(fields, 7));
            batch.SETdbstate(0);
            // The batch's students as this room holds them.
            batch.SETstucount(int(proxy.count(
                {QStringLiteral("select count(1) from Examination_Student where "
                                "upper(Examination_Student_examBatchGuid)=?"),
                 {batch.GETguid()}},
                "DownExportExamBatch")));
            inserts << ZvBoundSql::insertOf(&batch, batch.tablename);
            if (batch.GETnumber() < lowest) {
                lowest = batch.GETnumber();
                current = batch.GETguid();
            }
        }
        bool deleteFailed = false;
        if (!replaceRows(QStringLiteral("delete from Examination_ExamBatch"), inserts, "DownExportExamBatch",
                         &deleteFailed))
            return deleteFailed ? QStringLiteral("场次数据库删除操作失败请重试。")
                                : QStringLiteral("场次数据库添加操作失败请重试。");
        changebatch([&](ZvCurrentBatch &batch) { batch.guid = current; });
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::DownEnvirConfig()
{
    return zvGuarded(kClass, "DownEnvirConfig", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        QString reply = centralcall(QStringLiteral("appcode/EnvirConfig"), QString(), true, kLongRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return QStringLiteral("网络异常环境检测文件下载失败请重试1。");
        const QList<QStringList> entries = ZvCentral::records(reply);
        if (entries.isEmpty())
            return QStringLiteral("网络异常环境检测文件下载失败请重试x。");
        QList<ZvBoundSql> inserts;
        for (const QStringList &fields : entries) {
            tzvEnvirConfig entry;
            entry.setguid(field(fields, 0));
            entry.SETname(field(fields, 1));
            entry.SETdescription(field(fields, 2));
            entry.SETdbstate(integer(field(fields, 3)));
            inserts << ZvBoundSql::insertOf(&entry, entry.tablename);
        }
        // Examination_EnvirConfig is the view of Examination_Softcfg that
        // the software list reads; its delete empties the table.
        bool deleteFailed = false;
        if (!replaceRows(QStringLiteral("delete from Examination_EnvirConfig"), inserts, "DownEnvirConfig",
                         &deleteFailed))
            return QStringLiteral("环境数据库添加数据操作失败请重试。");
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::DownStudentlist()
{
    return zvGuarded(kClass, "DownStudentlist", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        // The school of the last school download, else the room's own.
        const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
        const QString school = fschoolguid.isEmpty() ? room->schoolguid : fschoolguid;
        const QString body = QStringLiteral("roomGuid=") + room->roomguid + QStringLiteral("&schoolGuid=") + school;
        QString reply =
            centralcall(QStringLiteral("appcode/ExportMachineRoom/StudentList"), body, true, kLongRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return QStringLiteral("网络异常学生信息下载失败请重试。");
        const QStringList students = listItems(reply, QLatin1Char(','));
        if (students.isEmpty())
            return QStringLiteral("该考场没有学生不允许同步基础数据。");
        QList<ZvBoundSql> inserts;
        for (const QString &student : students)
            inserts << markerOf(student, QStringLiteral("Examination_Student"));
        bool deleteFailed = false;
        if (!replaceRows(QStringLiteral("delete from RuRA_Message_Message where "
                                        "RuRA_Message_Message_to='Examination_Student'"),
                         inserts, "DownStudentlist", &deleteFailed))
            return deleteFailed ? QStringLiteral("学生消息数据库删除操作失败请重试。")
                                : QStringLiteral("学生消息数据库添加操作失败请重试。");
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::DownMaterialList()
{
    return zvGuarded(kClass, "DownMaterialList", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        QString reply = centralcall(QStringLiteral("appcode/Material/List"), QString(), false, kLongRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return QStringLiteral("网络异常素材列表下载失败请重试。");
        const QStringList materials = listItems(reply, QLatin1Char('|'));
        if (materials.isEmpty())
            return QStringLiteral("网络异常试题列表为空请重试。");
        QList<ZvBoundSql> inserts;
        for (const QString &material : materials)
            inserts << markerOf(material, QStringLiteral("Zizezizidi_RUDMaterial"));
        bool deleteFailed = false;
        if (!replaceRows(QStringLiteral("delete from RuRA_Message_Message where "
                                        "RuRA_Message_Message_to='Zizezizidi_RUDMaterial'"),
                         inserts, "DownMaterialList", &deleteFailed))
            return QStringLiteral("消息素材数据库添加操作失败请重试。");
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::DownExamCode()
{
    return zvGuarded(kClass, "DownExamCode", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        const QString network = QStringLiteral("网络异常试卷编号下载失败请重试。");
        QString reply = centralcall(QStringLiteral("appcode/ExamCode"), QString(), true, kRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return network;
        const QList<QStringList> codes = ZvCentral::records(reply);
        if (codes.isEmpty())
            return network;
        QList<ZvBoundSql> inserts;
        for (const QStringList &fields : codes) {
            tzvExamCode code;
            code.setguid(field(fields, 0));
            code.SETcreateDate(field(fields, 1));
            code.SETstart(integer(field(fields, 2)));
            code.SETend(integer(field(fields, 3)));
            code.SETdbstate(integer(field(fields, 4)));
            inserts << ZvBoundSql::insertOf(&code, code.tablename);
        }
        bool deleteFailed = false;
        if (!replaceRows(QStringLiteral("delete from Examination_ExamCode"), inserts, "DownExamCode", &deleteFailed))
            return deleteFailed ? QStringLiteral("试卷编号数据库删除操作失败请重试。")
                                : QStringLiteral("试卷编号数据库添加操作失败请重试。");
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::Downroomdata()
{
    return zvGuarded(kClass, "Downroomdata", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        QString reply = centralcall(QStringLiteral("appcode/ExportExamBatch"),
                                    QStringLiteral("guid=") + exambatch().guid, true, kRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return QStringLiteral("网络异常场次下载失败");
        const QList<QStringList> batches = ZvCentral::records(reply);
        if (batches.isEmpty() || batches.first().size() < 6)
            return reply;
        const QStringList &fields = batches.first();
        tzvExamBatch times; // its setters keep the stored time form
        times.SETstartTime(field(fields, 3));
        times.SETendTime(field(fields, 4));
        changebatch([&](ZvCurrentBatch &batch) {
            batch.startTime = times.GETstartTime();
            batch.endTime = times.GETendTime();
            batch.minute = integer(field(fields, 5));
        });
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::Downroompaper()
{
    return zvGuarded(kClass, "Downroompaper", QString::fromUtf8(kInternal), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        const QString body = QStringLiteral("roomGuid=") + ZvWebRoom::room()->roomguid + QStringLiteral("&batchGuid=")
                             + exambatch().guid;
        QString reply = centralcall(QStringLiteral("appcode/ExportAssessment"), body, true, kLongRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return QStringLiteral("网络异常试卷下载失败");
        const QString writeFailed = QStringLiteral("ERR写入数据库操作失败");
        const QList<QStringList> papers = ZvCentral::records(reply);
        // A reply without a paper must not deactivate every paper.
        if (papers.isEmpty() || papers.first().size() < 7 || papers.first().first().trimmed().isEmpty())
            return writeFailed;
        const QStringList &fields = papers.first();
        tzvAssessment paper;
        paper.setguid(field(fields, 0));
        paper.SETtitle(field(fields, 1));
        paper.SETscore(float(integer(field(fields, 2))));
        paper.SETminute(integer(field(fields, 3)));
        paper.SETupdateTime(field(fields, 4));
        paper.SETdescription(field(fields, 5));
        paper.SETdbstate(integer(field(fields, 6)));

        ZvSyncSql proxy;
        const QString guid = paper.GETguid();
        const bool stored = proxy.count({QStringLiteral("select count(1) from Zizezizidi_Assessment where "
                                                        "upper(Zizezizidi_Assessment_guid)=?"),
                                         {guid}},
                                        "Downroompaper")
                            > 0;
        QList<ZvBoundSql> statements{
            {QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=0"), {}, false}};
        if (stored)
            statements << ZvBoundSql{QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=1 "
                                                    "where upper(Zizezizidi_Assessment_guid)=?"),
                                     {guid}, true};
        else
            statements << ZvBoundSql::insertOf(&paper, paper.tablename);
        if (!proxy.run(statements, "Downroompaper"))
            return writeFailed;
        fpaperguid = guid;
        return QStringLiteral("+OK");
    });
}
