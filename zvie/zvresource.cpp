#include "zvresource.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The component of folder whose name equals name without case, exact first.
QString entryOf(const QString &folder, const QString &name)
{
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return QString();
}

bool insideBase(const QString &base, const QString &path)
{
    const QString root = QFileInfo(base).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    return !root.isEmpty() && !real.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

} // namespace

namespace ZvResource {

bool isSafe(const QString &relative)
{
    static const QRegularExpression encoded(QStringLiteral("%(2e|2f|5c|25|00)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)) || relative.contains(encoded))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    }
    return !relative.contains(QLatin1String(".."));
}

QString resolve(const QString &base, const QString &relative)
{
    if (!isSafe(relative))
        return QString();
    QString path = QDir::cleanPath(base);
    bool existing = true;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString entry = existing ? entryOf(path, part) : QString();
        existing = !entry.isEmpty();
        path += QLatin1Char('/') + (existing ? entry : part);
    }
    return path;
}

QString find(const QString &base, const QString &relative)
{
    const QString path = resolve(base, relative);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !insideBase(base, path))
        return QString();
    return path;
}

} // namespace ZvResource

#include <QUrl>
#include <zvdrives.h>

QString ZvResource::driveAddress(const QUrl &address, const QString &root)
{
    if (!address.isLocalFile() || !ZvDrives::isDrivePath(root))
        return address.toString();
    const QString local = QDir::cleanPath(address.toLocalFile());
    const QString base = QDir::cleanPath(ZvDrives::map(root + QLatin1Char('/')));
    if (!local.startsWith(base + QLatin1Char('/')))
        return address.toString();
    QString text = QStringLiteral("file:///") + root + local.mid(base.size());
    if (address.hasQuery())
        text += QLatin1Char('?') + address.query();
    return text;
}
