#include "zvpagecache.h"

#include "zvcommon.h"
#include "zvwebtext_p.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>

#include <chrono>

#include <sys/stat.h>

namespace {

// What a file was when its bytes were read.
struct Stamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 changedNs = 0;
    qint64 modifiedNs = 0;

    bool operator==(const Stamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && changedNs == other.changedNs && modifiedNs == other.modifiedNs;
    }
};

struct Entry {
    QByteArray bytes;
    QString onDisk;       // empty: not from a file, never compared
    Stamp stamp;
    qint64 checkedMs = 0; // when stamp was last found true
};

QHash<QString, Entry> &pages()
{
    static QHash<QString, Entry> map;
    return map;
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool stampOf(const QString &path, Stamp *stamp)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    stamp->device = quint64(info.st_dev);
    stamp->inode = quint64(info.st_ino);
    stamp->size = qint64(info.st_size);
    stamp->changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp->modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

QString slashed(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

// One path part as it is named on disk, or empty.
QString matchPart(const QString &dir, const QString &part)
{
    if (QFileInfo::exists(dir + part))
        return part;
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name.compare(part, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QString();
}

// The program's own folder, found once.
const QString &moduleDir()
{
    static const QString dir = QString::fromStdString(ZvCommon::getModuleDir());
    return dir;
}

// The lowered, slashed application folder of the key, remade only when
// appdir changes (kept per thread: the key is made on every request).
const QString &keyRoot()
{
    thread_local QString from;
    thread_local QString root;
    if (root.isEmpty() || from != appdir) {
        from = appdir;
        root = slashed(appdir).toLower();
    }
    return root;
}

} // namespace

namespace ZvPageCache {

QString key(const QString &path)
{
    QString relative = path.contains(QLatin1Char('\\')) || path.contains(QLatin1String("//"))
                           ? slashed(path)
                           : path;
    relative = zvLowered(relative);
    const QString &root = keyRoot();
    int from = root.size() > 1 && relative.startsWith(root) ? root.size() : 0;
    while (from < relative.size() && relative.at(from) == QLatin1Char('/'))
        ++from;
    return from > 0 ? relative.mid(from) : relative;
}

bool lookup(const QString &key, QByteArray *bytes)
{
    return lookup(key, bytes, false);
}

bool lookup(const QString &key, QByteArray *bytes, bool memoryOnly)
{
    QString onDisk;
    Stamp stamp;
    {
        QMutexLocker locker(&commoninstance->datamutex);
        const auto found = pages().constFind(key);
        if (found == pages().constEnd())
            return false;
        if (found->onDisk.isEmpty() || nowMs() - found->checkedMs < kRecheckMs) {
            *bytes = found->bytes;
            return true;
        }
        if (memoryOnly)
            return false;
        onDisk = found->onDisk;
        stamp = found->stamp;
    }
    // Compared without the lock: one stat call, once a second per file.
    Stamp now;
    const bool same = stampOf(onDisk, &now) && now == stamp;
    QMutexLocker locker(&commoninstance->datamutex);
    const auto found = pages().find(key);
    if (found == pages().end())
        return false;
    if (!same) {
        pages().erase(found); // read and checked again by the caller
        return false;
    }
    found->checkedMs = nowMs();
    *bytes = found->bytes;
    return true;
}

void insert(const QString &key, const QByteArray &bytes)
{
    Entry entry;
    entry.bytes = bytes;
    QMutexLocker locker(&commoninstance->datamutex);
    pages().insert(key, entry);
}

void insertFile(const QString &key, const QByteArray &bytes, const QString &onDisk)
{
    Entry entry;
    entry.bytes = bytes;
    // A file that changes between the read and the stamp is compared again
    // at once: its size or times differ from what a later stat finds.
    if (stampOf(onDisk, &entry.stamp)) {
        entry.onDisk = onDisk;
        entry.checkedMs = entry.stamp.size == bytes.size() ? nowMs() : 0;
    } else {
        entry.onDisk = onDisk;
    }
    QMutexLocker locker(&commoninstance->datamutex);
    pages().insert(key, entry);
}

void clear()
{
    QMutexLocker locker(&commoninstance->datamutex);
    pages().clear();
}

int count()
{
    QMutexLocker locker(&commoninstance->datamutex);
    return pages().size();
}

QString canonicalFolder(const QString &folder)
{
    static QMutex lock;
    static QHash<QString, QString> resolved;
    {
        QMutexLocker locker(&lock);
        const auto found = resolved.constFind(folder);
        if (found != resolved.constEnd())
            return found.value();
    }
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return canonical; // not there (yet): looked up again next time
    QMutexLocker locker(&lock);
    resolved.insert(folder, canonical);
    return canonical;
}

QString diskPath(const QString &path)
{
    const QString wanted = slashed(path);
    QString found;
    if (QFileInfo(wanted).isFile()) {
        found = wanted;
    } else {
        const QStringList parts = wanted.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString dir = wanted.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
        for (int i = 0; i < parts.size(); ++i) {
            const QString name = matchPart(dir.isEmpty() ? QStringLiteral("./") : dir, parts[i]);
            if (name.isEmpty())
                return QString();
            dir += name + (i + 1 < parts.size() ? QStringLiteral("/") : QString());
        }
        found = dir;
        if (!QFileInfo(found).isFile())
            return QString();
    }
    // Only files inside the application directory (or the program's) are served.
    const QString canonical = QFileInfo(found).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    for (const QString &base : {appdir, moduleDir()}) {
        const QString root = canonicalFolder(base);
        if (!root.isEmpty()
            && (root == QLatin1String("/") || canonical.startsWith(root + QLatin1Char('/'))))
            return canonical;
    }
    return QString();
}

} // namespace ZvPageCache
