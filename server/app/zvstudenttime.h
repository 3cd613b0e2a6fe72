// The student time step: every 30 s the main window adds the whole seconds
// passed since the last step to Examination_Student_remainstime of every
// candidate in the exam (dbstate 1, with a start time and a login
// address). The count runs on the monotonic 64-bit tick, and only while
// the room serves: from start (the room loaded and served) to stop (the
// clean stop, which counts the seconds since the last step before the data
// close). The milliseconds below a second and the seconds of a failed write
// are carried into the next step. While the room has no candidates nothing
// is counted.
//
// The mark the time answers count from (ZvWebRoom::timeCountedUntil) is
// the moment up to which the count has been written, 0 while the count
// does not run; it moves with each write under the count's lock.
//
// GUI thread (the main window's timer); the tick source is replaceable for tests.
#pragma once

#include <QtGlobal>

#include <functional>

class ZvStudentTime
{
public:
    using Tick = std::function<quint64()>;

    enum Result {
        Idle,  // not counting, or no candidates in the room: nothing counted
        Added, // the seconds were written (none may have been due)
        Failed // the write failed; the seconds wait for the next step
    };

    ZvStudentTime();
    explicit ZvStudentTime(Tick tick);

    // The count begins now: the room is loaded and served. A count an
    // earlier run left below 0 (a start whose step never came before a
    // kill) is set to 0 first. Nothing when the count runs already.
    void start();
    // One step; the seconds written (or due) in *seconds.
    Result step(qint64 *seconds = nullptr);
    // The clean stop: the seconds since the last step (the part of a
    // second rounded) are written and the count ends, whatever the write.
    Result stop(qint64 *seconds = nullptr);

    bool counting() const { return running; }

private:
    Result add(quint64 now, qint64 due, qint64 *seconds);

    Tick tick;
    bool running = false;
    quint64 starttick = 0; // the moment up to which time has been written
};
