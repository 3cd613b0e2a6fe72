// Shared set-up of the zvapp tests: a private temp folder for local socket
// names (so the fixed channel name never meets a real server) and a private
// program folder.
#pragma once

#include "zvcommon.h"
#include "zvdemoroom.h"
#include "zvtest.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

// A file that not even root may change or replace (chattr +i) while this lives.
struct ImmutableFile
{
    bool set(const QString &file)
    {
        if (QProcess::execute("chattr", {"+i", file}) != 0)
            return false;
        path = file;
        return true;
    }
    ~ImmutableFile() { release(); }
    void release()
    {
        if (!path.isEmpty())
            QProcess::execute("chattr", {"-i", path});
        path.clear();
    }
    QString path;
};

class ZvAppTestEnv
{
public:
    ZvAppTestEnv()
        : savedTmp(qgetenv("TMPDIR"))
        , savedAppdir(appdir)
        , savedEnvAppdir(qgetenv("ZV_APPDIR"))
        , savedLinkPort(qgetenv("ZV_LINKPORT"))
    {
        qputenv("TMPDIR", socketDir.path().toLocal8Bit());
        appdir = programDir.path() + "/";
        qputenv("ZV_APPDIR", programDir.path().toLocal8Bit());
    }
    ~ZvAppTestEnv()
    {
        appdir = savedAppdir;
        restore("TMPDIR", savedTmp);
        restore("ZV_APPDIR", savedEnvAppdir);
        restore("ZV_LINKPORT", savedLinkPort);
    }

    static quint16 freePort() { return ZvTest::freePort(); }

    // The program folder ready for the start-up: the packed web content as
    // data.db, free HTTP and client-link ports, and with a room, the demo room.
    // central: the central service's address in the demo room's client.xml.
    bool prepareServerFolder(bool withRoom, const QString &central = QString())
    {
        const QString package = socketDir.path() + "/content.db";
        if (!QFile::exists(package)
            && !ZvDemoRoom::packContent(ZvTest::sourceDir() + "/server/web/content/zvproxydata", package, nullptr))
            return false;
        httpPort = freePort();
        qputenv("ZV_LINKPORT", QByteArray::number(freePort()));
        if (withRoom)
            return ZvDemoRoom::writeDemoRoom(programDir.path(), httpPort, package, nullptr, central);
        QFile port(appdir + "serverport.txt");
        return QFile::copy(package, appdir + "data.db") && port.open(QIODevice::WriteOnly)
               && port.write(QByteArray::number(httpPort)) > 0;
    }

#ifdef ZV_DISK_FAULTS_SHIM
    // The environment of a room server on the test's failing disk, armed by
    // files in folder (see diskfaults.c). An address-sanitized server takes
    // the preloaded library after its runtime.
    static QMap<QString, QString> diskFaults(const QString &folder)
    {
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        return {{"LD_PRELOAD", ZvTest::built(ZV_DISK_FAULTS_SHIM)},
                {"ZV_DISK_FAULTS", folder},
                {"ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0"}};
    }
#endif

    // Copies the files of folder `from` into `to`, replacing what is there.
    static bool copyTree(const QString &from, const QString &to)
    {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + file.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            QFile::remove(target);
            if (!QFile::copy(file, target))
                return false;
        }
        return true;
    }

    QTemporaryDir socketDir;
    QTemporaryDir programDir;

    quint16 httpPort = 0;

private:
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QByteArray savedTmp;
    QString savedAppdir;
    QByteArray savedEnvAppdir;
    QByteArray savedLinkPort;
};
