// Room records: the proctors' minutes of one exam batch, edited on the
// teacher page (editrecord.ashx). Job threads; several may save at once.
//
// A save writes the room database first (the record, updated in place when
// it exists, and the batch's signed mark, in one transaction), then reports
// the record to the central service, trying again on a failed report. A
// record whose report has not been accepted keeps dbstate 0 and the reply
// says so; saving it again (the page keeps the form) updates the same row
// and reports it again. Then the synchronisation writes the printable
// record page to the desktop, whether the report was taken or not; a page
// not written leaves the reply as it is and is told beside it.
#include "chttpiocontext.h"

#include "tzvexambatch.h"
#include "tzvexamstate.h"
#include "tzvroomrecord.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsqltext.h"
#include "zvwebroom.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

const char kClass[] = "CHttpIoContext";
const int kTemplateTimeoutMs = 20000;
const int kReportTimeoutMs = 60000;
const int kReportTries = 3;
const int kReportPauseMs = 500;

QMutex g_schoolLock;
QString g_schoolguid; // the room's school, looked up by the school code once

QString templatePath()
{
    return appdir + QStringLiteral("zvproxydata/printrecord.html");
}

QString upToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
}

// Percent escapes decoded; other characters kept as they are.
QString decoded(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QString schoolGuid(const QString &schoolcode)
{
    QMutexLocker locker(&g_schoolLock);
    if (g_schoolguid.isEmpty()) {
        tzvmodelparent reader(nullptr);
        g_schoolguid = reader.Getobjliststr(QStringLiteral("select Examination_School_guid from Examination_School "
                                                           "where Examination_School_schoolCode=")
                                                + zvSqlQuote(schoolcode),
                                            1);
    }
    return g_schoolguid;
}

// The guid a save stores under: the page's, else the batch's existing
// record (a repeated save of a new record), else a new one.
QString recordGuid(tzvRoomRecord &record, const QString &given, const QString &batch)
{
    if (!given.isEmpty())
        return given;
    const QString existing = record.Getobjliststr(
        QStringLiteral("select Examination_RoomRecord_guid from Examination_RoomRecord "
                       "where FK_Examination_ExamBatch_RoomRecord_Guid=")
            + zvSqlQuote(batch) + QStringLiteral(" limit 0,1"),
        1);
    return existing.isEmpty() ? record.Createguid().toUpper() : existing;
}

// The record (inserted, or updated when its guid is there) and the batch's
// signed mark, in one transaction.
bool writeLocally(tzvRoomRecord &record)
{
    const QString guid = zvSqlQuote(record.guid); // as stored, whatever its case
    const QString values = zvSqlQuote(record.GETproctorNames()) + QLatin1Char(',') + zvSqlQuote(record.GETcontent())
                           + QLatin1Char(',') + zvSqlQuote(record.GETFK_Examination_ExamBatch_RoomRecord_Guid())
                           + QLatin1Char(',') + zvSqlQuote(record.GETFK_Examination_MachineRoom_RoomRecord_Guid())
                           + QLatin1Char(',') + zvSqlQuote(record.GETFK_Examination_School_RoomRecord_Guid());
    QMap<int, QString> statements;
    statements.insert(1, QStringLiteral("insert into Examination_RoomRecord(Examination_RoomRecord_guid,"
                                        "Examination_RoomRecord_dbstate,Examination_RoomRecord_resit,"
                                        "Examination_RoomRecord_proctorNames,Examination_RoomRecord_content,"
                                        "FK_Examination_ExamBatch_RoomRecord_Guid,"
                                        "FK_Examination_MachineRoom_RoomRecord_Guid,"
                                        "FK_Examination_School_RoomRecord_Guid) select ")
                             + guid + QStringLiteral(",0,0,") + values
                             + QStringLiteral(" where not exists (select 1 from Examination_RoomRecord "
                                              "where Examination_RoomRecord_guid=")
                             + guid + QLatin1Char(')'));
    statements.insert(2, QStringLiteral("update Examination_RoomRecord set Examination_RoomRecord_dbstate=0,"
                                        "Examination_RoomRecord_resit=0,Examination_RoomRecord_proctorNames=")
                             + zvSqlQuote(record.GETproctorNames())
                             + QStringLiteral(",Examination_RoomRecord_content=") + zvSqlQuote(record.GETcontent())
                             + QStringLiteral(",FK_Examination_ExamBatch_RoomRecord_Guid=")
                             + zvSqlQuote(record.GETFK_Examination_ExamBatch_RoomRecord_Guid())
                             + QStringLiteral(",FK_Examination_MachineRoom_RoomRecord_Guid=")
                             + zvSqlQuote(record.GETFK_Examination_MachineRoom_RoomRecord_Guid())
                             + QStringLiteral(",FK_Examination_School_RoomRecord_Guid=")
                             + zvSqlQuote(record.GETFK_Examination_School_RoomRecord_Guid())
                             + QStringLiteral(" where Examination_RoomRecord_guid=") + guid);
    statements.insert(3, QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_sign='1' "
                                        "where Examination_ExamBatch_guid=")
                             + zvSqlQuote(record.GETFK_Examination_ExamBatch_RoomRecord_Guid()));
    record.databasename = QStringLiteral("proxy.db");
    return record.Sqltran(statements);
}

