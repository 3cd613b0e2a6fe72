// What the maintenance tests share about the central fixture: the ODBC
// connection text of a fixture database in the test MariaDB, a direct
// connection for checks, the central stand-in's data folder seeded with the
// demo school, dropping the fixture's databases, and users of their own
// whose access the server's root account cuts off in the middle of a run.
#pragma once

#include "zvtest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

namespace ZvCentralSite {

inline QString odbc(const QString &database)
{
    return "server=127.0.0.1;port=" + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + database
           + ";uid=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";pwd=" + qEnvironmentVariable("ZV_MYSQL_PASSWORD");
}

// The same for a user of its own.
inline QString odbc(const QString &database, const QString &user, const QString &password)
{
    return "server=127.0.0.1;port=" + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + database + ";uid=" + user
           + ";pwd={" + QString(password).replace("}", "}}") + "}";
}

// The test server's root account over its socket.
inline QSqlDatabase rootDb()
{
    const QString name = QStringLiteral("maintenance-root");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
    db.setConnectOptions("UNIX_SOCKET=" + qEnvironmentVariable("ZV_MYSQL_SOCKET"));
    db.setUserName("root");
    db.open();
    return db;
}

// A user with every right on the databases whose names start with prefix
// (password without quotes or backslashes); false when root cannot make it.
inline bool addUser(const QString &user, const QString &password, const QString &prefix)
{
    QString pattern = prefix;
    pattern.replace("_", "\\_");
    for (const char *host : {"localhost", "127.0.0.1"}) {
        const QString who = "'" + user + "'@'" + host + "'";
        QSqlQuery query(rootDb());
        if (!query.exec("create or replace user " + who + " identified by '" + password + "'")
            || !query.exec("grant all privileges on `" + pattern + "%`.* to " + who))
            return false;
    }
    return true;
}

// Locks the user out, its open sessions ended (off), or lets it in again.
inline bool cutOff(const QString &user, bool off)
{
    for (const char *host : {"localhost", "127.0.0.1"})
        if (!QSqlQuery(rootDb()).exec("alter user '" + user + "'@'" + host + "' account "
                                      + (off ? "lock" : "unlock")))
            return false;
    return !off || QSqlQuery(rootDb()).exec("kill connection user '" + user + "'");
}

inline void dropUser(const QString &user)
{
    for (const char *host : {"localhost", "127.0.0.1"})
        QSqlQuery(rootDb()).exec("drop user if exists '" + user + "'@'" + host + "'");
}

inline QSqlDatabase fixtureDb()
{
    const QString name = QStringLiteral("maintenance-check");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
    db.setHostName("127.0.0.1");
    db.setPort(qEnvironmentVariableIntValue("ZV_MYSQL_PORT"));
    db.setUserName(qEnvironmentVariable("ZV_MYSQL_USER"));
    db.setPassword(qEnvironmentVariable("ZV_MYSQL_PASSWORD"));
    db.open();
    return db;
}

// Rows as text, NULL as "NULL"; none when the statement fails.
inline QList<QStringList> select(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query(fixtureDb());
    query.prepare(sql);
    for (const QVariant &v : binds)
        query.addBindValue(v);
    QList<QStringList> rows;
    if (!query.exec())
        return rows;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
        rows << row;
    }
    return rows;
}

// Copies tools/central/demo into folder; false when a file fails.
inline bool copyDemo(const QString &folder)
{
    const QString demo = ZvTest::sourceDir() + "/tools/central/demo";
    QDirIterator files(demo, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = folder + "/" + QDir(demo).relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
            return false;
    }
    return true;
}

// Drops the fixture's databases of the prefix.
inline void dropDatabases(const QString &prefix)
{
    for (const char *name : {"jc", "dc", "lsjc", "lsdc", "tk", "as"})
        QSqlQuery(fixtureDb()).exec("drop database if exists " + prefix + name);
}

} // namespace ZvCentralSite
