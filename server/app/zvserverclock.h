// The server clock: set from the central service's time (time.txt beside
// the program replaces it when present) and carried forward by the
// monotonic 64-bit tick, never by the machine's calendar clock. Each step
// adds the whole seconds measured since the last step and carries the
// rest, so timer lateness never accumulates. The value itself lives in
// ZvWebRoom::serverTime() under the time lock, where the HTTP handlers and
// the synchronisation read it; a clock set there by someone else (the room
// load's machine-time fallback) is taken over at the next step and runs
// from the moment it was set.
//
// GUI thread (the main window's 1000 ms timer); the tick source is
// replaceable for tests (it counts as ZvTick::count64() does).
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class ZvServerClock
{
public:
    using Tick = std::function<quint64()>;

    ZvServerClock();
    explicit ZvServerClock(Tick tick);

    // Sets the clock to the text read as "yyyy-M-d h:m:s", plus 5 ms; a
    // text of another form leaves the clock invalid until the next set.
    QDateTime set(const QString &text);
    // Adds the whole seconds passed since the last set or step; nothing
    // while the clock is invalid. The clock after the step.
    QDateTime step();

    // The whole text of time.txt in folder (read as UTF-8, not trimmed);
    // false when there is no such file.
    static bool readTimeFile(const QString &folder, QString *text);

private:
    Tick tick;
    quint64 clocktick = 0;  // tick of the last set or step
    qint64 clockcarry = 0;  // milliseconds measured but not yet added
    bool armed = false;     // clocktick belongs to the clock in ZvWebRoom
};
