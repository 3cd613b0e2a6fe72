// The demo room's server for the client tests: the room server's program
// folder copied into a private folder, the demo room written into it, and
// ZVProxy started from there; stopped as the system stops it and started
// again from the same folder with the same ports. The shared services must
// be up (the wait for the server goes through them).
#pragma once

#include "zvcommon.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

#include <csignal>
#include <sys/types.h>

namespace ZvClientTest {

inline quint16 freePort()
{
    return ZvTest::freePort();
}

class DemoRoomServer
{
public:
    ~DemoRoomServer() { stop(); }

    QTemporaryDir dir;
    QProcess server;
    quint16 httpPort = 0;
    quint16 linkPort = 0; // the client link's port, given to pages by the server
    QString candidateCode; // the first candidate the writer names
    QString candidatePassword;
    QProcessEnvironment environment; // the server's, from start()

    QString url(const QString &path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(httpPort) + path;
    }

    // Writes the room (writerOptions follow the writer's arguments, e.g.
    // "--assess=0") and starts the server with the environment entries of
    // extra besides; confirmRoom answers the room's confirmation at start.
    // The failure, empty once the server answers.
    QString start(const QStringList &writerOptions = QStringList(), bool confirmRoom = true,
                  const QMap<QString, QString> &extra = {})
    {
        const QString proxyFolder = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        if (QProcess::execute("cp", {"-a", proxyFolder + "/.", dir.path() + "/"}) != 0)
            return QStringLiteral("the room server's folder was not copied");
        httpPort = freePort();
        QProcess writer;
        writer.start(ZvTest::built(ZV_DEMOROOM_PROGRAM),
                     QStringList{"room", dir.path(), QString::number(httpPort), proxyFolder + "/data.db"}
                         + writerOptions);
        if (!writer.waitForFinished(60000) || writer.exitCode() != 0)
            return QStringLiteral("the demo room writer failed: ") + QString::fromLocal8Bit(writer.readAll());
        for (const QByteArray &line : writer.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.value(0) == "candidate" && candidateCode.isEmpty()) {
                candidateCode = QString::fromUtf8(parts.value(1));
                candidatePassword = QString::fromUtf8(parts.value(2));
            }
        }
        if (candidateCode.isEmpty())
            return QStringLiteral("the demo room has no candidate");
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ZV_APPDIR");
        linkPort = freePort();
        environment.insert("ZV_LINKPORT", QString::number(linkPort));
        if (confirmRoom)
            environment.insert("ZV_ROOM_CONFIRM", "1");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            environment.insert(it.key(), it.value());
        return serve();
    }

    // The server started (again) from its folder, with the ports and the
    // environment of start(); the failure, empty once it answers.
    QString serve()
    {
        server.setProcessEnvironment(environment);
        server.setWorkingDirectory(dir.path());
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(dir.path() + "/ZVProxy", QStringList());
        if (!server.waitForStarted(20000))
            return QStringLiteral("the room server did not start");
        for (int waited = 0; waited < 60000; waited += 100) {
            if (commonInstance->synchronizationget(url("networkcheck.ashx"), 2000) == QLatin1String("OK+"))
                return QString();
            if (server.state() == QProcess::NotRunning)
                return QStringLiteral("the room server ended: ") + QString::fromLocal8Bit(server.readAll());
            QTest::qWait(100);
        }
        return QStringLiteral("the room server does not answer");
    }

    // The end of the room's log.txt, for a failure's message.
    QString logTail(int chars = 800) const
    {
        return QString::fromUtf8(ZvTest::readFile(dir.path() + "/log.txt")).right(chars);
    }

    // On page, the room's login page: logs the first candidate in (again
    // while the paper pool is at work) and starts the exam. The login
    // page's message when the start page did not open, else "" once the
    // paper page is there; "the paper page did not open" when it is not.
    QString logInAndStart(QWebPage *page) const
    {
        const auto js = [page](const QString &script) { return page->mainFrame()->evaluateJavaScript(script); };
        const QString login = "document.getElementById('usercode').value='" + candidateCode
                              + "'; document.getElementById('userpasswd').value='" + candidatePassword
                              + "'; document.getElementById('loginbutton').click();";
        bool in = false;
        for (int tries = 0; tries < 30 && !in; ++tries) {
            if (js("document.getElementById('loginbutton') !== null").toBool())
                js(login);
            in = QTest::qWaitFor([page] { return page->mainFrame()->url().path() == "/student/studentindex.html"; },
                                 3000);
        }
        if (!in) {
            const QString message = js("var m = document.getElementById('loginmsg'); m ? m.textContent : ''").toString();
            return message.isEmpty() ? QStringLiteral("the start page did not open") : message;
        }
        // The paper pool may still be at work: start until the paper opens.
        const bool paper = QTest::qWaitFor(
            [&] {
                js("var b = document.getElementById('startbutton'); if (b && !b.disabled) b.click(); 1");
                return page->mainFrame()->url().path() == "/student/paper.html";
            },
            60000);
        return paper ? QString() : QStringLiteral("the paper page did not open");
    }

    // Stops the server as the system does (SIGTERM); whether it ended so,
    // on its own, not killed after the wait.
    bool stop()
    {
        if (server.state() == QProcess::NotRunning)
            return true;
        ::kill(pid_t(server.processId()), SIGTERM);
        if (!server.waitForFinished(30000)) {
            server.kill();
            server.waitForFinished(10000);
            return false;
        }
        return server.exitStatus() == QProcess::NormalExit;
    }
};

} // namespace ZvClientTest
