// The main server's room at its start (and after the set-up's 完成): the
// stored data checked against the room's exam code, then the room summary
// and the active paper read from proxy.db. A read of proxy.db that fails is
// no empty room: nothing is decided on it (the data are never set aside for
// it), and the reads run again after a pause, until they read or the pause
// says that the program quits. Until the summary has read, the room stays
// starting (logins and student requests are told to wait). GUI thread.
#pragma once

#include <QString>

#include <functional>

class tzvsyndata;

class ZvRoomLoad
{
public:
    // Between two tries.
    static constexpr int kPauseMs = 2000;

    enum Result {
        Loaded,  // the room (or the lack of one) is served
        Foreign, // the stored data are of another exam: the caller sets them aside
        Stopped  // the program quits; nothing was decided
    };

    // Runs the pause between tries (kPauseMs); false ends the tries.
    std::function<bool(int ms)> pause;
    // Each text for the window and log.txt: kWaiting at the first failed
    // try, kRead once the reads succeed after failed ones.
    std::function<void(const QString &text)> say;

    // examcode: the room's own; schoolcode: the room account. The school's
    // guid in proxy.db goes to *schoolguid once read.
    Result run(tzvsyndata *sync, const QString &examcode, const QString &schoolcode, QString *schoolguid);

    static const char kWaiting[];
    static const char kRead[];
};
