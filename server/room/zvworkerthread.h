// Base of the server's looping worker threads: a run loop of one cycle and
// a pause, ended by requeststop(). The pause wakes at once on a stop, so the
// teardown can join the thread instead of leaving it to the process end.
#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class ZvWorkerThread : public QThread
{
    Q_OBJECT

public:
    explicit ZvWorkerThread(QObject *parent = nullptr);

    // Any thread; the loop ends after its current cycle.
    void requeststop();
    bool stopping();
    // Ends the loop and waits for the thread.
    void stopandwait();

protected:
    // Runs cycle() and waits pauseMs between cycles until stopped.
    void runcycles(int pauseMs);
    virtual void cycle() {}
    // False when a stop came during the pause.
    bool pause(int ms);

private:
    QMutex stopmutex;
    QWaitCondition stopcondition;
    bool stoprequested = false;
};

// A thread that only hosts worker objects: its run is its event loop, which
// quit() ends.
class ZvHostThread : public QThread
{
    Q_OBJECT

public:
    explicit ZvHostThread(QObject *parent = nullptr)
        : QThread(parent)
    {
    }

protected:
    void run() override { exec(); }
};
