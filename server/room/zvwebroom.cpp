#include "zvwebroom.h"

#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvtick.h"

#include <QMutex>
#include <QMutexLocker>
#include <QReadWriteLock>

#include <atomic>

namespace {

QMutex g_lock; // guards the published room and the software list
QSharedPointer<const ZvWebRoom> g_room;
QString g_softlist = QStringLiteral("+OK");
QDateTime g_clock; // under commoninstance->timemutex
quint64 g_clockSetAt = 0; // ZvTick::count64() of the last set, under the same lock
std::atomic<quint64> g_timeCounted{0};
QReadWriteLock g_timeCountLock;

} // namespace

QSharedPointer<const ZvWebRoom> ZvWebRoom::room()
{
    QMutexLocker locker(&g_lock);
    if (!g_room) {
        auto *first = new ZvWebRoom;
        first->starting = true;
        g_room = QSharedPointer<const ZvWebRoom>(first);
    }
    return g_room;
}

void ZvWebRoom::markstarted()
{
    QSharedPointer<const ZvWebRoom> replaced; // freed after the lock
    // Read, copy and swap under one lock: a room published meanwhile is kept.
    QMutexLocker locker(&g_lock);
    if (g_room && !g_room->starting)
        return;
    auto *started = g_room ? new ZvWebRoom(*g_room) : new ZvWebRoom;
    started->starting = false;
    replaced = QSharedPointer<const ZvWebRoom>(started);
    g_room.swap(replaced);
}

void ZvWebRoom::publish(const ZvWebRoom &room)
{
    auto *copy = new ZvWebRoom(room);
    QSharedPointer<const ZvWebRoom> fresh(copy);
    QMutexLocker locker(&g_lock);
    // A copy taken while the server was starting does not bring the start back.
    if (copy->starting && g_room && !g_room->starting)
        copy->starting = false;
    g_room.swap(fresh);
}

ZvExamStateSlot &ZvWebRoom::examslot()
{
    static ZvExamStateSlot slot;
    return slot;
}

QSharedPointer<TZVExamState> ZvWebRoom::settings() const
{
    return examslot().current();
}

ZvRoomStudent ZvWebRoom::student(const QString &code) const
{
    const auto exact = roomstudentmap.constFind(code);
    if (exact != roomstudentmap.constEnd())
        return exact.value();
    for (auto it = roomstudentmap.constBegin(); it != roomstudentmap.constEnd(); ++it) {
        if (it.key().compare(code, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return ZvRoomStudent();
}

QString ZvWebRoom::loginip(const tzvexamroomstudent *student)
{
    QMutexLocker locker(&commoninstance->statemutex);
    return student->loginip;
}

QString ZvWebRoom::softlisttext()
{
    QMutexLocker locker(&g_lock);
    return g_softlist;
}

void ZvWebRoom::setSoftlisttext(const QString &text)
{
    QMutexLocker locker(&g_lock);
    g_softlist = text;
}

QDateTime ZvWebRoom::serverTime()
{
    QMutexLocker locker(&commoninstance->timemutex);
    return g_clock;
}

void ZvWebRoom::setServerTime(const QDateTime &time)
{
    QMutexLocker locker(&commoninstance->timemutex);
    g_clock = time;
    g_clockSetAt = ZvTick::count64();
}

quint64 ZvWebRoom::serverTimeSetAt()
{
    QMutexLocker locker(&commoninstance->timemutex);
    return g_clockSetAt;
}

QDateTime ZvWebRoom::addServerSeconds(qint64 seconds)
{
    QMutexLocker locker(&commoninstance->timemutex);
    if (g_clock.isValid() && seconds != 0)
        g_clock = g_clock.addSecs(seconds);
    return g_clock;
}

quint64 ZvWebRoom::timeCountedUntil()
{
    return g_timeCounted.load();
}

void ZvWebRoom::setTimeCountedUntil(quint64 tick)
{
    g_timeCounted.store(tick);
}

QReadWriteLock &ZvWebRoom::timeCountLock()
{
    return g_timeCountLock;
}
