// The standby secret: which request heads carry it, and the standby's
// request that presents it to a main server (a fake one on 127.0.0.1).
#include "zvstandbylink.h"
#include "zvsyncfolder.h"
#include "zvtest.h"

#include <QDir>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

class TestStandbyLink : public QObject
{
    Q_OBJECT

    static void setSecret(const QString &secret)
    {
        QDir().mkpath(appdir + "config");
        QSettings ini(appdir + "config/security.ini", QSettings::IniFormat);
        ini.setValue("standby/secret", secret);
        ini.sync();
    }

private slots:
    void testAccepts_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("accepted");
        const QByteArray line = "GET /backserver/connect.ashx HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("the secret") << "abc123" << line + "X-ZV-Standby: abc123" << true;
        QTest::newRow("name in lower case, no blank") << "abc123" << line + "x-zv-standby:abc123\r\nA: b" << true;
        QTest::newRow("another secret") << "abc123" << line + "X-ZV-Standby: abc124" << false;
        QTest::newRow("a prefix of it") << "abc123" << line + "X-ZV-Standby: abc12" << false;
        QTest::newRow("longer") << "abc123" << line + "X-ZV-Standby: abc1234" << false;
        QTest::newRow("another header") << "abc123" << line + "X-ZV-Standby-Old: abc123" << false;
        QTest::newRow("in the query") << "abc123" << QByteArray("GET /backserver/connect.ashx?X-ZV-Standby:abc123 HTTP/1.1")
                                      << false;
        QTest::newRow("none sent") << "abc123" << line << false;
        QTest::newRow("none configured, empty sent") << "" << line + "X-ZV-Standby: " << false;
    }

    void testAccepts()
    {
        QFETCH(QString, configured);
        QFETCH(QByteArray, head);
        QFETCH(bool, accepted);
        ZvSyncFolder folder;
        setSecret(configured);
        QCOMPARE(ZvStandbyLink::accepts(head), accepted);
    }

    void testRequestPresentsTheSecret()
    {
        ZvSyncFolder folder;
        setSecret("abc123");
        QTcpServer main;
        QVERIFY(main.listen(QHostAddress::LocalHost, 0));
        QByteArray received;
        connect(&main, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = main.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &received] {
                received += socket->readAll();
                if (received.contains("\r\n\r\n"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n+OK");
            });
        });
        const QString mainurl = QString("http://127.0.0.1:%1/").arg(main.serverPort());
        QCOMPARE(ZvStandbyLink::request(mainurl, "backserver/connect.ashx", 5000), QByteArray("+OK"));
        QVERIFY(received.startsWith("GET /backserver/connect.ashx HTTP/1.1\r\n"));
        QVERIFY(ZvStandbyLink::accepts(received.left(received.indexOf("\r\n\r\n"))));
    }

    void testRequestWithoutMainServerEndsAtOnce()
    {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(ZvStandbyLink::request(QString(), "backserver/connect.ashx", 5000), QByteArray());
        QVERIFY(timer.elapsed() < 4000);
    }
};

ZV_TEST(TestStandbyLink)
#include "tst_zvstandbylink.moc"
