// The workers no part of the server starts: the push replication to a
// backup server (a peer on 127.0.0.1 that answers as the Part fixes), the
// central-service address prober (against the central stand-in) and the two
// idle threads.
#include "tzvdbbackthread.h"
#include "tzvdownmsgthread.h"
#include "tzvproxyconagent.h"
#include "tzvsqlitectrol.h"
#include "zvcentralprocess.h"
#include "zvcommon.h"
#include "zvsyncfolder.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

namespace {

// An HTTP peer answering each request by path; it keeps what it was sent.
class Peer : public QTcpServer
{
public:
    std::function<QByteArray(const QByteArray &path, const QByteArray &body)> reply;
    QList<QPair<QByteArray, QByteArray>> received; // path, body

    Peer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return QString("http://127.0.0.1:%1").arg(serverPort()); }

    QList<QByteArray> bodiesTo(const QByteArray &path) const
    {
        QList<QByteArray> bodies;
        for (const auto &entry : received) {
            if (entry.first == path)
                bodies << entry.second;
        }
        return bodies;
    }

private:
    QHash<QTcpSocket *, QByteArray> buffers;

    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        int length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        const QByteArray body = buffer.mid(end + 4, length);
        buffers.remove(socket);
        received << qMakePair(path, body);
        const QByteArray answer = reply ? reply(path, body) : QByteArray();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size())
                      + "\r\nConnection: close\r\n\r\n" + answer);
        socket->disconnectFromHost();
    }
};

// The debug lines of the threads under test.
QMutex debugMutex;
QStringList debugLines;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg) {
        QMutexLocker locker(&debugMutex);
        debugLines << text;
        return;
    }
    previousHandler(type, context, text);
}

QStringList takeDebugLines()
{
    QMutexLocker locker(&debugMutex);
    const QStringList lines = debugLines;
    debugLines.clear();
    return lines;
}

bool writeQueue(int rows)
{
    if (!ZvCommon::WriteStrFromFile(appdir + "processdata.db", QByteArray()))
        return false;
    QByteArray sql = "create table Processlist(Id integer primary key, dataname text, sqlstr text, ftype text);";
    for (int i = 1; i <= rows; ++i)
        sql += "insert into Processlist values(" + QByteArray::number(i) + ",'d" + QByteArray::number(i)
               + "','update t set n=" + QByteArray::number(i) + "','0');";
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = "processdata.db";
    return sqlite.exectran(sql);
}

// Waits for thread to end while this thread serves the peers.
bool ended(QThread &thread)
{
    QElapsedTimer timer;
    timer.start();
    while (!thread.isFinished() && timer.elapsed() < 60000)
        QTest::qWait(10);
    // What the thread reported before it ended.
    QCoreApplication::processEvents();
    return thread.isFinished();
}

QString queueIds()
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = "processdata.db";
    return sqlite.readquery("select Id from Processlist order by Id", ",", ",");
}

} // namespace

