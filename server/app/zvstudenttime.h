// The student time step: every 30 s the main window adds the whole seconds
// passed since the last step to Examination_Student_remainstime of every
// candidate in the exam (dbstate 1, with a start time and a login
// address). The count runs on the monotonic 64-bit tick; the milliseconds
// below a second and the seconds of a failed write are carried into the
// next step. While the room has no candidates nothing is counted.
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
        Idle,  // no candidates in the room: nothing counted
        Added, // the seconds were written (none may have been due)
        Failed // the write failed; the seconds wait for the next step
    };

    ZvStudentTime();
    explicit ZvStudentTime(Tick tick);

    // The count begins now (the server's start).
    void start();
    // One step; the seconds written (or due) in *seconds.
    Result step(qint64 *seconds = nullptr);

private:
    Tick tick;
    quint64 starttick = 0; // the moment up to which time has been written
};
