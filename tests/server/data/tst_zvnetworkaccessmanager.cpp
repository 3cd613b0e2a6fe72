#include "zvnetworkaccessmanager.h"
#include "zvtest.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

class TstZvNetworkAccessManager : public QObject
{
    Q_OBJECT
private slots:
    void testFixedHeadersReplaceCallers()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray received;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] {
                received += socket->readAll();
                if (!received.contains("\r\n\r\n") || !received.endsWith("body"))
                    return;
                socket->write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
                socket->disconnectFromHost();
            });
        });

        ZvNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/x").arg(server.serverPort())));
        request.setRawHeader("User-Agent", "caller");
        request.setRawHeader("Accept", "caller/*");
        request.setRawHeader("Range", "bytes=5-10");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = manager.post(request, QByteArray("body"));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        delete reply;

        const QByteArray head = received.toLower();
        QVERIFY(received.contains(
            "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1\r\n"));
        QVERIFY(received.contains("Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"));
        QVERIFY(received.contains("Accept-Language: zh-cn,zh;q=0.5\r\n"));
        QVERIFY(received.contains("Accept-Charset: utf-8;q=0.7,*;q=0.7\r\n"));
        QVERIFY(received.contains("Range: bytes=5-10\r\n"));
        QVERIFY(head.contains("content-type: application/x-www-form-urlencoded\r\n"));
        QVERIFY(!received.contains("caller"));
        QVERIFY(received.endsWith("\r\n\r\nbody"));
    }
};

ZV_TEST(TstZvNetworkAccessManager)
#include "tst_zvnetworkaccessmanager.moc"
