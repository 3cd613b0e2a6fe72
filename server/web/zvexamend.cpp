#include "zvexamend.h"

#include "chttpiocontext.h"
#include "ciocp.h"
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
#include <QMutex>
#include <QMutexLocker>
#include <QReadLocker>
#include <QSet>

#include <atomic>

namespace {

const char kClass[] = "ZvExamEnd";

// What the client is told at its next heartbeat: the rest of its time is
// taken, so its page hands in and shows the score.
const char kEndPush[] = "status=102,command=-7200";

// The columns of a candidate's end: its force mark, whether the teacher has
// ended its batch (recorded as ended, dbstate 2) or, no batch running,
// ended the batch it sat in beside (a candidate of 重考), and its count.
const char kEndColumns[] =
    "Examination_Student_force as force,"
    "(case when exists (select 1 from Examination_ExamBatch where Examination_ExamBatch_dbstate=2 and "
    "upper(Examination_ExamBatch_guid)=upper(Examination_Student_examBatchGuid)) "
    "or (not exists (select 1 from Examination_ExamBatch where Examination_ExamBatch_activate=1) "
    "and exists (select 1 from Examination_ExamBatch where Examination_ExamBatch_dbstate=2)) "
    "then 1 else 0 end) as batchended,"
    "Examination_Student_remainstime,Examination_Student_startTime,Examination_Student_loginip,"
    "Examination_Student_dbstate";

// The ends the room has written or found, by candidate code (lower case).
struct Entry {
    ZvExamEnd::Word word = ZvExamEnd::Word::InExam;
    quint64 endedAt = 0;   // the end: a request that came in before it came before the end
    quint64 seenAt = 0;    // when the room noted it
    quint64 toldAt = 0;    // when the room first answered the client with it
    quint64 carriedAt = 0; // when the first carried save after the end came in
};
QMutex g_lock;
QHash<QString, Entry> g_ends;

// This run of the room began: an end it did not write was written before.
const quint64 g_runStarted = ZvTick::count64();
// End writes under way (ZvExamEnd::EndWrite).
std::atomic<int> g_endWrites{0};

QString keyOf(const QString &code)
{
    return code.toLower();
}

// The moment of a teacher's end a read found now (not noted yet): this
// run's own write if one is under way, else one of an earlier run.
quint64 foundEndAt(quint64 now)
{
    return g_endWrites.load() > 0 ? now : qMin(now, g_runStarted);
}

// Notes an end at its moment unless one is noted already; the end noted.
Entry noteAt(const QString &code, ZvExamEnd::Word word, quint64 at)
{
    const quint64 now = ZvTick::count64();
    QMutexLocker locker(&g_lock);
    Entry &entry = g_ends[keyOf(code)];
    if (entry.endedAt == 0) {
        entry.word = word;
        entry.endedAt = qMax<quint64>(at, 1);
        entry.seenAt = now;
    }
    return entry;
}

bool notedEnd(const QString &code, Entry *found)
{
    QMutexLocker locker(&g_lock);
    const auto it = g_ends.constFind(keyOf(code));
    if (it == g_ends.constEnd() || it->endedAt == 0)
        return false;
    *found = *it;
    return true;
}

qint64 examMs()
{
    return qint64(ZvWebRoom::room()->settings()->examtime) * 60000;
}

// A candidate's state from its row: the teacher's ends first, then the
// count. The count runs for a candidate in the exam with a start time and
// a login address, as the student time step counts it.
ZvExamEnd::State stateOf(const QVariantMap &row, qint64 exam, quint64 now, qint64 uncounted)
{
    ZvExamEnd::State state;
    if (row.value(QStringLiteral("batchended")).toInt() == 1) {
        state.word = ZvExamEnd::Word::BatchEnded;
        state.endedAt = foundEndAt(now);
        return state;
    }
    if (row.value(QStringLiteral("force")).toInt() == 1) {
        state.word = ZvExamEnd::Word::Forced;
        state.endedAt = foundEndAt(now);
        return state;
    }
    state.word = ZvExamEnd::Word::InExam;
    state.used = row.value(QStringLiteral("remainstime")).toString();
    bool number = false;
    const qint64 stored = state.used.trimmed().toLongLong(&number, 10);
    const bool counted = number && row.value(QStringLiteral("dbstate")).toInt() == 1
                         && !row.value(QStringLiteral("startTime")).toString().isEmpty()
                         && !row.value(QStringLiteral("loginip")).toString().isEmpty();
    if (!counted)
        return state;
    const qint64 usedMs = stored * 1000 + uncounted;
    if (exam > 0 && usedMs >= exam) {
        state.word = ZvExamEnd::Word::TimeUp;
        const quint64 over = quint64(usedMs - exam);
        state.endedAt = now > over ? now - over : 1;
        state.used.clear();
        return state;
    }
    state.used = QString::number(stored + uncounted / 1000);
    return state;
}

} // namespace

qint64 ZvExamEnd::State::sinceEnd() const
{
    if (endedAt == 0)
        return 0;
    const quint64 now = ZvTick::count64();
    return now > endedAt ? qint64(now - endedAt) : 0;
}

ZvExamEnd::ZvExamEnd(int graceMs, QObject *parent)
    : ZvWorkerThread(parent)
    , grace(graceMs)
{
}

ZvExamEnd::State ZvExamEnd::endof(const QString &code)
{
    QReadLocker counting(&ZvWebRoom::timeCountLock());
    return endofLocked(code);
}

