#include "zvstudenttime.h"

#include "tzvmodelparent.h"
#include "zvcommon.h"
#include "zvtick.h"
#include "zvwebroom.h"

#include <QReadWriteLock>

namespace {

bool writeRoom(QString sql)
{
    tzvmodelparent table;
    table.databasename = QStringLiteral("proxy.db");
    QString where;
    return table.updatesql(sql, where);
}

} // namespace

ZvStudentTime::ZvStudentTime()
    : ZvStudentTime(&ZvTick::count64)
{
}

ZvStudentTime::ZvStudentTime(Tick tick)
    : tick(std::move(tick))
{
}

void ZvStudentTime::start()
{
    QWriteLocker counting(&ZvWebRoom::timeCountLock());
    if (running)
        return;
    // Nobody has started in this run yet: a count below 0 is the start of an
    // earlier run whose step never came. Its seconds since that start were
    // lost with the run; kept below 0 they would come back as more time.
    if (!writeRoom(QStringLiteral("update Examination_Student set Examination_Student_remainstime=0 "
                                  "where Examination_Student_dbstate=1 and Examination_Student_remainstime<0")))
        ZvCommon::AppendLogLine(QStringLiteral("启动时更正考生考试时间失败(数据库写入出错)。"));
    running = true;
    starttick = tick();
    ZvWebRoom::setTimeCountedUntil(starttick);
}

ZvStudentTime::Result ZvStudentTime::step(qint64 *seconds)
{
    // A time answer never sees the write without its mark, nor the mark without the write.
    QWriteLocker counting(&ZvWebRoom::timeCountLock());
    if (seconds)
        *seconds = 0;
    if (!running)
        return Idle;
    const quint64 now = tick();
    return add(now, qint64((now - starttick) / 1000), seconds);
}

ZvStudentTime::Result ZvStudentTime::stop(qint64 *seconds)
{
    QWriteLocker counting(&ZvWebRoom::timeCountLock());
    if (seconds)
        *seconds = 0;
    if (!running)
        return Idle;
    const quint64 now = tick();
    // No later step carries the part of a second: it is rounded.
    const Result result = add(now, qint64((now - starttick + 500) / 1000), seconds);
    running = false;
    // Nothing counts from here: the time answers add nothing either.
    ZvWebRoom::setTimeCountedUntil(0);
    return result;
}

// Under the count's lock for writing.
ZvStudentTime::Result ZvStudentTime::add(quint64 now, qint64 due, qint64 *seconds)
{
    if (ZvWebRoom::room()->roomstudentmap.isEmpty()) {
        // Nobody to count for: time before the room is not anybody's.
        starttick = now;
        ZvWebRoom::setTimeCountedUntil(starttick);
        return Idle;
    }
    if (seconds)
        *seconds = due;
    if (due <= 0)
        return Added;
    if (!writeRoom(QStringLiteral("update Examination_Student set Examination_Student_remainstime="
                                  "Examination_Student_remainstime+")
                   + QString::number(due)
                   + QStringLiteral(" where Examination_Student_dbstate=1 and Examination_Student_startTime<>'' "
                                    "and Examination_Student_loginip<>'' ")))
        return Failed;
    starttick += quint64(due) * 1000;
    ZvWebRoom::setTimeCountedUntil(starttick);
    return Added;
}
