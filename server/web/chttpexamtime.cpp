#include "chttpiocontext.h"

#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "zvcrashguard.h"
#include "zvexamend.h"
#include "zvexamtime.h"
#include "zvtick.h"
#include "zvwebroom.h"

namespace {

const char kClass[] = "CHttpIoContext";
constexpr int kLeastSeconds = 10;
// Beyond this the student time step is not running (a standby): nothing is added.
constexpr quint64 kStepGapMs = 120000;

// A day window: both ends must parse, and now must lie strictly between.
bool inside(const QString &day, const QString &start, const QString &end, const QDateTime &now)
{
    const QString format = QStringLiteral("yyyy-M-d h:m");
    const QDateTime from = QDateTime::fromString(day + QLatin1Char(' ') + start, format);
    const QDateTime to = QDateTime::fromString(day + QLatin1Char(' ') + end, format);
    return from.isValid() && to.isValid() && from < now && now < to;
}

} // namespace

// Milliseconds since the student time step last added the exam time.
qint64 CHttpIoContext::uncountedMs()
{
    const quint64 counted = ZvWebRoom::timeCountedUntil();
    const quint64 now = ZvTick::count64();
    if (counted == 0 || now < counted || now - counted > kStepGapMs)
        return 0;
    return qint64(now - counted);
}

qint64 CHttpIoContext::uncountedSeconds()
{
    return uncountedMs() / 1000;
}

namespace ZvExamTime {

QString check(const TZVExamState &settings, const QString &batchstart, const QDateTime &now,
              const QString &usedSeconds)
{
    if (settings.timecotrol == 0) {
        const QDateTime start = QDateTime::fromString(batchstart, QStringLiteral("yyyy-M-d h:m:s"));
        if (start.isValid() && now < start)
            return QStringLiteral("ERR未到开考时间，本场时间为")
                   + start.toString(QStringLiteral("yyyy年MM月dd日 hh:mm:ss"));
    } else {
        if (now < settings.startDateTime)
            return QStringLiteral("ERR考试时间未到,考试开始时间为") + settings.startTime;
        if (settings.endDateTime < now)
            return QStringLiteral("ERR考试时间已经超过") + settings.endTime;
        const QString today = now.toString(QStringLiteral("yyyy-MM-dd"));
        if (!inside(today, settings.morningstart, settings.morningend, now)
            && !inside(today, settings.noonstart, settings.noonend, now))
            return QStringLiteral("ERR请在考试安排时间内登录");
    }
    bool number = false;
    const qint64 used = usedSeconds.trimmed().toLongLong(&number, 10);
    const qint64 whole = qint64(settings.examtime) * 60;
    qint64 remaining = whole - (number ? used : 0);
    if (!number || used == 0)
        remaining = whole + (settings.papermethod == 2 ? 60 : 0);
    if (remaining <= kLeastSeconds)
        return QStringLiteral("+OK10");
    return QStringLiteral("+OK") + QString::number(remaining);
}

} // namespace ZvExamTime

QString CHttpIoContext::checkexamtime(tzvexamroomstudent *student)
{
    return zvGuarded(kClass, "checkexamtime", QStringLiteral("ERR系统内部错误"), [&]() -> QString {
        const QSharedPointer<const ZvWebRoom> room = requestroom();
        const QSharedPointer<TZVExamState> settings = room->settings();
        // The room's word on the exam and its count, in one read.
        const ZvExamEnd::State state = ZvExamEnd::endof(student->usercode);
        // A read that failed is no time: the clients keep theirs.
        if (state.word == ZvExamEnd::Word::Unknown)
            return QStringLiteral("ERR读取考试时间失败,请稍后再试。");
        if (state.ended()) {
            ZvExamEnd::noteTold(student->usercode);
            return ZvExamEnd::endText(state.word);
        }
        return ZvExamTime::check(*settings, room->batchstart, ZvWebRoom::serverTime(), state.used);
    });
}