// "+OK" once the central service has taken the record, else "ERR" and its
// reason; the record is then marked reported.
QString report(tzvRoomRecord &record, const QString &url, const QString &form)
{
    QString reply;
    for (int attempt = 0; attempt < kReportTries; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kReportPauseMs);
        reply = upToNul(record.httpgetarrdata(url, form, 1, kReportTimeoutMs));
        if (ZvCommon::CheckOkReply(reply))
            break;
        reply = QStringLiteral("ERR") + (reply.isEmpty() ? QStringLiteral("网络异常上报考场记录失败，请重新提交。") : reply);
    }
    if (reply.startsWith(QLatin1String("ERR")))
        return reply;
    QString sql = QStringLiteral("update Examination_RoomRecord set Examination_RoomRecord_dbstate=1 "
                                 "where Examination_RoomRecord_guid=")
                  + zvSqlQuote(record.guid);
    QString where;
    record.updatesql(sql, where);
    return QStringLiteral("+OK");
}

} // namespace

QVariantMap CHttpIoContext::roomrecordjson(const QString &batchguid)
{
    return zvGuarded(kClass, "roomrecordjson", QVariantMap(), [&] {
        QVariantMap document;
        QVariantMap recordpart;
        tzvRoomRecord record(nullptr);
        record.Getobj(QStringLiteral("select Examination_RoomRecord.*,Examination_ExamBatch_name from "
                                     "Examination_RoomRecord left join Examination_ExamBatch on "
                                     "Examination_RoomRecord.FK_Examination_ExamBatch_RoomRecord_Guid="
                                     "Examination_ExamBatch.Examination_ExamBatch_guid  where Examination_ExamBatch_guid=")
                      + zvSqlQuote(batchguid));
        // A read that failed (disk full, I/O error) is no empty form.
        if (record.readfailed)
            return QVariantMap();
        const QVariantMap &row = record.currentmap;
        if (row.size() > 1) {
            recordpart.insert(QStringLiteral("guid"), row.value(QStringLiteral("guid")).toString());
            recordpart.insert(QStringLiteral("proctorNames"), row.value(QStringLiteral("proctorNames")).toString());
            recordpart.insert(QStringLiteral("content"), row.value(QStringLiteral("content")).toString());
            recordpart.insert(QStringLiteral("ExamBatchname"),
                              row.value(QStringLiteral("Examination_ExamBatch_name")).toString());
            recordpart.insert(QStringLiteral("ExamBatchguid"),
                              row.value(QStringLiteral("FK_Examination_ExamBatch_RoomRecord_Guid")).toString());
        }
        QVariantMap batches;
        if (requestroom()->settings()->GETBatchActive() == 1) {
            tzvExamBatch batch(nullptr);
            batch.Getobjectlist(
                QStringLiteral("select Examination_ExamBatch_guid,Examination_ExamBatch_name,Examination_ExamBatch_number "
                               "from Examination_ExamBatch where Examination_ExamBatch_stucount>0 and "
                               "(Examination_ExamBatch_guid=")
                + zvSqlQuote(batchguid)
                + QStringLiteral(" or Examination_ExamBatch_guid not in (select FK_Examination_ExamBatch_RoomRecord_Guid "
                                 "from Examination_RoomRecord))"));
            if (batch.readfailed)
                return QVariantMap();
            for (int n = 1; batch.resultlist.contains(n); ++n) {
                const QVariantMap &one = batch.resultlist[n];
                QVariantMap entry;
                entry.insert(QStringLiteral("guid"), one.value(QStringLiteral("guid")).toString());
                entry.insert(QStringLiteral("name"), one.value(QStringLiteral("name")).toString());
                entry.insert(QStringLiteral("number"), one.value(QStringLiteral("number")).toString());
                batches.insert(one.value(QStringLiteral("number")).toString(), entry);
            }
        }
        document.insert(QStringLiteral("Batch"), batches);
        document.insert(QStringLiteral("record"), recordpart);
        return document;
    });
}

