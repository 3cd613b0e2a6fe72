// What the maintenance tests share about the central fixture: the ODBC
// connection text of a fixture database in the test MariaDB, a direct
// connection for checks, the central stand-in's data folder seeded with the
// demo school, and dropping the fixture's databases.
#pragma once

#include "zvtest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

namespace ZvCentralSite {

inline QString odbc(const QString &database)
{
    return "server=127.0.0.1;port=" + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + database
           + ";uid=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";pwd=" + qEnvironmentVariable("ZV_MYSQL_PASSWORD");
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
