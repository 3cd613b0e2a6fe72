// The node probe thread: the first candidate whose answer to ConnectTest
// holds the node marker wins, in list order; later ones are not asked.
#include "tzvstupaper.h"
#include "zvtest.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

namespace {

// An HTTP peer on the loopback that answers every request with one body
// and counts the requests.
class Responder : public QObject
{
public:
    explicit Responder(const QByteArray &body)
        : body(body)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    request.clear();
                    ++hits;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                                  + QByteArray::number(this->body.size()) + "\r\nConnection: close\r\n\r\n" + this->body);
                    // The reader closes: a peer closing first can be taken for
                    // one gone before it answered, and the request sent again.
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    QByteArray body;
    QByteArray request;
    int hits = 0;
};

} // namespace

class TestStupaper : public QObject
{
    Q_OBJECT

    std::unique_ptr<Responder> plain, marker, lower;
    QString closed;

    QString address(const QString &name)
    {
        if (name == "plain")
            return plain->url();
        if (name == "marker")
            return marker->url();
        if (name == "marker/")
            return marker->url() + "/";
        if (name == "lower")
            return lower->url();
        return closed;
    }

private slots:
    void init()
    {
        plain.reset(new Responder("+OK"));
        marker.reset(new Responder("+OKVIREROVE"));
        lower.reset(new Responder("+OKvirerove"));
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }

    void testFirstNodeWithTheMarker_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("markerHits");
        QTest::newRow("no candidates") << QStringList{} << "" << 0;
        QTest::newRow("the second answers") << QStringList{"plain", "marker", "lower"} << "marker/" << 1;
        QTest::newRow("unreachable first") << QStringList{"closed", "marker"} << "marker/" << 1;
        QTest::newRow("slash kept") << QStringList{"marker/"} << "marker/" << 1;
        QTest::newRow("lower-case marker") << QStringList{"lower", "plain"} << "" << 0;
    }

    void testFirstNodeWithTheMarker()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, expected);
        QFETCH(int, markerHits);
        TZvStupaper probe;
        probe.mode = "getagenturl";
        for (const QString &name : candidates)
            probe.urllist << address(name);
        QSignalSpy ended(&probe, &TZvStupaper::quitloop);
        probe.start();
        QVERIFY(ended.wait(60000));
        QVERIFY(probe.wait(10000));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(probe.result, expected.isEmpty() ? QString() : address(expected));
        QCOMPARE(marker->hits, markerHits);
        // Every candidate before the chosen one was asked, none after it.
        const int chosen = candidates.indexOf(QRegularExpression("marker/?"));
        const int last = chosen < 0 ? candidates.size() - 1 : chosen;
        QCOMPARE(plain->hits, candidates.mid(0, last + 1).count("plain"));
        QCOMPARE(lower->hits, candidates.mid(0, last + 1).count("lower"));
    }

    void testOtherJobDoesNothing()
    {
        TZvStupaper probe;
        probe.urllist << marker->url();
        QSignalSpy ended(&probe, &TZvStupaper::quitloop);
        probe.start();
        QVERIFY(probe.wait(10000));
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 0);
        QCOMPARE(marker->hits, 0);
        QCOMPARE(probe.result, QString());
    }
};

ZV_TEST(TestStupaper)
#include "tst_stupaper.moc"
