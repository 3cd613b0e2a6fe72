#include "zvsettingsfixture.h"

#include "tzvmodelparent.h"
#include "zvcommon.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ZvModelFixture {

AppDir::AppDir()
    : savedDir(appdir)
    , savedFlag(backdataflag)
    , savedBack(isbackserver)
    , savedEnv(qgetenv("ZV_APPDIR"))
{
    appdir = dir.path() + QLatin1Char('/');
    // The keyed-SQLite class finds its files through the program folder.
    qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
}

AppDir::~AppDir()
{
    if (savedEnv.isEmpty())
        qunsetenv("ZV_APPDIR");
    else
        qputenv("ZV_APPDIR", savedEnv);
    appdir = savedDir;
    backdataflag = savedFlag;
    isbackserver = savedBack;
}

QString AppDir::path(const QString &relative) const
{
    return appdir + relative;
}

QString fixtureText(const QString &name)
{
    QFile file(ZvTest::dataPath(QStringLiteral("model/") + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool runStatements(const QString &relative, const QStringList &statements)
{
    tzvmodelparent runner;
    runner.databasename = relative;
    for (const QString &sql : statements) {
        if (!runner.updatesql(sql.toUtf8()))
            return false;
    }
    return true;
}

bool createDatabase(const QString &relative, const QStringList &statements)
{
    const QString full = appdir + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly)) // an empty file becomes a new keyed database
        return false;
    file.close();
    QStringList all;
    const QStringList tables = fixtureText(QStringLiteral("tables.sql")).split(QLatin1Char(';'));
    for (const QString &sql : tables) {
        QString statement;
        for (const QString &line : sql.split(QLatin1Char('\n'))) {
            if (!line.trimmed().startsWith(QLatin1String("--")))
                statement += line + QLatin1Char('\n');
        }
        if (!statement.trimmed().isEmpty())
            all << statement;
    }
    return !all.isEmpty() && runStatements(relative, all + statements);
}

QString readValue(const QString &relative, const QString &sql)
{
    tzvmodelparent reader;
    reader.databasename = relative;
    return reader.Getobjliststr(sql, 1);
}

} // namespace ZvModelFixture
