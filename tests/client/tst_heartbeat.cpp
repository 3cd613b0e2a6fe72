// The heartbeat link with the room server: what it sends, how it reads the
// server's answers and pushes (two in one packet included), reconnecting
// after the server closed the connection, the port 0, and a run against
// the demo room server.
#include "zvclienttestenv.h"
#include "zvtest.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tzvgetproxyip.h"
#include "tzvmysocket.h"
#include "zvproxylinkinstall.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QWebFrame>

#include <signal.h>

namespace {

// A room server's client link in small: answers heartbeats like the room
// server ("status=100,command=OK+"; the standby request with 104) and
// pushes texts to the last client.
class FakeRoomLink : public QObject
{
public:
    FakeRoomLink()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                last = socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray text = socket->readAll();
                    received += text;
                    if (!silent)
                        socket->write(text.contains("BackServerurl|") ? "status=104,command=" + standby
                                                                       : QByteArray("status=100,command=OK+"));
                });
            }
        });
    }
    void push(const QByteArray &text)
    {
        if (last)
            last->write(text);
    }
    void closeClient()
    {
        if (last)
            last->disconnectFromHost();
    }
    QTcpServer server;
    QPointer<QTcpSocket> last;
    QByteArray received;
    QByteArray standby = "http://10.0.0.2:8080";
    int connections = 0;
    bool silent = false;
};

// One link on its own thread, as the exam page builds it.
struct Link {
    explicit Link(quint16 port, const QString &host = QStringLiteral("127.0.0.1"))
    {
        object->heartbeatms = 100;
        object->moveToThread(&thread);
        object->setserverhost(host);
        object->setserverport(port);
        object->setuserguid(QStringLiteral("{guid-1}"));
        thread.start();
    }
    ~Link()
    {
        object->stopcontrol();
        thread.exitthread();
        thread.wait();
        delete object;
    }
    tzvmysocketthread thread;
    tzvmysocketcomobject *object = new tzvmysocketcomobject;
};

