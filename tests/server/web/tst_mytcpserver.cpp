#include "mytcpserver.h"
#include "zvcommon.h"
#include "zvtest.h"
#include "zvtick.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include <memory>
#include <thread>

namespace {

// A client from one loopback address (127.0.0.x), as an exam machine.
std::unique_ptr<QTcpSocket> connectFrom(const QString &address, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(address), 0);
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// Waits (spinning the event loop, so the server side runs) for bytes.
QByteArray readSome(QTcpSocket *socket, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (socket->bytesAvailable() == 0 && timer.elapsed() < ms)
        QTest::qWait(10);
    QTest::qWait(50); // anything that would follow in a second write
    return socket->readAll();
}

void setStandby(const QString &address)
{
    QMutexLocker locker(&commoninstance->datamutex);
    backserverurl = address;
}

} // namespace

class TestTcpClientLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<myTcpServer> server;
    quint16 port = 0;

    myClientSocket *clientOf(const QString &address)
    {
        for (myClientSocket *client : server->findChildren<myClientSocket *>()) {
            if (client->peerAddressText() == address)
                return client;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        server = std::make_unique<myTcpServer>();
        QVERIFY(server->startlisten(0));
        port = server->serverPort();
        setStandby(QString());
    }

    void cleanup()
    {
        server.reset();
        setStandby(QString());
        QTest::qWait(20);
    }

    void testOneAnswerPerRead_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("standby");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("heartbeat") << QByteArray("heartbeat|6F1C2A") << QString() << QByteArray("status=100,command=OK+");
        QTest::newRow("heartbeat with more text") << QByteArray("heartbeat|6F1C2A|x y") << QString()
                                                  << QByteArray("status=100,command=OK+");
        QTest::newRow("any other text") << QByteArray("hello") << QString() << QByteArray("status=100,command=OK+");
        QTest::newRow("standby request, none known") << QByteArray("BackServerurl|6F1C2A") << QString()
                                                     << QByteArray("status=104,command=");
        QTest::newRow("heartbeat and standby request in one packet")
            << QByteArray("heartbeat|6F1C2ABackServerurl|6F1C2A") << QString("192.168.1.20")
            << QByteArray("status=104,command=192.168.1.20");
        QTest::newRow("request after a NUL is not read") << QByteArray("heartbeat|A\0BackServerurl|A", 27)
                                                         << QString("192.168.1.20")
                                                         << QByteArray("status=100,command=OK+");
    }

    void testOneAnswerPerRead()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, standby);
        QFETCH(QByteArray, answer);
        setStandby(standby);
        auto client = connectFrom("127.0.0.1", port);
        QVERIFY(client->waitForConnected(3000));
        client->write(sent);
        QCOMPARE(readSome(client.get()), answer);
    }

    void testStandbyAddressStartsEmpty()
    {
        // The process starts without a standby: clients hide their switch.
        QCOMPARE(myTcpServer::answerFor("BackServerurl|X"), QByteArray("status=104,command="));
    }

    void testPushesFromAJobThreadReachOneOrAll()
    {
        auto first = connectFrom("127.0.0.2", port);
        auto second = connectFrom("127.0.0.3", port);
        QVERIFY(first->waitForConnected(3000));
        QVERIFY(second->waitForConnected(3000));
        QTRY_COMPARE(server->connectionCount(), 2);

        std::thread([&] { server->sendtoclient("127.0.0.3", QStringLiteral("status=101,command=换机成功")); }).join();
        QCOMPARE(readSome(second.get()), QStringLiteral("status=101,command=换机成功").toUtf8());
        QCOMPARE(first->bytesAvailable(), qint64(0));

        std::thread([&] { server->sendtoall(QStringLiteral("status=103,command=-7200")); }).join();
        QCOMPARE(readSome(first.get()), QByteArray("status=103,command=-7200"));
        QCOMPARE(readSome(second.get()), QByteArray("status=103,command=-7200"));

        // A push is cut at a NUL; an address without a connection gets nothing.
        std::thread([&] {
            server->sendtoclient("127.0.0.2", QString::fromUtf8("status=105,command=A\0B", 22));
            server->sendtoclient("127.0.0.9", QStringLiteral("status=105,command=X"));
            server->sendtoclient(QString(), QStringLiteral("status=105,command=X"));
        }).join();
        QCOMPARE(readSome(first.get()), QByteArray("status=105,command=A"));
        QCOMPARE(second->bytesAvailable(), qint64(0));
    }

    void testClosesocketClosesWithoutSending()
    {
        auto client = connectFrom("127.0.0.4", port);
        QVERIFY(client->waitForConnected(3000));
        QTRY_COMPARE(server->connectionCount(), 1);
        std::thread([&] { server->sendtoclient("127.0.0.4", QStringLiteral("closesocket")); }).join();
        QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(client->readAll(), QByteArray());
        QCOMPARE(server->connectionCount(), 0);
        QVERIFY(!server->isonline("127.0.0.4"));
    }

    void testLateDisconnectKeepsTheNewerConnection()
    {
        auto older = connectFrom("127.0.0.5", port);
        QVERIFY(older->waitForConnected(3000));
        QTRY_COMPARE(server->connectionCount(), 1);
        QPointer<myClientSocket> olderOnServer = clientOf("127.0.0.5");
        QVERIFY(olderOnServer);
        // The client drops its link and connects again at once.
        older->abort();
        auto newer = connectFrom("127.0.0.5", port);
        QVERIFY(newer->waitForConnected(3000));
        // Whichever the server saw first, the old connection goes; a report
        // of its end still queued is handled before the counts are read.
        QTRY_VERIFY(!olderOnServer);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(server->connectionCount(), 1);
        QVERIFY(server->isonline("127.0.0.5"));
        newer->write("heartbeat|X");
        QCOMPARE(readSome(newer.get()), QByteArray("status=100,command=OK+"));
    }

    void testReconnectReplacesTheEarlierConnection()
    {
        auto older = connectFrom("127.0.0.6", port);
        QVERIFY(older->waitForConnected(3000));
        QTRY_COMPARE(server->connectionCount(), 1);
        auto newer = connectFrom("127.0.0.6", port);
        QVERIFY(newer->waitForConnected(3000));
        QTRY_COMPARE(older->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server->connectionCount(), 1);
        QCOMPARE(newer->state(), QAbstractSocket::ConnectedState);
    }

    void testOnlineBelowSeventySeconds_data()
    {
        QTest::addColumn<quint32>("silentMs");
        QTest::addColumn<bool>("online");
        QTest::newRow("just heard") << 0u << true;
        QTest::newRow("69 s") << 69000u << true; // a second short: the check itself takes time
        QTest::newRow("70000 ms") << 70000u << false;
        QTest::newRow("two hours") << 7200000u << false;
    }

    void testOnlineBelowSeventySeconds()
    {
        QFETCH(quint32, silentMs);
        QFETCH(bool, online);
        auto client = connectFrom("127.0.0.7", port);
        QVERIFY(client->waitForConnected(3000));
        QTRY_VERIFY(clientOf("127.0.0.7"));
        clientOf("127.0.0.7")->lastreadtime = ZvTick::count() - silentMs;
        QCOMPARE(server->isonline("127.0.0.7"), online);
        QVERIFY(!server->isonline("127.0.0.8"));
        // A heartbeat makes it online again.
        client->write("heartbeat|X");
        QCOMPARE(readSome(client.get()), QByteArray("status=100,command=OK+"));
        QVERIFY(server->isonline("127.0.0.7"));
    }
};

ZV_TEST(TestTcpClientLink)
#include "tst_mytcpserver.moc"