class TestPushReplication : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvSyncFolder> folder;
    std::unique_ptr<Peer> peer;
    QStringList shown;

    // Runs one cycle of thread on its own thread while this one serves the peer.
    bool runCycle(TZVDbBackThread &thread)
    {
        thread.start();
        return ended(thread);
    }

    void watch(TZVDbBackThread &thread)
    {
        connect(&thread, &TZVDbBackThread::showmsg, this, [this](const QString &text) { shown << text; });
    }

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(collect); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void init()
    {
        folder.reset(new ZvSyncFolder);
        peer.reset(new Peer);
        shown.clear();
        takeDebugLines();
        isbackserver = false;
    }

    void cleanup()
    {
        isbackserver = false;
        peer.reset();
        folder.reset();
    }

    void testNothingOnAStandbyOrWithoutAddress_data()
    {
        QTest::addColumn<bool>("standby");
        QTest::addColumn<bool>("address");
        QTest::newRow("standby") << true << true;
        QTest::newRow("no address") << false << false;
    }

    void testNothingOnAStandbyOrWithoutAddress()
    {
        QFETCH(bool, standby);
        QFETCH(bool, address);
        QVERIFY(writeQueue(3));
        isbackserver = standby;
        TZVDbBackThread thread;
        watch(thread);
        if (address)
            thread.backserverurl = peer->url();
        QVERIFY(runCycle(thread));
        QCOMPARE(peer->received.size(), 0);
        QCOMPARE(shown, QStringList());
        QCOMPARE(thread.lastid, -1);
    }

    void testNoBackupServerNoSending()
    {
        QVERIFY(writeQueue(3));
        peer->reply = [](const QByteArray &, const QByteArray &) { return QByteArray("-ERR"); };
        TZVDbBackThread thread;
        watch(thread);
        thread.backserverurl = peer->url();
        QVERIFY(runCycle(thread));
        QCOMPARE(peer->received.size(), 1);
        QCOMPARE(peer->received.first().first, QByteArray("/backserver/connect.ashx"));
        QCOMPARE(shown, QStringList("备份连接失败"));
        QCOMPARE(queueIds(), QString("1,2,3"));
    }

    void testEmptyQueueEndsQuietly()
    {
        QVERIFY(writeQueue(0));
        peer->reply = [](const QByteArray &, const QByteArray &) { return QByteArray("x+OKconnect"); };
        TZVDbBackThread thread;
        watch(thread);
        thread.backserverurl = peer->url();
        QVERIFY(runCycle(thread));
        QCOMPARE(shown, QStringList("备份连接成功"));
        QVERIFY(!takeDebugLines().contains("退出线程"));
    }

    // Batches of at most 10; each acknowledged row goes; a picture travels
    // as Base64, one outside its folder as nothing.
    void testAcknowledgedRowsGoInBatches()
    {
        QVERIFY(writeQueue(23));
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/pic"));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "zvproxydata/pic/p.jpg", QByteArray("JPEG\0data", 9)));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "client.xml", QByteArray("<passwd>secret</passwd>")));
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "processdata.db";
        QVERIFY(sqlite.exectran("update Processlist set ftype='1', sqlstr='/p.jpg' where Id=2;"
                                "update Processlist set ftype='1', sqlstr='/../../client.xml' where Id=3;"));
        peer->reply = [](const QByteArray &path, const QByteArray &) {
            return QByteArray(path.contains("connect") ? "+OKconnect" : "+OKBACK");
        };
        TZVDbBackThread thread;
        watch(thread);
        thread.backserverurl = peer->url();
        QVERIFY(runCycle(thread));
        QCOMPARE(queueIds(), QString());
        const QList<QByteArray> sent = peer->bodiesTo("/backserver/backdb.ashx");
        QCOMPARE(sent.size(), 23);
        QCOMPARE(sent.at(0), QByteArray("ftype=0&picname=&filename=d1&content=update t set n=1"));
        QCOMPARE(sent.at(1), "ftype=1&picname=/p.jpg&filename=d2&content=" + QByteArray("JPEG\0data", 9).toBase64());
        QCOMPARE(sent.at(2), QByteArray("ftype=1&picname=/../../client.xml&filename=d3&content="));
        QCOMPARE(sent.at(22), QByteArray("ftype=0&picname=&filename=d23&content=update t set n=23"));
        const QStringList lines = takeDebugLines();
        QCOMPARE(lines.filter("数量:"), QStringList({"数量:10", "数量:10", "数量:3"}));
        QVERIFY(!lines.contains("退出线程"));
        QCOMPARE(shown.first(), QString("备份连接成功"));
        QCOMPARE(shown.count("备份出错"), 0);
    }

    // Never acknowledged: the cycle ends after the batch in which the 11th
    // failure fell; the rows stay; a later cycle starts where it stopped.
    void testNeverAcknowledgedEndsAfterElevenFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("errors"); // "备份出错" reports
        QTest::newRow("another answer") << QByteArray("no") << 12;
        QTest::newRow("acknowledgement with more around it") << QByteArray(" +OKBACK") << 12;
        QTest::newRow("empty answer") << QByteArray() << 0;
    }

    void testNeverAcknowledgedEndsAfterElevenFailures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, errors);
        QVERIFY(writeQueue(11));
        peer->reply = [answer](const QByteArray &path, const QByteArray &) {
            return path.contains("connect") ? QByteArray("+OKconnect") : answer;
        };
        TZVDbBackThread thread;
        watch(thread);
        thread.backserverurl = peer->url();
        QVERIFY(runCycle(thread));
        // Rows 1 to 10, then from the last one: 10 and 11.
        QList<QByteArray> sent = peer->bodiesTo("/backserver/backdb.ashx");
        QCOMPARE(sent.size(), 12);
        QVERIFY(sent.at(10).contains("filename=d10&"));
        QCOMPARE(queueIds(), QString("1,2,3,4,5,6,7,8,9,10,11"));
        QVERIFY(takeDebugLines().contains("退出线程"));
        QCOMPARE(shown.count("备份出错"), errors);
        QCOMPARE(thread.lastid, 11);

        // The next cycle of the same object starts at the last row sent.
        peer->received.clear();
        peer->reply = [](const QByteArray &path, const QByteArray &) {
            return QByteArray(path.contains("connect") ? "+OKconnect" : "+OKBACK");
        };
        QVERIFY(runCycle(thread));
        sent = peer->bodiesTo("/backserver/backdb.ashx");
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().contains("filename=d11&"));
        QCOMPARE(queueIds(), QString("1,2,3,4,5,6,7,8,9,10"));
    }

    void testPostBackdata()
    {
        peer->reply = [](const QByteArray &, const QByteArray &body) { return "got:" + body + QByteArray("\0tail", 5); };
        TZVDbBackThread thread;
        // Sent as Latin-1, read as UTF-8 up to the zero byte.
        QCOMPARE(thread.PostBackdata(peer->url() + "/x", "a=1&b=é", 1, 5000),
                 QString::fromUtf8(QByteArray("got:a=1&b=\xe9")));
        QCOMPARE(peer->received.last().second, QByteArray("a=1&b=\xe9"));
        QCOMPARE(thread.PostBackdata("http://127.0.0.1:1/x", "", 1, 5000), QString());
    }
};

