// The main server's lists of answer databases that a standby fetches
// through /backserver/studentFilelist, /studentAlllist and /downdb. HTTP job
// threads read them; the worker's file watcher fills them. Every access
// holds the worker's lock; the checksums are computed on a copy after the
// lock is released.
//
// The watcher lives on the worker's thread. Besides each answer database it
// watches their folder: a database replaced by another file (a new inode at
// the same path) or one that appeared without addFileTowatch is watched
// anew and counts as changed. Watches stay within the system's limit; the
// files past it are still listed with their MD5, and a log line says so.
#include "tzvfileback.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QThread>

#include <sys/stat.h>

#include <atomic>

namespace {

const char kClass[] = "tzvFileBack";

std::atomic<tzvFileBack *> g_server{nullptr};

// The inode of the file at path; 0 when there is none.
quint64 inodeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return quint64(info.st_ino);
}

// The answer databases directly in folder, in name order.
QStringList databasesIn(const QString &folder)
{
    QStringList files;
    ZvCommon::GetFilelist(folder, files, QStringLiteral("db"), 0);
    files.sort();
    return files;
}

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

void tzvFileBack::startmain()
{
    QString folder;
    {
        QMutexLocker locker(&lock);
        mainmode = true;
        folder = dbdir;
    }
    for (const QString &path : databasesIn(folder))
        addFileTowatch(path);
    queuewatches();
}

void tzvFileBack::addFileTowatch(const QString &path)
{
    {
        QMutexLocker locker(&lock);
        if (!mainmode)
            return;
        allfiles.insert(path, QString());
    }
    queuewatches();
}

// The watches are added on the worker's thread, once for any number of
// calls before it gets there.
void tzvFileBack::queuewatches()
{
    if (stopping || watchesqueued.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] { syncwatches(); }, Qt::QueuedConnection);
}

void tzvFileBack::syncwatches()
{
    zvGuardedVoid(kClass, "syncwatches", [&] {
        watchesqueued = false;
        if (stopping)
            return;
        QStringList paths;
        QString folder;
        {
            QMutexLocker locker(&lock);
            if (!watcher) {
                watcher = new QFileSystemWatcher(this);
                connect(watcher, &QFileSystemWatcher::fileChanged, this, &tzvFileBack::fileChanged,
                        Qt::QueuedConnection);
                connect(watcher, &QFileSystemWatcher::directoryChanged, this, &tzvFileBack::directoryChanged,
                        Qt::QueuedConnection);
            }
            paths = allfiles.keys();
            folder = dbdir;
        }
        {
            QMutexLocker locker(&lock);
            if (watcher && !folder.isEmpty() && !watcher->directories().contains(folder))
                watcher->addPath(folder);
        }
        for (const QString &path : qAsConst(paths)) {
            if (!knowninodes.contains(path))
                watch(path);
        }
    });
}

// Watches path at its current inode (the worker's thread). False when the
// watch could not be added (the limit); the file stays known at that inode
// all the same, and is listed.
bool tzvFileBack::watch(const QString &path)
{
    const quint64 inode = inodeOf(path);
    if (inode == 0)
        return true; // gone for now; the folder's watch sees it come back
    knowninodes.insert(path, inode);
    QMutexLocker locker(&lock);
    if (!watcher)
        return false;
    const QStringList watched = watcher->files();
    if (watched.contains(path))
        watcher->removePath(path);
    if (watched.size() + watcher->directories().size() >= watchlimit) {
        locker.unlock();
        warnwatches(QStringLiteral("学生文件监视数已达系统上限(") + QString::number(watchlimit)
                    + QStringLiteral("),其余学生文件只按全部文件列表的MD5同步。"));
        return false;
    }
    if (!watcher->addPath(path)) {
        locker.unlock();
        warnwatches(QStringLiteral("学生文件监视失败(系统监视数已用尽):") + path
                    + QStringLiteral(",其余学生文件只按全部文件列表的MD5同步。"));
        return false;
    }
    return true;
}

void tzvFileBack::warnwatches(const QString &text)
{
    if (watchwarned)
        return;
    watchwarned = true;
    qWarning("%s", text.toUtf8().constData());
    report(text);
}

void tzvFileBack::fileChanged(QString path)
{
    zvGuardedVoid(kClass, "fileChanged", [&] {
        {
            QMutexLocker locker(&lock);
            if (!allfiles.contains(path))
                return;
            changedfiles.insert(path, QString());
        }
        // A replaced file lost its watch (the watcher drops a path whose
        // file went, even when the path has been watched anew meanwhile); a
        // removed one gets it back through the folder's watch.
        const quint64 inode = inodeOf(path);
        bool watched = false;
        {
            QMutexLocker locker(&lock);
            watched = watcher && watcher->files().contains(path);
        }
        if (inode != 0 && (!watched || inode != knowninodes.value(path)))
            watch(path);
    });
}

void tzvFileBack::directoryChanged(QString)
{
    // Many changes in a row (an SQLite journal comes and goes with every
    // write) make one rescan.
    if (rescanqueued)
        return;
    rescanqueued = true;
    QMetaObject::invokeMethod(this, [this] { rescan(); }, Qt::QueuedConnection);
}

// New and replaced answer databases (the worker's thread).
void tzvFileBack::rescan()
{
    zvGuardedVoid(kClass, "rescan", [&] {
        rescanqueued = false;
        if (stopping)
            return;
        QString folder;
        {
            QMutexLocker locker(&lock);
            if (!mainmode || !watcher)
                return;
            folder = dbdir;
        }
        for (const QString &path : databasesIn(folder)) {
            const quint64 inode = inodeOf(path);
            if (inode == 0 || knowninodes.value(path) == inode)
                continue;
            {
                QMutexLocker locker(&lock);
                allfiles.insert(path, QString());
                changedfiles.insert(path, QString());
            }
            watch(path);
        }
    });
}
