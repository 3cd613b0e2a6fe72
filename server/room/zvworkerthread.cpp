#include "zvworkerthread.h"

#include <QMutexLocker>

ZvWorkerThread::ZvWorkerThread(QObject *parent)
    : QThread(parent)
{
}

void ZvWorkerThread::requeststop()
{
    QMutexLocker locker(&stopmutex);
    stoprequested = true;
    stopcondition.wakeAll();
}

bool ZvWorkerThread::stopping()
{
    QMutexLocker locker(&stopmutex);
    return stoprequested;
}

void ZvWorkerThread::stopandwait()
{
    requeststop();
    quit();
    wait();
}

bool ZvWorkerThread::pause(int ms)
{
    QMutexLocker locker(&stopmutex);
    if (!stoprequested)
        stopcondition.wait(&stopmutex, ulong(ms));
    return !stoprequested;
}

void ZvWorkerThread::runcycles(int pauseMs)
{
    while (!stopping()) {
        cycle();
        if (!pause(pauseMs))
            break;
    }
}
