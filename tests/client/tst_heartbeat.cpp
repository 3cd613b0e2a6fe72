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

#include <QHostAddress>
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
        QTemporaryDir room;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        QProcess writer;
        writer.start(ZvTest::built(ZV_DEMOROOM_PROGRAM),
                     {"room", room.path(), QString::number(port), ZvTest::buildDir() + "/programs/ZVProxy/data.db"});
        QVERIFY(writer.waitForFinished(60000));
        if (writer.exitCode() != 0)
            qWarning() << writer.readAllStandardError() << writer.readAllStandardOutput();
        QCOMPARE(writer.exitCode(), 0);
        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZV_ROOM_CONFIRM", "1");
        env.insert("ZV_APPDIR", room.path());
        QTcpServer linkProbe;
        linkProbe.listen(QHostAddress::Any, 0);
        const quint16 linkPort = linkProbe.serverPort();
        env.insert("ZV_LINKPORT", QString::number(linkPort));
        linkProbe.close();
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(ZvTest::built(ZV_PROXY_PROGRAM), QStringList());
        QVERIFY(server.waitForStarted(10000));
        auto listening = [linkPort] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, linkPort);
            return s.waitForConnected(1000);
        };
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 60000);

        {
            Link link(linkPort);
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
            const QByteArray candidates = "OK+127.0.0.1:" + QByteArray::number(port);
            central.answers.insert("getproxyip.ashx?usertype=student&ip="
                                       + ZvProxyFinder::iplist(ZvProxyFinder::systemadapters()).toLatin1(),
                                   {"200 OK", candidates.toBase64(), false});
            ZvProxyFinder finder;
            finder.centralbase = central.url().chopped(1);
            QSignalSpy found(&finder, &TZVGetproxyip::GetNewProxyFromthread);
            finder.GetNewProxy();
            QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 30000);
            QCOMPARE(found.first().at(0).toString(), QString("127.0.0.1"));
            QCOMPARE(found.first().at(1).toInt(), int(port));
        }
        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(30000));
    }
};

ZV_TEST(tst_HeartbeatLink)
#include "tst_heartbeat.moc"
