// JQ started as its users start it, from its program folder: one client per
// machine (a second start hands over its argument or raises the exam
// window), and a crash shows message 3 and starts a new client.
#include "zvclienttestenv.h"

#include "jqentry.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include "zvwindowlink.h"

#include <csignal>

namespace {

// Children of a process, from /proc.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile status("/proc/" + entry + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:") && line.mid(5).trimmed().toLongLong() == parent)
                found << pid;
        }
    }
    return found;
}

// The running processes of the built JQ program (supervisors and clients).
QList<qint64> jqProcesses()
{
    const QString program = QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).canonicalFilePath();
    QList<qint64> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && QFileInfo("/proc/" + entry + "/exe").canonicalFilePath() == program)
            found << pid;
    }
    return found;
}

bool clientListening()
{
    QLocalSocket socket;
    socket.connectToServer("norveljqapp");
    const bool up = socket.waitForConnected(500);
    socket.abort();
    return up;
}

} // namespace

class tst_JqProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QTemporaryDir sockets; // the channel names of these programs only
    QByteArray savedTmp;

    // supervised: started as the supervisor starts its client.
    void start(QProcess &jq, const QStringList &args = {}, bool supervised = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZV_APPDIR", folder.path());
        env.remove(jqSupervisedMark);
        if (supervised)
            env.insert(jqSupervisedMark, "1");
        jq.setProcessEnvironment(env);
        jq.setWorkingDirectory(folder.path());
        jq.start(ZvTest::built(ZV_JQ_PROGRAM), args);
        QVERIFY(jq.waitForStarted(10000));
    }

    static void stop(QProcess &jq)
    {
        if (jq.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(jq.processId()), SIGTERM);
        if (!jq.waitForFinished(30000)) {
            jq.kill();
            jq.waitForFinished(10000);
        }
    }

private slots:
    void cleanupTestCase() { qputenv("TMPDIR", savedTmp); }

    void initTestCase()
    {
        // Windows of other tests in this process hold the client's channel
        // in the shared socket folder; these programs get their own.
        ZvClientTest::programFolder();
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", sockets.path().toLocal8Bit());
        QVERIFY(ZvClientTest::copyClientFiles(folder.path()));
        QVERIFY(!clientListening());
    }

    // The second start writes its last argument to the running client and ends.
    void secondStartHandsOverItsArgument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("one argument") << QStringList{"abc"} << QByteArray("abc");
        QTest::newRow("last of two") << QStringList{"x", "abc"} << QByteArray("abc");
        QTest::newRow("no argument") << QStringList{} << QByteArray();
    }

    void secondStartHandsOverItsArgument()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, written);
        QLocalServer running; // stands in for the running client's channel
        QLocalServer::removeServer("norveljqapp");
        QVERIFY(running.listen("norveljqapp"));
        QProcess second;
        start(second, args);
        QVERIFY(running.waitForNewConnection(20000));
        QLocalSocket *socket = running.nextPendingConnection();
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        socket->waitForReadyRead(written.isEmpty() ? 200 : 5000);
        QCOMPARE(socket->readAll(), written);
        running.close();
    }

    // A client whose window shows a running exam is raised instead.
    void runningExamWindowIsRaised()
    {
        QWidget exam;
        exam.setWindowTitle(QString::fromUtf8("JQ(V2.29)正在考试"));
        ZvWindowLink link(&exam);
        QVERIFY(link.isListening());
        QSignalSpy raised(&link, &ZvWindowLink::raiseRequested);
        QProcess second;
        start(second);
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 10000);
        QVERIFY(!clientListening());
    }

    // A client never takes the channel from a live client: it hands over and ends.
    void liveClientKeepsTheChannel()
    {
        QLocalServer running; // the live client's channel
        QLocalServer::removeServer("norveljqapp");
        QVERIFY(running.listen("norveljqapp"));
        QByteArray written; // over all its connections
        QList<QLocalSocket *> sockets;
        connect(&running, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *socket = running.nextPendingConnection()) {
                sockets << socket;
                connect(socket, &QLocalSocket::readyRead, this, [&written, socket] { written += socket->readAll(); });
            }
        });
        QProcess client;
        start(client, {"abc"}, true);
        QTRY_COMPARE_WITH_TIMEOUT(written, QByteArray("abc"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 30000);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(running.isListening());
        const int before = sockets.size();
        QVERIFY(clientListening());
        QTRY_COMPARE_WITH_TIMEOUT(sockets.size(), before + 1, 5000); // still this channel
        running.close();
    }

    // A running client keeps running; a second real start hands over and ends.
    void oneClientPerMachine()
    {
        QProcess first;
        start(first);
        QTRY_VERIFY_WITH_TIMEOUT(clientListening(), 60000);
        QProcess second;
        start(second, {"abc"});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    }

    // A crash of the client: message 3, then a new client.
    void crashRestartsWithMessage3()
    {
        QProcess jq;
        jq.setProcessChannelMode(QProcess::SeparateChannels);
        start(jq);
        QTRY_VERIFY_WITH_TIMEOUT(clientListening(), 60000);
        const QList<qint64> children = childrenOf(jq.processId());
        QCOMPARE(children.size(), 1);
        const qint64 crashed = children.first();
        QVERIFY(::kill(pid_t(crashed), SIGSEGV) == 0);

        // The message waits for its OK; it is found by its title.
        const QString title = QString::fromUtf8(jqCrashMessageTitle);
        QTRY_VERIFY_WITH_TIMEOUT(ZvWindowLink::send(title, "ping"), 60000);
        QVERIFY(childrenOf(jq.processId()).isEmpty());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += jq.readAllStandardError()).contains("JQ检测到数据更新,请更新。"), 10000);
        // A second start while the message shows starts no client of its own.
        QProcess second;
        start(second, {"abc"});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(jqProcesses(), QList<qint64>{jq.processId()});
        QVERIFY(ZvWindowLink::send(title, "close"));

        QTRY_VERIFY_WITH_TIMEOUT(childrenOf(jq.processId()).size() == 1, 60000);
        QVERIFY(childrenOf(jq.processId()).first() != crashed);
        QTRY_VERIFY_WITH_TIMEOUT(clientListening(), 60000);
        QCOMPARE(jqProcesses().size(), 2); // the supervisor and one client
        stop(jq);
        QCOMPARE(jq.exitStatus(), QProcess::NormalExit);
        QCOMPARE(jq.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!clientListening(), 10000);
    }
};

ZV_TEST(tst_JqProgram)
#include "tst_jqprogram.moc"