// The demo room written by zvdemoroom and ZVProxy started from its folder,
// with the client link on a port of its own.
struct DemoServer {
    // assess 0: a hand-in is scored at once (and closes the candidate's link).
    bool start(int assess = 1)
    {
        if (!room.isValid())
            return false;
        httpPort = ZvTest::freePort();
        QStringList args = {"room", room.path(), QString::number(httpPort),
                            ZvTest::buildDir() + "/programs/ZVProxy/data.db"};
        if (assess == 0)
            args << "--assess=0";
        QProcess writer;
        writer.start(ZvTest::built(ZV_DEMOROOM_PROGRAM), args);
        if (!writer.waitForFinished(60000) || writer.exitCode() != 0) {
            qWarning() << writer.readAllStandardError() << writer.readAllStandardOutput();
            return false;
        }
        // "teacher <code> <password>", then "candidate <code> <password> <name>" lines.
        for (const QByteArray &line : writer.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() >= 3 && words.first() == "teacher")
                teacherAccount = "usercode=" + words.at(1) + "&userpasswd=" + words.at(2);
            else if (words.size() >= 3 && words.first() == "candidate")
                accounts.insert(QString::fromUtf8(words.at(1)), "usercode=" + words.at(1) + "&userpasswd=" + words.at(2));
        }
        if (teacherAccount.isEmpty() || accounts.isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZV_ROOM_CONFIRM", "1");
        env.insert("ZV_APPDIR", room.path());
        linkPort = ZvTest::freePort();
        env.insert("ZV_LINKPORT", QString::number(linkPort));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(ZvTest::built(ZV_PROXY_PROGRAM), QStringList());
        if (!server.waitForStarted(10000))
            return false;
        const quint16 port = linkPort;
        auto listening = [port] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return s.waitForConnected(1000);
        };
        QDeadlineTimer deadline(60000);
        while (!listening() && !deadline.hasExpired())
            QTest::qWait(200);
        return listening();
    }
    bool stop()
    {
        return ::kill(pid_t(server.processId()), SIGTERM) == 0 && server.waitForFinished(30000);
    }
    ~DemoServer()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
    }
    // The body of one request to the HTTP port, sent from the given source
    // address (a POST when a body is given).
    QByteArray request(const QString &path, const QByteArray &body = QByteArray(),
                       const QString &source = QStringLiteral("127.0.0.1"))
    {
        QTcpSocket socket;
        if (!socket.bind(QHostAddress(source)))
            return QByteArray();
        socket.connectToHost(QHostAddress::LocalHost, httpPort);
        if (!socket.waitForConnected(5000))
            return QByteArray();
        QByteArray head = (body.isNull() ? "GET " : "POST ") + path.toUtf8()
                          + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!body.isNull())
            head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\n";
        socket.write(head + "\r\n" + body);
        QByteArray reply;
        while (socket.waitForReadyRead(10000))
            reply += socket.readAll();
        reply += socket.readAll();
        const int start = reply.indexOf("\r\n\r\n");
        return start < 0 ? QByteArray() : reply.mid(start + 4);
    }
    QString account(const QString &code) const { return QString::fromUtf8(accounts.value(code)); }
    QByteArray login(const QString &code, const QString &source = QStringLiteral("127.0.0.1"))
    {
        return request("/loginuser.ashx?" + account(code), QByteArray(), source);
    }
    QByteArray student(const QString &code, const QString &endpoint,
                       const QString &source = QStringLiteral("127.0.0.1"))
    {
        return request("/student/" + endpoint + "?" + account(code), QByteArray(), source);
    }
    // A candidate command of the room's teacher; the reply's message.
    QString teacher(const QByteArray &form)
    {
        const QByteArray reply = request("/teacher/changestustate.ashx", teacherAccount + "&" + form);
        return QJsonDocument::fromJson(reply).object().value("data").toObject().value("msg").toString();
    }
    QTemporaryDir room;
    QProcess server;
    QByteArray teacherAccount;
    QMap<QString, QByteArray> accounts;
    quint16 httpPort = 0;
    quint16 linkPort = 0;
};

} // namespace

