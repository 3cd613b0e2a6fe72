#include "zvpagecache.h"

#include "zvcommon.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>

namespace {

QHash<QString, QByteArray> &pages()
{
    static QHash<QString, QByteArray> map;
    return map;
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

} // namespace

namespace ZvPageCache {

QString key(const QString &path)
{
    QString relative = slashed(path).toLower();
    const QString root = slashed(appdir).toLower();
    if (root.size() > 1 && relative.startsWith(root))
        relative = relative.mid(root.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return relative;
}

bool lookup(const QString &key, QByteArray *bytes)
{
    QMutexLocker locker(&commoninstance->datamutex);
    const auto found = pages().constFind(key);
    if (found == pages().constEnd())
        return false;
    *bytes = found.value();
    return true;
}

void insert(const QString &key, const QByteArray &bytes)
{
    QMutexLocker locker(&commoninstance->datamutex);
    pages().insert(key, bytes);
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
    for (const QString &base : {appdir, QString::fromStdString(ZvCommon::getModuleDir())}) {
        const QString root = QFileInfo(base).canonicalFilePath();
        if (!root.isEmpty()
            && (root == QLatin1String("/") || canonical.startsWith(root + QLatin1Char('/'))))
            return canonical;
    }
    return QString();
}

} // namespace ZvPageCache