ZvExamEnd::State ZvExamEnd::endofLocked(const QString &code)
{
    return zvGuarded(kClass, "endof", State(), [&] {
        State state;
        Entry noted;
        if (notedEnd(code, &noted)) {
            state.word = noted.word;
            state.endedAt = noted.endedAt;
            return state;
        }
        tzvStudent rows(nullptr);
        rows.databasename = QStringLiteral("proxy.db");
        rows.Getobjectlist(QStringLiteral("select ") + QLatin1String(kEndColumns)
                           + QStringLiteral(" from Examination_Student where Examination_Student_code=")
                           + zvSqlQuote(code));
        if (rows.readfailed || rows.resultlist.isEmpty())
            return state;
        state = stateOf(rows.resultlist.first(), examMs(), ZvTick::count64(), CHttpIoContext::uncountedMs());
        if (state.ended()) {
            noted = noteAt(code, state.word, state.endedAt);
            state.word = noted.word;
            state.endedAt = noted.endedAt;
        }
        return state;
    });
}

void ZvExamEnd::noteEnd(const QString &code, Word word)
{
    noteAt(code, word, ZvTick::count64());
}

ZvExamEnd::EndWrite::EndWrite()
{
    ++g_endWrites;
}

ZvExamEnd::EndWrite::~EndWrite()
{
    --g_endWrites;
}

void ZvExamEnd::noteTold(const QString &code)
{
    const quint64 now = ZvTick::count64();
    QMutexLocker locker(&g_lock);
    const auto it = g_ends.find(keyOf(code));
    if (it != g_ends.end() && it->endedAt != 0 && it->toldAt == 0)
        it->toldAt = now;
}

void ZvExamEnd::forget(const QString &code)
{
    QMutexLocker locker(&g_lock);
    g_ends.remove(keyOf(code));
}

quint64 ZvExamEnd::noteCarried(const QString &code, quint64 came)
{
    came = qMax<quint64>(came, 1);
    QMutexLocker locker(&g_lock);
    Entry &entry = g_ends[keyOf(code)];
    // The first to come in, whichever a job thread got to first.
    if (entry.carriedAt == 0 || came < entry.carriedAt)
        entry.carriedAt = came;
    return entry.carriedAt;
}

QString ZvExamEnd::reason(Word word)
{
    if (word == Word::BatchEnded)
        return QStringLiteral("场次已结束");
    if (word == Word::Forced)
        return QStringLiteral("教师强制交卷");
    if (word == Word::TimeUp)
        return QStringLiteral("考试时间已到");
    return QString();
}

QString ZvExamEnd::endText(Word word)
{
    return word == Word::TimeUp ? QStringLiteral("ERR考试时间已到") : QStringLiteral("ERR考试已结束");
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
        qint64 uncounted = 0;
        {
            QReadLocker counting(&ZvWebRoom::timeCountLock());
            rows.Getobjectlist(QStringLiteral("select Examination_Student_code,") + QLatin1String(kEndColumns)
                               + QStringLiteral(" from Examination_Student where Examination_Student_dbstate=1"));
            uncounted = CHttpIoContext::uncountedMs();
        }
        if (rows.readfailed)
            return;
        const quint64 now = ZvTick::count64();
        const qint64 exam = qint64(room->settings()->examtime) * 60000;
        QSet<QString> inexam;
        struct Due {
            QString code;
            QString why;
            int window;   // seconds the client had
            quint64 from; // the hand-in fell due (ZvTick)
        };
        QList<Due> todo;
        for (const QVariantMap &row : qAsConst(rows.resultlist)) {
            const QString code = row.value(QStringLiteral("code")).toString();
            if (code.isEmpty())
                continue;
            inexam.insert(code);
            const State state = stateOf(row, exam, now, uncounted);
            Entry entry;
            if (state.ended())
                entry = noteAt(code, state.word, state.endedAt);
            else if (!notedEnd(code, &entry))
                continue;
            // Taken after the entry was read: a moment noted by a request
            // meanwhile is never later, so nothing noted now is due at once.
            const quint64 at = ZvTick::count64();
            const Tries &past = tries[code];
            if (past.tried != 0 && at < past.tried + quint64(kRetryMs))
                continue;
            const quint64 graceFrom = qMax(entry.seenAt, entry.toldAt) + quint64(grace);
            const quint64 carryFrom = entry.carriedAt + quint64(kCarryMs);
            if (entry.carriedAt != 0 && carryFrom <= at && carryFrom <= graceFrom)
                todo.append({code, reason(entry.word), kCarryMs / 1000, carryFrom});
            else if (graceFrom <= at)
                todo.append({code, reason(entry.word), grace / 1000, graceFrom});
        }
        for (auto it = tries.begin(); it != tries.end();) {
            if (inexam.contains(it.key()))
                ++it;
            else
                it = tries.erase(it);
        }
        CIOCP *engine = CIOCP::instance();
        for (const Due &one : qAsConst(todo)) {
            if (stopping())
                return;
            // A save that came in before the hand-in fell due is handled first.
            if (engine && !engine->HandledUpTo(one.from))
                continue;
            Tries &past = tries[one.code];
            past.tried = handin(one.code, one.why, one.window, past) ? 0 : ZvTick::count64();
        }
    });
}

bool ZvExamEnd::handin(const QString &code, const QString &why, int window, Tries &past)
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
    if (!done && desk.message == past.failure)
        return false; // told already
    past.failure = done ? QString() : desk.message;
    const QString text = QStringLiteral("考生") + code + QStringLiteral("考试已结束(") + why
                         + QStringLiteral("),考试机") + QString::number(window)
                         + (done ? QStringLiteral("秒内未交卷,已由服务器交卷。")
                                 : QStringLiteral("秒内未交卷,服务器交卷失败:") + desk.message);
    ZvCommon::AppendLogLine(text);
    return done;
}
