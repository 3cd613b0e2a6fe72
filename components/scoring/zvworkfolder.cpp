#include "zvworkfolder.h"

#include <QDir>
#include <QFileInfo>
#include <zvdrives.h>

namespace {

const char *const WorkRoot = "c:/myexam";
// Candidate codes, item keys and folder ids are far shorter.
constexpr int MaxNameLength = 128;

} // namespace

namespace ZvWorkFolder {

bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name.size() > MaxNameLength || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('?')
            || c == QLatin1Char('*') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString root()
{
    return ZvDrives::map(QLatin1String(WorkRoot));
}

QString insideRoot(const QString &path)
{
    const QString canonicalRoot = QFileInfo(root()).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return QString();
    return canonical;
}

QString path(const QString &work, const QString &below, bool create)
{
    if (work.isEmpty())
        return QString();
    const QString base = root();
    if (create && !QDir().mkpath(base))
        return QString();
    QString path = base;
    for (const QString &part : (work + QLatin1Char('/') + below).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!isPlainName(part))
            return QString();
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink())
            return QString();
        if (!info.isDir() && !(create && QDir().mkdir(path)))
            return QString();
    }
    return insideRoot(path);
}

} // namespace ZvWorkFolder
