#include "zvproxydb.h"

#include "tzvsqlitectrol.h"
#include "zvcrashguard.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

static void initResources()
{
    Q_INIT_RESOURCE(zvmodel);
}

namespace ZvProxyDb {

QString schemaSql()
{
    initResources();
    QFile file(QStringLiteral(":/zvmodel/proxy.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool create(const QString &path)
{
    return zvGuarded("ZvProxyDb", "create", false, [&] {
        const QString sql = schemaSql();
        if (sql.isEmpty())
            return false;
        // Built aside and renamed over the target, so a failure leaves it whole.
        const QString aside = QFileInfo(path).absolutePath() + QLatin1Char('/')
                              + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".new");
        QFile empty(aside);
        if (!empty.open(QIODevice::WriteOnly))
            return false;
        empty.close();
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.methodname = QStringLiteral("ZvProxyDb::create");
        sqlite.databasename = QFileInfo(aside).absoluteFilePath();
        if (!sqlite.exectran(sql.toUtf8())) {
            QFile::remove(aside);
            return false;
        }
        QFile::remove(path);
        if (!QFile::rename(aside, path)) {
            QFile::remove(aside);
            return false;
        }
        return true;
    });
}

QByteArray templateBytes()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return QByteArray();
    const QString path = dir.filePath(QStringLiteral("proxy.db"));
    if (!create(path))
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace ZvProxyDb
