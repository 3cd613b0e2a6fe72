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

void add(const QString &name)
{
    QMutexLocker lock(&commoninstance->papermutex);
    Paperpoolmap.insert(name, QString());
}

int size()
{
    QMutexLocker lock(&commoninstance->papermutex);
    return Paperpoolmap.size();
}

} // namespace ZvPaperPool
