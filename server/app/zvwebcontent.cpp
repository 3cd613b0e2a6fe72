#include "zvwebcontent.h"

#include "tzvmodelparent.h"
#include "zvpagecache.h"
#include "zvproxydb.h"

#include <QFileInfo>

namespace ZvWebContent {

bool loadPackage(const QString &appDir)
{
    if (!QFileInfo::exists(appDir + "data.db"))
        return false;
    ZvPageCache::clear();
    tzvmodelparent package;
    package.databasename = QStringLiteral("data.db");
    package.Getobjectlist(QStringLiteral("select * from directory where ftype='0'"));
    if (package.resultlist.size() < kMinRows)
        return false;
    for (const QVariantMap &row : qAsConst(package.resultlist)) {
        const QString name = row.value(QStringLiteral("filename")).toString();
        if (name.isEmpty() || name.contains(QLatin1String(".exe")))
            continue;
        const QByteArray bytes = QByteArray::fromBase64(row.value(QStringLiteral("content")).toByteArray());
        ZvPageCache::insert(ZvPageCache::key(appDir + name), bytes);
    }
    ZvPageCache::insert(QStringLiteral("proxybasedb"), ZvProxyDb::templateBytes());
    return true;
}

} // namespace ZvWebContent
