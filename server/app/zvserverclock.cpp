#include "zvserverclock.h"

#include "zvcommon.h"
#include "zvtick.h"
#include "zvwebroom.h"

#include <QFile>

#include <algorithm>

ZvServerClock::ZvServerClock()
    : ZvServerClock(&ZvTick::count64)
{
}

ZvServerClock::ZvServerClock(Tick tick)
    : tick(std::move(tick))
{
}

QDateTime ZvServerClock::set(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-M-d h:m:s"));
    if (time.isValid())
        time = time.addMSecs(5);
    ZvWebRoom::setServerTime(time);
    clocktick = tick();
    clockcarry = 0;
    armed = time.isValid();
    return time;
}

QDateTime ZvServerClock::step()
{
    const QDateTime now = ZvWebRoom::serverTime();
    if (!now.isValid()) {
        armed = false;
        return now;
    }
    const quint64 current = tick();
    if (!armed) {
        // Set elsewhere: it runs from that set on.
        clocktick = std::min(current, ZvWebRoom::serverTimeSetAt());
        clockcarry = 0;
        armed = true;
    }
    const qint64 elapsed = qint64(current - clocktick) + clockcarry;
    clocktick = current;
    clockcarry = elapsed % 1000;
    return ZvWebRoom::addServerSeconds(elapsed / 1000);
}

bool ZvServerClock::readTimeFile(const QString &folder, QString *text)
{
    QFile file(folder + QStringLiteral("time.txt"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(file.readAll());
    return true;
}
