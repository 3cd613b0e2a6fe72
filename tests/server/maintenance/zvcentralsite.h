// What the maintenance tests share about the central fixture: the ODBC
// connection text of a fixture database in the test MariaDB, and the central
// stand-in's data folder seeded with the demo school.
#pragma once

#include "zvtest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace ZvCentralSite {

inline QString odbc(const QString &database)
{
    return "server=127.0.0.1;port=" + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + database
           + ";uid=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";pwd=" + qEnvironmentVariable("ZV_MYSQL_PASSWORD");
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

} // namespace ZvCentralSite
