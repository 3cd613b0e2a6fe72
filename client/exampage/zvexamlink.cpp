#include "zvexamlink.h"

#include <QMetaObject>

tzvmysocketthread::tzvmysocketthread(QObject *parent) : QThread(parent) {}

tzvmysocketthread::~tzvmysocketthread()
{
    exit(0);
    wait();
}

tzvmysocketcomobject::tzvmysocketcomobject(QObject *parent) : QObject(parent) {}

void tzvmysocketcomobject::inidata()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "inidata", Qt::QueuedConnection);
        return;
    }
    standbyServer.clear();
    running = true;
}

void tzvmysocketcomobject::stopcontrol()
{
    if (thread() != QThread::currentThread() && thread()->isRunning()) {
        QMetaObject::invokeMethod(this, "stopcontrol", Qt::BlockingQueuedConnection);
        return;
    }
    running = false;
    host.clear();
}
