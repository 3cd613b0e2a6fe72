// A fresh application folder for one test: appdir and the program folder
// (ZV_APPDIR, where the keyed-SQLite access finds its files) point at a
// temporary folder holding a proxy.db made from the shipped table layout, optionally
// filled from fixture SQL under tests/data/model/. Helpers run statements
// and read values on any keyed file of the folder.
//
// Fixtures load through a connection of their own: the record class's
// transaction pauses 100 ms before every statement text, as the program
// must, and the tests would spend most of their time in that pause.
#pragma once

#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvproxydb.h"
#include "zvsqlcipher.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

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
        return copyLayout(path(QStringLiteral("proxy.db")));
    }

    QString path(const QString &relative) const { return appdir + relative; }

    // A database made from the layout at relative (an answer database).
    bool makeDb(const QString &relative) { return copyLayout(path(relative)); }

    // Runs statements (";"-separated) in one transaction on the file.
    bool exec(const QString &sql, const QString &db = QStringLiteral("proxy.db"))
    {
        const QString file = db.lastIndexOf(QLatin1Char('/')) >= 1 && QFileInfo::exists(db) ? db : appdir + db;
        return execDirect(file, sql);
    }

    // A keyed database with the shipped table layout at file: made once per
    // test process with the program's own builder, then copied.
    static bool copyLayout(const QString &file)
    {
        static QTemporaryDir folder;
        static const bool made = folder.isValid() && ZvProxyDb::create(folder.filePath(QStringLiteral("layout.db")));
        if (!made)
            return false;
        QFile::remove(file);
        return QFile::copy(folder.filePath(QStringLiteral("layout.db")), file)
               && QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Statements in one transaction on an existing keyed file, keyed as the
    // access class keys it.
    static bool execDirect(const QString &file, const QString &sql)
    {
        if (!QFileInfo::exists(file))
            return false;
        ZvSqlCipher::initLibrary();
        sqlite3 *db = nullptr;
        bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
                      == SQLITE_OK
                  && ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) == SQLITE_OK;
        sqlite3_busy_timeout(db, 10000);
        ok = ok && sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            qWarning("fixture SQL failed: %s", sqlite3_errmsg(db));
            sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
            ok = false;
        }
        ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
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
