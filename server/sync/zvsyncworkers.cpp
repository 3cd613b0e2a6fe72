#include "zvsyncworkers.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QFile>
#include <QMutexLocker>
#include <QUuid>

TZVUploadStuScore::TZVUploadStuScore(QObject *parent)
    : ZvWorkerThread(parent)
{
}

void TZVUploadStuScore::setstop()
{
    {
        QMutexLocker locker(&settingsmutex);
        stopflag = QStringLiteral("true");
    }
    requeststop();
}

void TZVUploadStuScore::setserverurl(const QString &url)
{
    QMutexLocker locker(&settingsmutex);
    central = url;
}

void TZVUploadStuScore::setexamcode(const QString &examcode, const QString &adminguid)
{
    QMutexLocker locker(&settingsmutex);
    code = examcode;
    admin = adminguid;
}

QString TZVUploadStuScore::serverurl() const
{
    QMutexLocker locker(&settingsmutex);
    return central;
}

QString TZVUploadStuScore::examcode() const
{
    QMutexLocker locker(&settingsmutex);
    return code;
}

QString TZVUploadStuScore::adminguid() const
{
    QMutexLocker locker(&settingsmutex);
    return admin;
}

void TZVUploadStuScore::loadproxyid()
{
    zvGuardedVoid("TZVUploadStuScore", "loadproxyid", [&] {
        const QString file = appdir + QStringLiteral("pro.dll");
        proxyid.clear();
        if (!QFile::exists(file)) {
            // "{" + 8 hex, "-", 4 hex, "-", 1 hex: the 15 characters after the brace.
            proxyid = QUuid::createUuid().toString().mid(1, 15);
            ZvCommon::WriteStrFromFile(file, proxyid); // a failed write keeps the id for this run
            return;
        }
        ZvCommon::getStrFromFile(file, proxyid);
    });
}

void TZVUploadStuScore::run()
{
    loadproxyid();
    runcycles(kCycleMs);
}

void TZVUploadStuScore::cycle()
{
    UploadDatatoServer();
}

