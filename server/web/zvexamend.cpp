#include "zvexamend.h"

#include "chttpiocontext.h"
#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvhandindesk.h"
#include "zvtick.h"
#include "zvsqltext.h"
#include "zvwebroom.h"

#include <QFileInfo>
#include <QSet>

namespace {

const char kClass[] = "ZvExamEnd";

// What the client is told at its next heartbeat: the rest of its time is
// taken, so its page hands in and shows the score.
const char kEndPush[] = "status=102,command=-7200";

bool due(qint64 since, qint64 now, int grace)
{
    return since >= 0 && now - since >= grace;
}

// The columns of a candidate's end: its force mark, and whether the
// teacher has ended its batch (recorded as ended, dbstate 2) or, no batch
// running, ended the batch it sat in beside (a candidate of 重考).
const char kEndColumns[] =
    "Examination_Student_force as force,"
    "(case when exists (select 1 from Examination_ExamBatch where Examination_ExamBatch_dbstate=2 and "
    "upper(Examination_ExamBatch_guid)=upper(Examination_Student_examBatchGuid)) "
    "or (not exists (select 1 from Examination_ExamBatch where Examination_ExamBatch_activate=1) "
    "and exists (select 1 from Examination_ExamBatch where Examination_ExamBatch_dbstate=2)) "
    "then 1 else 0 end) as batchended";

ZvExamEnd::Word wordOf(const QVariantMap &row)
{
    if (row.value(QStringLiteral("batchended")).toInt() == 1)
        return ZvExamEnd::Word::BatchEnded;
    if (row.value(QStringLiteral("force")).toInt() == 1)
        return ZvExamEnd::Word::Forced;
    return ZvExamEnd::Word::InExam;
}

} // namespace

ZvExamEnd::ZvExamEnd(int graceMs, QObject *parent)
    : ZvWorkerThread(parent)
    , grace(graceMs)
{
}

ZvExamEnd::Word ZvExamEnd::endof(const QString &code)
{
    return zvGuarded(kClass, "endof", Word::Unknown, [&] {
        tzvStudent rows(nullptr);
        rows.databasename = QStringLiteral("proxy.db");
        rows.Getobjectlist(QStringLiteral("select ") + QLatin1String(kEndColumns)
                           + QStringLiteral(" from Examination_Student where Examination_Student_code=")
                           + zvSqlQuote(code));
        if (rows.readfailed || rows.resultlist.isEmpty())
            return Word::Unknown;
        return wordOf(rows.resultlist.first());
    });
}

QString ZvExamEnd::reason(Word word)
{
    if (word == Word::BatchEnded)
        return QStringLiteral("场次已结束");
    if (word == Word::Forced)
        return QStringLiteral("教师强制交卷");
    return QString();
}

void ZvExamEnd::run()
{
    runcycles(kPassMs);
}

void ZvExamEnd::cycle()
{
    pass();
}

void ZvExamEnd::pass()
{
    zvGuardedVoid(kClass, "pass", [&] {
        const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
        if (isbackserver || room->starting || !QFileInfo::exists(appdir + QStringLiteral("proxy.db")))
            return;
        tzvStudent rows(nullptr);
        rows.databasename = QStringLiteral("proxy.db");
        rows.Getobjectlist(QStringLiteral("select Examination_Student_code,Examination_Student_remainstime,")
                           + QLatin1String(kEndColumns)
                           + QStringLiteral(" from Examination_Student where Examination_Student_dbstate=1"));
        if (rows.readfailed)
            return;
        const qint64 now = qint64(ZvTick::count64());
        // The exam's seconds; a teacher's extra time is taken off the used ones.
        const qint64 examseconds = qint64(room->settings()->examtime) * 60;
        QSet<QString> inexam;
        QList<QPair<QString, QString>> todo; // code, why
        for (const QVariantMap &row : qAsConst(rows.resultlist)) {
            const QString code = row.value(QStringLiteral("code")).toString();
            if (code.isEmpty())
                continue;
            inexam.insert(code);
            Ended &moments = seen[code];
            if (row.value(QStringLiteral("batchended")).toInt() == 1 && moments.batchended < 0)
                moments.batchended = now;
            if (row.value(QStringLiteral("force")).toInt() == 1 && moments.forced < 0)
                moments.forced = now;
            const qint64 used = row.value(QStringLiteral("remainstime")).toLongLong();
            if (moments.tried >= 0 && now - moments.tried < kRetryMs)
                continue;
            if (due(moments.batchended, now, grace))
                todo.append({code, reason(Word::BatchEnded)});
            else if (due(moments.forced, now, grace))
                todo.append({code, reason(Word::Forced)});
            else if (examseconds > 0 && (used - examseconds) * 1000 >= grace)
                todo.append({code, QStringLiteral("考试时间已到")});
        }
        for (auto it = seen.begin(); it != seen.end();) {
            if (inexam.contains(it.key()))
                ++it;
            else
                it = seen.erase(it);
        }
        for (const auto &one : qAsConst(todo)) {
            if (stopping())
                return;
            Ended &moments = seen[one.first];
            moments.tried = handin(one.first, one.second, moments) ? -1 : now;
        }
    });
}

bool ZvExamEnd::handin(const QString &code, const QString &why, Ended &moments)
{
    ZvRoomStudent student = ZvWebRoom::room()->student(code);
    if (!student)
        student = ZvHandInDesk::studentfromdb(code);
    if (!student)
        return true; // no such candidate any more
    ZvHandInDesk::settlehandin(student.data());
    // Handed in meanwhile, or a hand-in under way (or in doubt) decides.
    if (student->Getstate() != 1)
        return true;
    ZvHandInDesk desk;
    const bool done = desk.quitandcommitpaper(code, student.data(), ZvHandInDesk::kRoomHandIn,
                                              QString::fromLatin1(kEndPush));
    if (done && desk.message != QStringLiteral("操作成功"))
        return true; // the client's own hand-in came first
    if (!done && desk.message == moments.failure)
        return false; // told already
    moments.failure = done ? QString() : desk.message;
    const QString text = QStringLiteral("考生") + code + QStringLiteral("考试已结束(") + why
                         + QStringLiteral("),考试机") + QString::number(grace / 1000)
                         + (done ? QStringLiteral("秒内未交卷,已由服务器交卷。")
                                 : QStringLiteral("秒内未交卷,服务器交卷失败:") + desk.message);
    ZvCommon::AppendLogLine(text);
    return done;
}
