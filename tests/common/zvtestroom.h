// A room server for tests: the folder the build ships (ZV_PROXY_PROGRAM)
// copied into a private folder, the demo room written into it by
// ZV_DEMOROOM_PROGRAM with a given package as data.db, and ZVProxy started
// from there offscreen, confirming its room by itself. Stopped by its PID.
#pragma once

#include "zvtest.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class ZvTestRoom
{
public:
    // get answers the body of a GET of an address (the test's own HTTP client).
    explicit ZvTestRoom(std::function<QByteArray(const QString &)> get)
        : m_get(std::move(get))
    {
    }
    ~ZvTestRoom() { stop(); }

    QTemporaryDir dir;
    QProcess server;
    quint16 port = 0;

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/").arg(port) + path; }

    static quint16 freePort() { return ZvTest::freePort(); }

    // Empty once the server answers, else why not.
    QString start(const QString &package)
    {
        const QString shipped = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        if (QProcess::execute("cp", {"-a", shipped + "/.", dir.path() + "/"}) != 0)
            return "the server folder was not copied";
        port = freePort();
        QProcess writer;
        writer.start(ZvTest::built(ZV_DEMOROOM_PROGRAM), {"room", dir.path(), QString::number(port), package});
        if (!writer.waitForFinished(60000) || writer.exitCode() != 0)
            return "the demo room writer failed: " + QString::fromLocal8Bit(writer.readAllStandardError());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("ZV_APPDIR");
        env.insert("ZV_LINKPORT", QString::number(freePort()));
        env.insert("ZV_ROOM_CONFIRM", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        server.setProcessEnvironment(env);
        server.setWorkingDirectory(dir.path());
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(dir.path() + "/ZVProxy", QStringList());
        if (!server.waitForStarted(20000))
            return "the room server did not start";
        for (int waited = 0; waited < 60000; waited += 200) {
            if (m_get(url("networkcheck.ashx")) == "OK+")
                return QString();
            if (server.state() == QProcess::NotRunning)
                return "the room server ended: " + QString::fromLocal8Bit(server.readAll());
            QTest::qWait(200);
        }
        return "the room server does not answer: " + QString::fromLocal8Bit(server.readAll()) + "\nlog.txt: "
               + QString::fromUtf8(logTail());
    }

    // SIGTERM, as the tray's quit; killed when it does not end.
    void stop()
    {
        server.terminate();
        if (server.state() != QProcess::NotRunning && !server.waitForFinished(30000))
            server.kill();
        server.waitForFinished(10000);
    }

private:
    QByteArray logTail() const
    {
        QFile log(dir.path() + "/log.txt");
        if (!log.open(QIODevice::ReadOnly))
            return "(none)";
        if (log.size() > 4000)
            log.seek(log.size() - 4000);
        return log.readAll();
    }

    std::function<QByteArray(const QString &)> m_get;
};
