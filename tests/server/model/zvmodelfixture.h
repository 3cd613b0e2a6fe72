// A fresh application folder for one test: appdir and the program folder
// (ZV_APPDIR, where the keyed-SQLite access finds its files) point at a
// temporary folder holding a proxy.db made from the shipped table layout, optionally
// filled from fixture SQL under tests/data/model/. Helpers run statements
// and read values on any keyed file of the folder.
#pragma once

#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvproxydb.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class ZvModelFixture
{
public:
    ZvModelFixture()
        : savedDir(appdir)
        , savedEnv(qgetenv("ZV_APPDIR"))
    {
    }

    ~ZvModelFixture()
    {
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
    }

    // Makes the folder with proxy.db and zvproxydata/db, zvproxydata/pic.
    bool init()
    {
        if (!dir.isValid())
            return false;
        appdir = dir.path() + QLatin1Char('/');
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        QDir().mkpath(appdir + QStringLiteral("zvproxydata/db"));
        QDir().mkpath(appdir + QStringLiteral("zvproxydata/pic"));
        return ZvProxyDb::create(path(QStringLiteral("proxy.db")));
    }

    QString path(const QString &relative) const { return appdir + relative; }

    // A database made from the layout at relative (an answer database).
    bool makeDb(const QString &relative) { return ZvProxyDb::create(path(relative)); }

    // Runs statements (";"-separated) in one transaction on the file.
    bool exec(const QString &sql, const QString &db = QStringLiteral("proxy.db"))
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = db;
        return sqlite.exectran(sql.toUtf8());
    }

    // Runs the fixture file tests/data/model/name on the file.
    bool load(const QString &name, const QString &db = QStringLiteral("proxy.db"))
    {
        QFile file(ZvTest::dataPath(QStringLiteral("model/") + name));
        return file.open(QIODevice::ReadOnly) && exec(QString::fromUtf8(file.readAll()), db);
    }

    // The values of a query: fields joined by ",", rows by "|".
    QString query(const QString &sql, const QString &db = QStringLiteral("proxy.db"))
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = db;
        return sqlite.readquery(sql, QStringLiteral(","), QStringLiteral("|"));
    }

    QTemporaryDir dir;

private:
    QString savedDir;
    QByteArray savedEnv;
};
