#include "zvsyncworkers.h"

#include <QMutexLocker>
#include <QTimer>

TZVUploadStuScore::TZVUploadStuScore(QObject *parent)
    : ZvWorkerThread(parent)
{
}

void TZVUploadStuScore::setstop()
{
    isstop = QStringLiteral("true");
    requeststop();
}

void TZVUploadStuScore::setroom(const QString &code, const QString &admin)
{
    QMutexLocker locker(&roomlock);
    examcode = code;
    adminguid = admin;
}

void TZVUploadStuScore::run()
{
    runcycles(kCycleMs);
}

TZVDownmsgThread::TZVDownmsgThread(QObject *parent)
    : QThread(parent)
{
}

void TZVDownmsgThread::run()
{
    qInfo("TZVDownmsgThread: 消息线程结束");
}

tzvFileBack::tzvFileBack(QObject *parent)
    : QObject(parent)
{
}

tzvFileBack::~tzvFileBack()
{
    tzvFileBack *self = this;
    if (serverinstance() == self)
        setserverinstance(nullptr);
}

TzvUploadlog::TzvUploadlog(QObject *parent)
    : QObject(parent)
{
}

void TzvUploadlog::Startuploadlog()
{
    if (!uploadtimer) {
        uploadtimer = new QTimer(this);
        connect(uploadtimer, &QTimer::timeout, this, &TzvUploadlog::uploadlog);
    }
    uploadtimer->start(kUploadMs);
}

void TzvUploadlog::uploadlog()
{
    // The upload itself comes with the log exchange of the central service.
}

tzvreExam::tzvreExam(QObject *parent)
    : ZvWorkerThread(parent)
{
}

void tzvreExam::run()
{
    runcycles(kCycleMs);
}
