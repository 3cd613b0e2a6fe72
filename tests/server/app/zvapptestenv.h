// Shared set-up of the zvapp tests: a private temp folder for local socket
// names (so the fixed channel name never meets a real server) and a private
// program folder.
#pragma once

#include "mainzipwindow.h"
#include "zvcommon.h"
#include "zvdemoroom.h"
#include "zvtest.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest/QtTest>
#include <QTemporaryDir>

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

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::Any, 0);
        return probe.serverPort();
    }

    // The program folder ready for the start-up: the packed web content as
    // data.db, free HTTP and client-link ports, and with a room, the demo room.
    bool prepareServerFolder(bool withRoom)
    {
        const QString package = socketDir.path() + "/content.db";
        if (!QFile::exists(package)
            && !ZvDemoRoom::packContent(ZvTest::sourceDir() + "/server/web/content/zvproxydata", package, nullptr))
            return false;
        httpPort = freePort();
        qputenv("ZV_LINKPORT", QByteArray::number(freePort()));
        if (withRoom)
            return ZvDemoRoom::writeDemoRoom(programDir.path(), httpPort, package, nullptr);
        QFile port(appdir + "serverport.txt");
        return QFile::copy(package, appdir + "data.db") && port.open(QIODevice::WriteOnly)
               && port.write(QByteArray::number(httpPort)) > 0;
    }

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

    // A server folder to pack at source: the web content, the dialog
    // icons, stand-ins of the script libraries and the built server, with
    // mark appended to each of markedPages.
    static bool writeServerSource(const QString &source, const QStringList &markedPages, const QByteArray &mark)
    {
        const QString shipped = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        if (!copyTree(ZvTest::sourceDir() + "/server/web/content", source)
            || !copyTree(ZvTest::sourceDir() + "/resources/dialogs", source)
            || !QFile::copy(shipped + "/ZVProxy", source + "ZVProxy"))
            return false;
        for (const char *library : {"angular", "bootstrap", "bootstrap-ui", "blockUI"}) {
            QFile stub(source + "zvproxydata/" + library + "/" + library + ".js");
            if (!QDir().mkpath(QFileInfo(stub).path()) || !stub.open(QIODevice::WriteOnly) || stub.write("/* library */") < 0)
                return false;
        }
        for (const QString &page : markedPages) {
            QFile file(source + page);
            if (!file.open(QIODevice::Append) || file.write(mark) != mark.size())
                return false;
        }
        return true;
    }

    // Packs source with the package tool into the data.db of folder (which
    // holds the tool's library), as the tool run from folder does; the
    // texts the tool showed.
    static QStringList packWithTool(const QString &source, const QString &folder)
    {
        const QString savedDir = appdir;
        const QByteArray savedEnv = qgetenv("ZV_APPDIR");
        appdir = folder;
        qputenv("ZV_APPDIR", folder.toLocal8Bit());
        QStringList shown;
        const auto savedBox = MainZipWindow::messagebox;
        MainZipWindow::messagebox = [&shown](QWidget *, const QString &, const QString &text) { shown << text; };
        {
            MainZipWindow tool;
            tool.loadconverdll();
            tool.setmode("zip");
            tool.lineEdit->setText(source);
            QTest::mouseClick(tool.pushButton_4, Qt::LeftButton);
        }
        MainZipWindow::messagebox = savedBox;
        appdir = savedDir;
        restore("ZV_APPDIR", savedEnv);
        return shown;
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
