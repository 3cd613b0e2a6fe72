// tzvFileBack: construction, the start in either mode, the switch from
// standby to main mode and the teardown. The passes are in
// tzvfileback_standby.cpp, the main server's lists in tzvfileback_lists.cpp.
#include "tzvfileback.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace {

const char kClass[] = "tzvFileBack";

// The per-user limit of inotify watches; 8192 (the usual default) when it
// cannot be read.
int systemWatchLimit()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    bool number = false;
    const int limit = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&number) : 0;
    return number && limit > 0 ? limit : 8192;
}

} // namespace

tzvFileBack::tzvFileBack(QObject *parent)
    : QObject(parent)
    , watchlimit(systemWatchLimit())
{
}

tzvFileBack::~tzvFileBack()
{
    tzvFileBack *self = this;
    if (serverinstance() == self)
        setserverinstance(nullptr);
    // Timers and watcher are children; their thread has ended or is this one.
}

void tzvFileBack::setmainurl(const QString &url)
{
    QMutexLocker locker(&lock);
    mainurl = url;
}

QString tzvFileBack::getmainurl()
{
    QMutexLocker locker(&lock);
    return mainurl;
}

void tzvFileBack::inidata()
{
    zvGuardedVoid(kClass, "inidata", [&] {
        const QString folder = appdir + QStringLiteral("zvproxydata/db");
        ZvCommon::CreateDirIfMissing(folder);
        {
            QMutexLocker locker(&lock);
            dbdir = folder;
        }
        if (getmainurl().isEmpty()) {
            startmain();
            return;
        }
        if (QThread::currentThread() == thread())
            startstandby();
        else
            QMetaObject::invokeMethod(this, [this] { startstandby(); }, Qt::QueuedConnection);
    });
}

void tzvFileBack::stopback(int kind)
{
    if (kind != 2)
        return;
    auto toMain = [this] {
        if (filetimer)
            filetimer->stop();
        if (dbtimer)
            dbtimer->stop();
        setmainurl(QString());
        inidata();
    };
    if (QThread::currentThread() == thread())
        toMain();
    else
        QMetaObject::invokeMethod(this, toMain, Qt::QueuedConnection);
}

void tzvFileBack::requeststop()
{
    stopping = true;
    auto stop = [this] {
        if (filetimer)
            filetimer->stop();
        if (dbtimer)
            dbtimer->stop();
        QFileSystemWatcher *gone = nullptr;
        {
            QMutexLocker locker(&lock);
            gone = watcher;
            watcher = nullptr;
        }
        delete gone;
    };
    if (QThread::currentThread() == thread())
        stop();
    else if (thread()->isRunning())
        QMetaObject::invokeMethod(this, stop, Qt::BlockingQueuedConnection);
}
