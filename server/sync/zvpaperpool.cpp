#include "zvpaperpool.h"

#include "zvcommon.h"

#include <QMutexLocker>

QMap<QString, QString> Paperpoolmap;

namespace ZvPaperPool {

QString folder()
{
    return QStringLiteral("zvproxydata/dbback/");
}

QString fileName(const QString &stem)
{
    return stem.toUpper() + QStringLiteral(".bak");
}

QString normalName(const QString &name)
{
    const QString suffix = QStringLiteral(".bak");
    if (name.endsWith(suffix, Qt::CaseInsensitive))
        return fileName(name.left(name.size() - suffix.size()));
    return fileName(name);
}

void add(const QString &name)
{
    QMutexLocker lock(&commoninstance->papermutex);
    Paperpoolmap.insert(normalName(name), QString());
}

int size()
{
    QMutexLocker lock(&commoninstance->papermutex);
    return Paperpoolmap.size();
}

} // namespace ZvPaperPool
