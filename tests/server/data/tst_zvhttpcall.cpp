#include "zvhttpcall.h"
#include "zvtest.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

} // namespace

class TstZvHttpCall : public QObject
{
    Q_OBJECT
private slots:
    // Every way a call ends gives the whole body or nothing, and none makes
    // the network layer complain (a reply aborted while its error ended it).
    void testEndsQuietly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("answered") << "answer" << QByteArray("+OK");
        QTest::newRow("not found") << "404" << QByteArray();
        QTest::newRow("refused") << "refused" << QByteArray();
        QTest::newRow("cut off") << "cut" << QByteArray();
        QTest::newRow("silent past the time-out") << "silent" << QByteArray();
    }

    void testEndsQuietly()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, expected);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        if (kind == "refused")
            server.close();
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&kind, socket] {
                if (!socket->readAll().contains("\r\n\r\n") || kind == "silent")
                    return;
                if (kind == "answer")
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n+OK");
                else if (kind == "404")
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                else
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n+OK");
                socket->disconnectFromHost();
            });
        });

        // The complaint depends on timing: a few calls each.
        const int calls = kind == "silent" ? 1 : 10;
        for (int call = 0; call < calls; ++call) {
            g_messages.clear();
            const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
            const QByteArray body = zvHttpCall(QString("http://127.0.0.1:%1/x").arg(port), QString(), false, 500);
            qInstallMessageHandler(previous);
            QCOMPARE(body, expected);
            QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
        }
    }
};

ZV_TEST(TstZvHttpCall)
#include "tst_zvhttpcall.moc"
