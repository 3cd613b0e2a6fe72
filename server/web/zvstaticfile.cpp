#include "zvstaticfile.h"

#include "zvpagecache.h"
#include "zvwebtext_p.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QReadWriteLock>

#include <chrono>

namespace {

const char kLastModified[] = "Sat, 7 May 2016 18:50:20";

// The query string is never part of a file name.
QString withoutQuery(QString path)
{
    const int question = path.indexOf(QLatin1Char('?'));
    if (question >= 0)
        path.truncate(question);
    return path;
}

// Databases and their journals; the folders of answer databases and pooled papers.
bool isForbidden(const QString &relative)
{
    const QString lowered = relative.toLower();
    const QStringList parts = lowered.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String("db") || part == QLatin1String("dbback"))
            return true;
    }
    static const char *const endings[] = {".db", ".bak", "-journal", "-wal", "-shm"};
    for (const char *ending : endings) {
        if (lowered.endsWith(QLatin1String(ending)))
            return true;
    }
    return false;
}

// base + relative, when it stays inside base, both as written and as the
// file sender will find it on disk (any case, links resolved). *exists says
// whether the file was found on disk.
QString inside(const QString &base, const QString &relative, bool *exists)
{
    *exists = false;
    const QString folder = QDir::cleanPath(base);
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    if (!joined.startsWith(folder + QLatin1Char('/')) || isForbidden(joined.mid(folder.size())))
        return QString();
    const QString onDisk = ZvPageCache::diskPath(joined);
    if (!onDisk.isEmpty()) {
        const QString realFolder = ZvPageCache::canonicalFolder(folder);
        if (realFolder.isEmpty() || !onDisk.startsWith(realFolder + QLatin1Char('/'))
            || isForbidden(onDisk.mid(realFolder.size())))
            return QString();
        *exists = true;
    }
    return joined;
}

QString resolve(const QString &lowered, bool document, const QString &root, bool *exists)
{
    QString path = withoutQuery(lowered);
    path.replace(QLatin1String("/student/"), QLatin1String("/"));
    path.replace(QLatin1String("/teacher/"), QLatin1String("/"));
    if (document) {
        // Documents live beside the web folder, in document/ (or inside the web folder).
        const QString file = inside(root, path, exists);
        const QString folder = QDir::cleanPath(root) + QLatin1Char('/');
        if (file.startsWith(folder + QLatin1String("document/"))
            || file.startsWith(folder + QLatin1String("zvproxydata/")))
            return file;
        *exists = false;
        return QString();
    }
    path.replace(QLatin1String("/config/"), QLatin1String("/"));
    QString file = inside(root + QStringLiteral("zvproxydata"), path, exists);
    // A picture named without its suffix; only the name counts, a "." in the
    // program folder's path does not.
    const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    if (file.contains(QLatin1String("pic/")) && !name.contains(QLatin1Char('.'))) {
        file += QStringLiteral(".jpg");
        *exists = !ZvPageCache::diskPath(file).isEmpty();
    }
    return file;
}

// Targets already mapped to a file that was on disk, trusted for a second;
// keyed by the target without its query, the branch and root kept beside.
struct Resolved {
    bool document;
    QString root;
    QString file;
    QString lowered; // file in lower case
    qint64 atMs;
};
QReadWriteLock g_resolvedLock;
QHash<QString, Resolved> g_resolved;
constexpr int kMaxResolved = 4096; // distinct targets kept; then it starts over

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString find(const QString &lowered, bool document, const QString &root, bool wantLowered,
             bool *missing)
{
    const QString target = withoutQuery(lowered);
    const qint64 now = nowMs();
    {
        QReadLocker locker(&g_resolvedLock);
        const auto found = g_resolved.constFind(target);
        if (found != g_resolved.constEnd() && found->document == document && found->root == root
            && now - found->atMs < ZvPageCache::kRecheckMs)
            return wantLowered ? found->lowered : found->file;
    }
    if (missing) {
        *missing = true;
        return QString();
    }
    bool exists = false;
    const QString file = resolve(lowered, document, root, &exists);
    const QString fileLowered = zvLowered(file);
    if (exists) { // a missing file is looked for again at its next request
        QWriteLocker locker(&g_resolvedLock);
        if (g_resolved.size() >= kMaxResolved)
            g_resolved.clear();
        g_resolved.insert(target, Resolved{document, root, file, fileLowered, now});
    }
    return wantLowered ? fileLowered : file;
}

} // namespace

namespace ZvStaticFile {

bool isRevalidation(const QString &ifModifiedSince)
{
    return ifModifiedSince.indexOf(QLatin1String(kLastModified)) > 0;
}

QString filePath(const QString &lowered, const QString &caseKeptTarget, const QString &root)
{
    return find(lowered, caseKeptTarget.contains(QLatin1String("document/")), root, false,
                nullptr);
}

QString loweredFilePath(const QString &lowered, bool document, const QString &root, bool *missing)
{
    return find(lowered, document, root, true, missing);
}

} // namespace ZvStaticFile
