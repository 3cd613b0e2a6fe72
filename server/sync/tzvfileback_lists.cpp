// The main machine's lists of answer databases that a standby server
// fetches through /backserver/studentFilelist, /studentAlllist and
// /downdb. HTTP job threads read them; the mirroring's file watcher fills
// them. Every access holds the worker's lock; the checksums are computed
// on a copy after the lock is released.
#include "zvcommon.h"
#include "zvsyncworkers.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <atomic>

namespace {
std::atomic<tzvFileBack *> g_server{nullptr};
} // namespace

tzvFileBack *tzvFileBack::serverinstance()
{
    return g_server.load();
}

void tzvFileBack::setserverinstance(tzvFileBack *instance)
{
    g_server.store(instance);
}

QString tzvFileBack::GetUpdatefilename(const QString &kind)
{
    QStringList paths;
    {
        QMutexLocker locker(&lock);
        paths = (kind == QLatin1String("UpdateMap") ? changedfiles : allfiles).keys();
    }
    const bool withSums = kind == QLatin1String("AllList");
    QString text = QStringLiteral("+OK");
    for (const QString &path : qAsConst(paths)) {
        const QString name = QFileInfo(path).fileName();
        text += name + QLatin1Char(',');
        if (withSums)
            text += ZvCommon::GetFileMd5(appdir + QStringLiteral("zvproxydata/db/") + name) + QLatin1Char(',');
    }
    return text;
}

void tzvFileBack::removechangedfile(const QString &path)
{
    QMutexLocker locker(&lock);
    changedfiles.remove(path);
}