class TestProxyConAgent : public QObject
{
    Q_OBJECT

    // Runs the probe on its own thread; the addresses announced.
    QStringList probe(const QString &urllist)
    {
        TZVProxyConAgent agent;
        agent.urllist = urllist;
        QStringList announced;
        connect(&agent, &TZVProxyConAgent::UpdateServerUrl, this, [&](const QString &url) { announced << url; });
        agent.start();
        if (!ended(agent))
            announced << "did not end";
        QCoreApplication::processEvents();
        return announced;
    }

private slots:
    void testFirstServiceIsAnnounced()
    {
        ZvCentralProcess central;
        QVERIFY(central.start());
        Peer other;
        other.reply = [](const QByteArray &, const QByteArray &) { return QByteArray("zvexamcentral at the start"); };
        const QString first = central.url("appcode/Probe");
        const QString second = central.url("AppCode/Probe?again");
        QCOMPARE(probe("http://127.0.0.1:1/appcode/Probe|" + other.url() + "/appcode/Probe|" + central.url("zvtest/echo")
                       + "|" + first + "|" + second),
                 QStringList(first));
        QCOMPARE(other.received.size(), 1);
        QCOMPARE(other.received.first().first, QByteArray("/appcode/Probe"));
    }

    void testNoServiceNoAnnouncement_data()
    {
        QTest::addColumn<QString>("urllist");
        QTest::newRow("empty list") << QString();
        QTest::newRow("unreachable") << QString("http://127.0.0.1:1/a|http://127.0.0.1:1/b");
    }

    void testNoServiceNoAnnouncement()
    {
        QFETCH(QString, urllist);
        QCOMPARE(probe(urllist), QStringList());
    }
};

class TestIdleWorkers : public QObject
{
    Q_OBJECT

private slots:
    void testMessageThreadEndsAtOnce()
    {
        TZVDownmsgThread thread;
        QCOMPARE(thread.runstate, QString());
        QSignalSpy shown(&thread, &TZVDownmsgThread::showmsg);
        thread.start();
        QVERIFY(ended(thread));
        QCOMPARE(shown.size(), 0);
    }

    void testStateThread()
    {
        TZVUploadStuState thread;
        QCOMPARE(thread.state, QString("STOP"));
        thread.start();
        QVERIFY(thread.wait(10000));
    }
};

ZV_TEST(TestPushReplication)
ZV_TEST(TestProxyConAgent)
ZV_TEST(TestIdleWorkers)
#include "tst_pushreplication.moc"
