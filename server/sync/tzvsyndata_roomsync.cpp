// tzvsyndata: the room synchronisation (synroomData) and the progress
// reports to the central service's monitor.
//
// synroomData runs its steps from the one after the last that succeeded
// (fprocessnum), so a call after a failure repeats no request that already
// went through:
//   A  ExamBatchActive: the central service activates a batch of the room
//   B  startsynmonitor: the start report
//   C  Downroomdata: the batch's times
//   D  Downroompaper: the batch's paper, as the active paper
//   E/F the placeholder step (no exchange; it answers "+OK" here)
//   G  the batch becomes the room's only active batch (one transaction,
//      guids compared without case, the batch's row must change), then the
//      success report and the room summary.
// A complete run leaves the counter at 0. Runs on the caller's thread,
// holding the object's turn for the whole run.
#include "tzvsyndata.h"
#include "tzvsyndata_p.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsyncsql.h"
#include "zvwebroom.h"

#include <QDebug>
#include <QMutexLocker>

using ZvCentral::kRequestMs;

namespace {

const char kClass[] = "tzvsyndata";

// Steps of the room synchronisation, as fprocessnum keeps them.
enum Step {
    kNone = 0,
    kActivated = 2,
    kStartReported = 3,
    kBatchRead = 4,
    kPaperRead = 5,
    kPlaceholderPassed = 7,
    kDone = 8,
};

QString batchguidOf(const ZvCurrentBatch &batch)
{
    return batch.guid.toUpper();
}

} // namespace

QString tzvsyndata::synroomData(QString sign)
{
    return zvGuarded(kClass, "synroomData", QStringLiteral("ERR系统内部错误"), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        // The room's guid afresh at every call, whatever the counter.
        tzvmodelparent reader;
        reader.databasename = QStringLiteral("proxy.db");
        publishroomguid(reader.Getobjliststr(
            QStringLiteral("select Examination_MachineRoom_guid from Examination_MachineRoom limit 1"), 1));

        if (fprocessnum <= kNone) {
            const QString answer = ExamBatchActive(sign, true);
            if (answer != QLatin1String("+OK"))
                return answer;
            fprocessnum = kActivated;
        }
        if (fprocessnum <= kActivated) {
            const QString answer = startsynmonitor().trimmed();
            if (answer != QLatin1String("+OK"))
                return answer;
            fprocessnum = kStartReported;
        }
        if (fprocessnum <= kStartReported) {
            const QString answer = Downroomdata();
            if (answer != QLatin1String("+OK"))
                return answer;
            fprocessnum = kBatchRead;
        }
        if (fprocessnum <= kBatchRead) {
            const QString answer = Downroompaper();
            if (answer != QLatin1String("+OK"))
                return answer;
            fprocessnum = kPaperRead;
        }
        qDebug("this->fprocessnum<=5");
        if (fprocessnum >= kDone)
            return QStringLiteral("+OK");
        if (fprocessnum == kPaperRead) {
            // The placeholder step makes no exchange; it passes.
            fprocessnum = kPlaceholderPassed;
        }

        const QString batch = batchguidOf(exambatch());
        ZvSyncSql proxy;
        const bool activated = proxy.run(
            {{QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=0 "
                             "where Examination_ExamBatch_activate=1"),
              {}, false},
             {QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_dbstate=3,"
                             "Examination_ExamBatch_activate=1 where upper(Examination_ExamBatch_guid)=?"),
              {batch}, true}},
            "synroomData");
        if (!activated)
            return QStringLiteral("更新数据库状态失败");
        SendSuccessMonitorRoom(QStringLiteral("1"));
        initdata();
        fprocessnum = kNone;
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::ExamBatchActive(QString sign, bool remote)
{
    return zvGuarded(kClass, "ExamBatchActive", QStringLiteral("ERR"), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        ZvSyncSql proxy;
        if (!exambatch().guid.isEmpty()) {
            const double waiting = proxy.count(
                {QStringLiteral("select count(1) from RuRA_Message_Message where "
                                "RuRA_Message_Message_to='Examination_Student' or "
                                "RuRA_Message_Message_to='Zizezizidi_RUDMaterial'"),
                 {}},
                "ExamBatchActive");
            if (waiting > 0)
                return QStringLiteral("基础数据未处理完成,请稍后重试。");
        }
        if (!remote)
            return QStringLiteral("+OK");

        QString reply = centralcall(QStringLiteral("appcode/ExportExamBatch/Activate?sign=") + sign, QString(), true,
                                    kRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return reply.indexOf(QLatin1Char('/')) >= 1 ? QStringLiteral("网络异常出错") : reply;
        const QString batch = reply.toUpper();
        if (proxy.count({QStringLiteral("select count(1) from Examination_Student where "
                                        "upper(Examination_Student_examBatchGuid)=?"),
                         {batch}},
                        "ExamBatchActive")
            <= 0)
            return QStringLiteral("没有学生");
        if (proxy.count({QStringLiteral("select count(1) from Examination_ExamBatch where "
                                        "upper(Examination_ExamBatch_guid)=? and Examination_ExamBatch_dbstate=3"),
                         {batch}},
                        "ExamBatchActive")
            == 1)
            return QStringLiteral("已经同步");
        changebatch([&](ZvCurrentBatch &current) { current.guid = batch; });
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::startsynmonitor()
{
    return zvGuarded(kClass, "startsynmonitor", QString(), [&] {
        const QString body = QStringLiteral("roomGuid=") + ZvWebRoom::room()->roomguid + QStringLiteral("&batchGuid=")
                             + batchguidOf(exambatch()) + QStringLiteral("&type=1");
        return centralcall(QStringLiteral("appcode/Monitor/BatchStart"), body, true, kRequestMs);
    });
}

QString tzvsyndata::StartMonitorRoom(QString guid)
{
    return zvGuarded(kClass, "StartMonitorRoom", QString(), [&] {
        return centralcall(QStringLiteral("appcode/Monitor/RoomStart"), QStringLiteral("guid=") + guid, true,
                           kRequestMs);
    });
}

QString tzvsyndata::SendSuccessMonitorRoom(QString type)
{
    return zvGuarded(kClass, "SendSuccessMonitorRoom", QString(),
                     [&] { return sendmonitor(QStringLiteral("appcode/Monitor/Success"), type); });
}

QString tzvsyndata::SendfailMonitorRoom(QString type)
{
    return zvGuarded(kClass, "SendfailMonitorRoom", QString(),
                     [&] { return sendmonitor(QStringLiteral("appcode/Monitor/Fail"), type); });
}

QString tzvsyndata::sendmonitor(const QString &path, const QString &type)
{
    QString body = QStringLiteral("roomGuid=") + ZvWebRoom::room()->roomguid;
    if (type == QLatin1String("0"))
        body += QStringLiteral("&type=0");
    else
        body += QStringLiteral("&type=1&batchGuid=") + batchguidOf(exambatch());
    QString reply = centralcall(path, body, true, kRequestMs);
    if (!reply.contains(QLatin1String("+OK")))
        reply = centralcall(path, body, true, kRequestMs);
    return reply;
}
