#include "zvsecurity.h"

#include <QCoreApplication>
#include <QSettings>

QString ZvSecurity::programDir()
{
    const QByteArray env = qgetenv("ZV_APPDIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QStringLiteral(".");
}

QString ZvSecurity::setting(const QString &key, const QString &builtIn)
{
    QSettings ini(programDir() + "/config/security.ini", QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    const QVariant value = ini.value(key);
    return value.isValid() ? value.toString() : builtIn;
}

QString ZvSecurity::componentKey()
{
    return setting(QStringLiteral("components/key"), QStringLiteral("PLUMBA#7394.xr"));
}

QString ZvSecurity::vornatikKey()
{
    return setting(QStringLiteral("vornatik/key"), QStringLiteral("ZVPACK#2026.dr"));
}