QString CHttpIoContext::printrecord(ZvParamMap params, QString *pagewhy)
{
    return zvGuarded(kClass, "printrecord", QStringLiteral("ERR系统内部错误"), [&]() -> QString {
        const QSharedPointer<const ZvWebRoom> room = requestroom();
        tzvRoomRecord record(nullptr);
        if (!QFile::exists(templatePath())) {
            const QString page = upToNul(record.httpgetarrdata(
                room->serverip + QStringLiteral("document/config/") + room->adminguid + QStringLiteral("/printrecord.html"),
                QString(), 0, kTemplateTimeoutMs));
            if (page.isEmpty())
                return QStringLiteral("ERR网络异常从中心服务器下载考场记录失败，请重新提交。");
            ZvCommon::WriteStrFromFile(templatePath(), page);
        }
        const QString content = paramvalue(params, QStringLiteral("content"));
        const QString proctors = paramvalue(params, QStringLiteral("proctorNames"));
        const QString batch = paramvalue(params, QStringLiteral("BatchGuid"));
        record.SETresit(0);
        record.SETcontent(decoded(content));
        record.SETproctorNames(decoded(proctors));
        record.SETFK_Examination_ExamBatch_RoomRecord_Guid(batch);
        record.SETFK_Examination_MachineRoom_RoomRecord_Guid(room->roomguid);
        const QString school = schoolGuid(room->teachercode);
        if (school.isEmpty())
            return QStringLiteral("ERR获取学校信息出现错误，请重新提交。");
        record.SETFK_Examination_School_RoomRecord_Guid(school);
        record.setguid(recordGuid(record, paramvalue(params, QStringLiteral("guid")).trimmed(), batch));
        if (!writeLocally(record))
            return QStringLiteral("ERR数据库操作写入失败！");

        // The values go to the central service as they arrived.
        const QString form = QStringLiteral("sid=") + school + QStringLiteral("&explain=0&proctorNames=") + proctors
                             + QStringLiteral("&content=") + content + QStringLiteral("&bid=") + batch
                             + QStringLiteral("&mid=") + room->roomguid;
        const QString reported =
            report(record, room->serverip + QStringLiteral("AppCode/DownSchoolDate/SaveRoomRecord"), form);

        // The printable page comes from the local record, reported or not;
        // a page that cannot be written changes neither the report nor the
        // reply, the teacher is only told why.
        tzvsyndata *sync = tzvsyndata::serverinstance();
        const QString printed = sync ? sync->SaveExampaper(&record) : QStringLiteral("ERR打印页未放到桌面,请稍后重试。");
        if (printed != QLatin1String("+OK") && pagewhy)
            *pagewhy = printed.mid(3);
        if (reported != QLatin1String("+OK"))
            return reported;
        return requestroom()->settings()->GETbatchnumber() != 0 ? QStringLiteral("+OKexambatch")
                                                                : QStringLiteral("+OKroomrecord");
    });
}