class tst_HeartbeatLink : public QObject
{
    Q_OBJECT

private slots:
    void parsemessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("expectedCode");
        QTest::addColumn<QString>("expectedValue");
        QTest::newRow("answer") << "status=100,command=OK+" << true << 100 << "OK+";
        QTest::newRow("negative time") << "status=102,command=-120" << true << 102 << "-120";
        QTest::newRow("value cut at =") << "status=105,command=a=b" << true << 105 << "a";
        QTest::newRow("value cut at ,") << "status=105,command=a,b" << true << 105 << "a";
        QTest::newRow("no comma") << "status=105" << false << 0 << "";
        QTest::newRow("code not a number") << "status=xy,command=1" << true << 0 << "1";
        QTest::newRow("pieces without =") << "abc,def" << true << 0 << "";
    }
    void parsemessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, parsed);
        QFETCH(int, expectedCode);
        QFETCH(QString, expectedValue);
        int code = -1;
        QString value;
        QCOMPARE(tzvmysocketcomobject::parsemessage(message, code, value), parsed);
        if (parsed) {
            QCOMPARE(code, expectedCode);
            QCOMPARE(value, expectedValue);
        }
    }

    void splitmessages()
    {
        QCOMPARE(tzvmysocketcomobject::splitmessages("status=100,command=OK+status=104,command=http://a:1"),
                 QStringList({"status=100,command=OK+", "status=104,command=http://a:1"}));
        QCOMPARE(tzvmysocketcomobject::splitmessages("xstatus=105,command=m"),
                 QStringList({"x", "status=105,command=m"}));
        QCOMPARE(tzvmysocketcomobject::splitmessages(QString()), QStringList());
    }

    void portZeroMeans5555()
    {
        tzvmysocketcomobject link;
        link.setserverport(0);
        QCOMPARE(link.serverport(), 5555);
        link.setserverport(8000);
        QCOMPARE(link.serverport(), 8000);
    }

    // Heartbeat, the standby request after a quick answer, the standby
    // address kept, and the notice hidden.
    void heartbeatAndStandby()
    {
        FakeRoomLink server;
        Link link(server.server.serverPort());
        QSignalSpy shown(link.object, &tzvmysocketcomobject::showwindow);
        link.object->inidata();
        QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("heartbeat|{guid-1}"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("BackServerurl|{guid-1}"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(link.object->backserverurl(), QString("http://10.0.0.2:8080"), 20000);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().first().toBool(), false);
    }

    void pushes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // signal:value
        QTest::newRow("101 machine change") << QByteArray("status=101,command=moved to 12") << "machine:moved to 12";
        QTest::newRow("102 subtracts") << QByteArray("status=102,command=-300") << "time:-300";
        QTest::newRow("103 adds") << QByteArray("status=103,command=600") << "time:600";
        QTest::newRow("105 message") << QByteArray("status=105,command=请交卷") << "msg:请交卷";
    }
    void pushes()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        FakeRoomLink server;
        Link link(server.server.serverPort());
        QStringList got;
        connect(link.object, &tzvmysocketcomobject::changemachinemessage, this,
                [&](const QString &v) { got << "machine:" + v; });
        connect(link.object, &tzvmysocketcomobject::TeacherAddtime, this,
                [&](int v) { got << "time:" + QString::number(v); });
        connect(link.object, &tzvmysocketcomobject::showmsg, this, [&](const QString &v) { got << "msg:" + v; });
        link.object->inidata();
        QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("BackServerurl|"), 20000);
        server.push(text);
        QTRY_VERIFY_WITH_TIMEOUT(got.contains(expected), 20000);
    }

    // Two pushes that arrive in one packet are both handled.
    void twoPushesInOnePacket()
    {
        FakeRoomLink server;
        server.silent = true;
        Link link(server.server.serverPort());
        QStringList got;
        connect(link.object, &tzvmysocketcomobject::showmsg, this, [&](const QString &v) { got << v; });
        connect(link.object, &tzvmysocketcomobject::TeacherAddtime, this,
                [&](int v) { got << QString::number(v); });
        link.object->inidata();
        QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("heartbeat|"), 20000);
        server.push("status=105,command=first" "status=102,command=-60");
        QTRY_COMPARE_WITH_TIMEOUT(got, QStringList({"first", "-60"}), 20000);
    }

    // The server closes the connection ("closesocket"): the next tick
    // connects again and the heartbeats go on.
    void reconnectsAfterClose()
    {
        FakeRoomLink server;
        Link link(server.server.serverPort());
        link.object->inidata();
        QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("BackServerurl|"), 20000);
        QCOMPARE(server.connections, 1);
        server.closeClient();
        server.received.clear();
        QTRY_VERIFY_WITH_TIMEOUT(server.connections >= 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("heartbeat|{guid-1}"), 20000);
    }

    // No server: each tick raises the lost-connection notice.
    void unreachableShowsNotice()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        Link link(port);
        QSignalSpy shown(link.object, &tzvmysocketcomobject::showwindow);
        link.object->inidata();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
        QCOMPARE(shown.first().first().toBool(), true);
    }

    // An empty host sends nothing; after stopcontrol nothing more is sent.
    void silentAndStopped()
    {
        FakeRoomLink server;
        Link link(server.server.serverPort(), QString());
        link.object->inidata();
        QTest::qWait(600);
        QCOMPARE(server.connections, 0);
        link.object->setserverhost(QStringLiteral("127.0.0.1"));
        QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("heartbeat|"), 20000);
        link.object->stopcontrol();
        QTRY_VERIFY_WITH_TIMEOUT(server.last.isNull() || server.last->state() != QAbstractSocket::ConnectedState,
                                 20000);
        server.received.clear();
        QTest::qWait(600);
        QVERIFY(server.received.isEmpty());
        QCOMPARE(link.object->serverhost(), QString());
    }

    // The exam page starts the link with its host, the page's port and the
    // user's guid; the hand-in stops it.
    void examStartRunsLink()
    {
        zvInstallProxyLink();
        FakeRoomLink link;
        ZvClientTest::HttpServer web;
        web.answers.insert("exam", {"200 OK",
                                    "<html><script>function getCureentServerPort(){return '"
                                        + QByteArray::number(link.server.serverPort())
                                        + "';} function getCurrentUserGuid(){return '{exam-guid}';}</script>"
                                          "<body>exam</body></html>",
                                    false});
        auto *window = new MainWindow(nullptr);
        window->addpage(web.url("exam"));
        ZvWebView *view = nullptr;
        for (int i = 0; i < window->ui->tabbrowerWidget->count() && !view; ++i) {
            auto *candidate = window->ui->tabbrowerWidget->widget(i)->findChild<ZvWebView *>();
            if (candidate && candidate->url().toString().endsWith("exam"))
                view = candidate;
        }
        QVERIFY(view);
        auto *page = qobject_cast<ZvWebPage *>(view->page());
        QTRY_VERIFY_WITH_TIMEOUT(page->mainFrame()->toHtml().contains("exam</body>"), 20000);
        page->mainFrame()->evaluateJavaScript("zvplus.startExam()");
        QVERIFY(page->heartbeatLink);
        auto *object = qobject_cast<tzvmysocketcomobject *>(page->heartbeatLink->property("link").value<QObject *>());
        QVERIFY(object);
        QCOMPARE(object->serverhost(), QString("127.0.0.1"));
        QCOMPARE(object->serverport(), int(link.server.serverPort()));
        QCOMPARE(object->userguid(), QString("{exam-guid}"));
        QMetaObject::invokeMethod(object, "networkcheck", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(link.received.contains("heartbeat|{exam-guid}"), 20000);
        page->mainFrame()->evaluateJavaScript("zvplus.submitSuccess()");
        QTRY_VERIFY_WITH_TIMEOUT(link.last.isNull() || link.last->state() != QAbstractSocket::ConnectedState, 20000);
        window->hide(); // kept: the window's end also ends the shared services
    }

    // Against the demo room server's client link: the heartbeat is answered
    // and the notice hidden; the standby request gets the empty address.
    void demoRoomServer()
    {
        DemoServer demo;
        QVERIFY(demo.start());
        {
            Link link(demo.linkPort);
            link.object->heartbeatms = 300;
            QSignalSpy shown(link.object, &tzvmysocketcomobject::showwindow);
            link.object->inidata();
            QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
            QCOMPARE(shown.first().first().toBool(), false);
            QCOMPARE(link.object->backserverurl(), QString());
        }
        {
            // The finder qualifies the demo server by its communication probe.
            ZvClientTest::HttpServer central;
            const QByteArray candidates = "OK+127.0.0.1:" + QByteArray::number(demo.httpPort);
            central.answers.insert("getproxyip.ashx?usertype=student&ip="
                                       + QUrl::toPercentEncoding(ZvProxyFinder::iplist(ZvProxyFinder::systemadapters())),
                                   {"200 OK", candidates.toBase64(), false});
            ZvProxyFinder finder;
            finder.centralbase = central.url().chopped(1);
            QSignalSpy found(&finder, &TZVGetproxyip::GetNewProxyFromthread);
            finder.GetNewProxy();
            QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 30000);
            QCOMPARE(found.first().at(0).toString(), QString("127.0.0.1"));
            QCOMPARE(found.first().at(1).toInt(), int(demo.httpPort));
        }
        QVERIFY(demo.stop());
    }

    // The teacher's commands on the demo room server reach a candidate whose
    // link is connected. The server counts the link as online: the forced
    // hand-in of that candidate is sent to the machine, while a candidate on
    // a machine without a link is handed in at once. Cheating mark (105),
    // extra time and forced hand-in (102), machine change (101) arrive as
    // the link's signals; the candidate's own hand-in, scored at once,
    // closes the link ("closesocket") and the next heartbeat connects again.
    void demoRoomServerPushes()
    {
        DemoServer demo;
        QVERIFY(demo.start(0));
        // Logins wait while the paper pool is still at work.
        QTRY_COMPARE_WITH_TIMEOUT(demo.login("20260001"), QByteArray("+OK/student/studentindex.html"), 90000);
        QCOMPARE(demo.student("20260001", "createpaper.ashx"), QByteArray("+OK"));
        // 20260002 works on another machine, which runs no link.
        QTRY_COMPARE_WITH_TIMEOUT(demo.login("20260002", "127.0.0.2"), QByteArray("+OK/student/studentindex.html"),
                                  90000);
        QCOMPARE(demo.student("20260002", "createpaper.ashx", "127.0.0.2"), QByteArray("+OK"));

        Link link(demo.linkPort);
        link.object->heartbeatms = 300;
        QStringList got;
        connect(link.object, &tzvmysocketcomobject::changemachinemessage, this,
                [&](const QString &v) { got << "machine:" + v; });
        connect(link.object, &tzvmysocketcomobject::TeacherAddtime, this,
                [&](int v) { got << "time:" + QString::number(v); });
        connect(link.object, &tzvmysocketcomobject::showmsg, this, [&](const QString &v) { got << "msg:" + v; });
        int hidden = 0;
        connect(link.object, &tzvmysocketcomobject::showwindow, this, [&](bool show) {
            if (!show)
                ++hidden;
        });
        auto *socket = link.object->findChild<QTcpSocket *>();
        QVERIFY(socket);
        int closed = 0;
        connect(socket, &QTcpSocket::disconnected, this, [&] { ++closed; });
        link.object->inidata();
        QTRY_VERIFY_WITH_TIMEOUT(hidden > 0, 30000);

        // Online or not, as the server sees it.
        QCOMPARE(demo.teacher("ftype=2&stucodeid=20260002"),
                 QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
        QCOMPARE(demo.teacher("ftype=2&stucodeid=20260001"), QString("操作指令已发送。"));
        QTRY_COMPARE_WITH_TIMEOUT(got, QStringList({"time:-7200"}), 30000);
        got.clear();

        QCOMPARE(demo.teacher("ftype=3&stucodeid=20260001"), QString("操作成功"));
        QTRY_COMPARE_WITH_TIMEOUT(got, QStringList({"msg:作弊处理"}), 30000);
        got.clear();

        // The extra time granted is at most what has been used so far.
        // The teacher is told the time actually credited.
        const QString granted = demo.teacher("ftype=4&mes=60&stucodeid=20260001");
        QVERIFY2(granted.startsWith(QString("操作指令已发送。实际加时")), qPrintable(granted));
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 30000);
        QVERIFY2(got.first().startsWith("time:"), qPrintable(got.first()));
        QVERIFY(got.first().mid(5).toInt() >= 0 && got.first().mid(5).toInt() <= 60);
        got.clear();

        QCOMPARE(demo.teacher("ftype=1&stucodeid=20260001"), QString("操作指令已发送。"));
        QTRY_COMPARE_WITH_TIMEOUT(got, QStringList({"machine:换机成功"}), 30000);
        got.clear();

        // The candidate starts again on this machine and hands in.
        QCOMPARE(demo.student("20260001", "createpaper.ashx"), QByteArray("+OK"));
        QCOMPARE(closed, 0);
        const QJsonObject handedIn = QJsonDocument::fromJson(demo.student("20260001", "commitpaper.ashx")).object();
        QCOMPARE(handedIn.value("result").toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 30000);
        const int before = hidden;
        QTRY_VERIFY_WITH_TIMEOUT(hidden > before, 30000); // answered again on a new connection
        QVERIFY(got.isEmpty());
        QVERIFY(demo.stop());
    }
};

ZV_TEST(tst_HeartbeatLink)
#include "tst_heartbeat.moc"
