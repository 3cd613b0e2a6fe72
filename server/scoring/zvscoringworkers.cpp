#include "zvscoringworkers.h"

#include "tzvcommitstudentxml.h"
#include "tzvexamstate.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamstateslot.h"
#include "zvsqltext.h"
#include "zvwebroom.h"

#include <QMutexLocker>

namespace {

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace

tzvSumScoreThread::tzvSumScoreThread(QObject *parent)
    : ZvWorkerThread(parent)
{
}

void tzvSumScoreThread::addscoreguid(const QString &guid)
{
    QMutexLocker lock(&queuemutex);
    if (!queue.contains(guid))
        queue.append(guid);
}

QString tzvSumScoreThread::takescoreguid()
{
    QMutexLocker lock(&queuemutex);
    return queue.isEmpty() ? QString() : queue.takeFirst();
}

bool tzvSumScoreThread::SumStudentScore(tzvCommitStudentXml *scorer, tzvStudent *record, const QString &guid)
{
    return zvGuarded("tzvSumScoreThread", "SumStudentScore", false, [&] {
        float total = 0;
        const bool scored = scorer->GetCommitPaperScore(guid, total);
        errortext = scorer->errtext;
        if (!scored)
            return false;
        const QByteArray text =
            (QStringLiteral("update Examination_Student set Examination_Student_inceptASIRes=3,Examination_Student_score=")
             + QString::asprintf("%g", double(total)) + QStringLiteral(" where Examination_Student_guid=")
             + zvSqlQuote(guid)
             + QStringLiteral(";insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_name,"
                              "RuRA_Message_Message_from,RuRA_Message_Message_to,RuRA_Message_Message_dbstate) values(")
             + zvSqlQuote(guid) + QStringLiteral(",'Examination_Student','proxy','uploadscore',0);"))
                .toUtf8();
        errortext = QStringLiteral("提交消息记录失败");
        record->databasename = QStringLiteral("proxy.db");
        // Score and outbox row together, journalled for the standby.
        return record->commitimmediate(text);
    });
}

void tzvSumScoreThread::refill(tzvStudent *record)
{
    record->databasename = QStringLiteral("proxy.db");
    const QString guids = record->Getobjliststr(
        QStringLiteral("select Examination_Student_guid from Examination_Student where Examination_Student_inceptASIRes=2"), 1);
    if (guids.isEmpty())
        return;
    for (const QString &guid : guids.split(QLatin1Char(',')))
        if (!guid.isEmpty())
            addscoreguid(guid);
}

void tzvSumScoreThread::run()
{
    tzvCommitStudentXml scorer;
    tzvStudent record;
    QDateTime lastwork = QDateTime::currentDateTime();
    daylog = appdir + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("score.txt");
    ZvCommon::DeleteFileIfExists(daylog);
    while (!stopping()) {
        const QString guid = takescoreguid();
        const QDateTime pass = QDateTime::currentDateTime();
        if (!guid.isEmpty()) {
            ZvCommon::AppendStrFromFile(daylog, stamp() + QStringLiteral(":开始测评") + guid + QStringLiteral("---"));
            // Both scoring paths apply the exam's forced rule alike.
            scorer.autoupdateitem = ZvWebRoom::examslot().current()->getautoupdateitem();
            if (SumStudentScore(&scorer, &record, guid))
                errortext.clear();
            ZvCommon::AppendStrFromFile(daylog, stamp() + QStringLiteral(":测评结束") + guid + errortext
                                                    + QStringLiteral("------"));
            lastwork = pass;
            continue;
        }
        if (!pause(kPollMs))
            break;
        if (lastwork.addSecs(kRefillSecs) < pass) {
            refill(&record);
            lastwork = pass;
        }
    }
}
