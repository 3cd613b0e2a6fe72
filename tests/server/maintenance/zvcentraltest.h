// The test MariaDB of the central fixture as the maintenance tests reach it:
// the tool's connection text of a database, a direct connection for checks,
// and the central stand-in's demo data copied into a site folder.
#pragma once

#include "zvtest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace ZvCentralTest {

inline QString odbc(const QString &database)
{
    return "server=127.0.0.1;port=" + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + database
           + ";uid=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";pwd=" + qEnvironmentVariable("ZV_MYSQL_PASSWORD");
}

inline QSqlDatabase database()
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

inline bool copyDemoSite(const QString &to)
{
    const QString demo = ZvTest::sourceDir() + "/tools/central/demo";
    QDirIterator files(demo, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString target = to + "/" + QDir(demo).relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(from, target))
            return false;
    }
    return true;
}

// Drops the fixture's databases of the prefix.
inline void dropDatabases(const QString &prefix)
{
    for (const char *name : {"jc", "dc", "lsjc", "lsdc", "tk", "as"})
        QSqlQuery(database()).exec("drop database if exists " + prefix + name);
}

} // namespace ZvCentralTest
