#include "zvstudenttime.h"

#include "tzvmodelparent.h"
#include "zvtick.h"
#include "zvwebroom.h"

#include <QReadWriteLock>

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
    starttick = tick();
    ZvWebRoom::setTimeCountedUntil(starttick);
}

ZvStudentTime::Result ZvStudentTime::step(qint64 *seconds)
{
    // A time answer never sees the write without its mark, nor the mark without the write.
    QWriteLocker counting(&ZvWebRoom::timeCountLock());
    const quint64 now = tick();
    if (ZvWebRoom::room()->roomstudentmap.isEmpty()) {
        // Nobody to count for: time before the room is not anybody's.
        starttick = now;
        ZvWebRoom::setTimeCountedUntil(starttick);
        if (seconds)
            *seconds = 0;
        return Idle;
    }
    const qint64 due = qint64((now - starttick) / 1000);
    if (seconds)
        *seconds = due;
    if (due <= 0)
        return Added;
    tzvmodelparent table;
    table.databasename = QStringLiteral("proxy.db");
    QString sql = QStringLiteral("update Examination_Student set Examination_Student_remainstime="
                                 "Examination_Student_remainstime+")
                  + QString::number(due)
                  + QStringLiteral(" where Examination_Student_dbstate=1 and Examination_Student_startTime<>'' "
                                   "and Examination_Student_loginip<>'' ");
    QString where;
    if (!table.updatesql(sql, where))
        return Failed;
    starttick += quint64(due) * 1000;
    ZvWebRoom::setTimeCountedUntil(starttick);
    return Added;
}
