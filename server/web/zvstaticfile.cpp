#include "zvstaticfile.h"

#include "zvpagecache.h"

#include <QDir>
#include <QFileInfo>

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
// file sender will find it on disk (any case, links resolved).
QString inside(const QString &base, const QString &relative)
{
    const QString folder = QDir::cleanPath(base);
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    if (!joined.startsWith(folder + QLatin1Char('/')) || isForbidden(joined.mid(folder.size())))
        return QString();
    const QString onDisk = ZvPageCache::diskPath(joined);
    if (!onDisk.isEmpty()) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        if (realFolder.isEmpty() || !onDisk.startsWith(realFolder + QLatin1Char('/'))
            || isForbidden(onDisk.mid(realFolder.size())))
            return QString();
    }
    return joined;
}

} // namespace

namespace ZvStaticFile {

bool isRevalidation(const QString &ifModifiedSince)
{
    return ifModifiedSince.indexOf(QLatin1String(kLastModified)) > 0;
}

QString filePath(const QString &lowered, const QString &caseKeptTarget, const QString &root)
{
    QString path = withoutQuery(lowered);
    path.replace(QLatin1String("/student/"), QLatin1String("/"));
    path.replace(QLatin1String("/teacher/"), QLatin1String("/"));
    if (caseKeptTarget.contains(QLatin1String("document/"))) {
        // Documents live beside the web folder, in document/ (or inside the web folder).
        const QString file = inside(root, path);
        const QString folder = QDir::cleanPath(root) + QLatin1Char('/');
        if (file.startsWith(folder + QLatin1String("document/"))
            || file.startsWith(folder + QLatin1String("zvproxydata/")))
            return file;
        return QString();
    }
    path.replace(QLatin1String("/config/"), QLatin1String("/"));
    QString file = inside(root + QStringLiteral("zvproxydata"), path);
    if (file.contains(QLatin1String("pic/")) && !file.contains(QLatin1Char('.')))
        file += QStringLiteral(".jpg");
    return file;
}

} // namespace ZvStaticFile
