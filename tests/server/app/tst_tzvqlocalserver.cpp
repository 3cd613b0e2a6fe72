#include "zvtest.h"
#include "zvapptestenv.h"
#include "zvproxytest.h"

#include "mainwindow.h"
#include "tzvqlocalserver.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <memory>

#include <csignal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString channelPath()
{
    return QDir::tempPath() + "/" + QString::fromLatin1(zvSingleInstanceName);
}

// What a crashed instance leaves behind: a bound socket file nobody listens on.
bool makeStaleSocketFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof(addr.sun_path))
        return false;
    memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

// A copy of the program in a temp folder, so that its log folder stays there.
QString copyProgram(const QString &folder)
{
    const QString target = folder + "/ZVProxy";
    if (!QFile::copy(ZvTest::built(ZV_PROXY_PROGRAM), target))
        return QString();
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    return target;
}

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", QDir::tempPath());
    return env;
}

} // namespace

class tst_TZVQLocalServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup() { env.reset(); }

    void testConnectionShowsWindowMaximised_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("hidden, empty message") << "hidden" << "";
        QTest::newRow("hidden, argument") << "hidden" << "abc";
        QTest::newRow("minimised") << "minimised" << "x";
        QTest::newRow("normal") << "normal" << "x";
    }

    void testConnectionShowsWindowMaximised()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        MainWindow w;
        if (state == "minimised")
            w.showMinimized();
        else if (state == "normal")
            w.showNormal();
        QVERIFY(w.localserver->islistening());

        QLocalSocket socket;
        socket.connectToServer(QString::fromLatin1(zvSingleInstanceName));
        QVERIFY(socket.waitForConnected(2000));
        socket.write(message.toUtf8());
        socket.flush();
        socket.disconnectFromServer();
        QTRY_VERIFY(w.isVisible() && w.isMaximized());
        QVERIFY(!w.isMinimized());
    }

    void testStaleSocketFileDoesNotBlockListening()
    {
        QVERIFY(makeStaleSocketFile(channelPath()));
        TZVQLocalServer server;
        QVERIFY(server.islistening());
        QSignalSpy shown(&server, &TZVQLocalServer::showmainwindow);
        QLocalSocket socket;
        socket.connectToServer(QString::fromLatin1(zvSingleInstanceName));
        QVERIFY(socket.waitForConnected(2000));
        socket.disconnectFromServer();
        QTRY_COMPARE(shown.count(), 1);
    }

    void testSecondStartSendsLastArgument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no argument") << QStringList() << "";
        QTest::newRow("one argument") << QStringList({"show"}) << "show";
        QTest::newRow("several, last one") << QStringList({"a", "b", "最后 一个"}) << "最后 一个";
    }

    void testSecondStartSendsLastArgument()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, sent);
        // The test plays the running instance, which answers at once.
        QLocalServer running;
        QVERIFY(running.listen(QString::fromLatin1(zvSingleInstanceName)));
        const QString program = copyProgram(env->programDir.path());
        QVERIFY(!program.isEmpty());

        QProcess second;
        second.setProcessEnvironment(programEnvironment());
        second.start(program, args);
        QVERIFY(second.waitForStarted(10000));
        QVERIFY(running.waitForNewConnection(10000));
        std::unique_ptr<QLocalSocket> peer(running.nextPendingConnection());
        peer->write(zvSingleInstanceAnswer);
        peer->flush();
        QByteArray received;
        while (peer->state() == QLocalSocket::ConnectedState && peer->waitForReadyRead(10000))
            received += peer->readAll();
        received += peer->readAll();
        QCOMPARE(QString::fromUtf8(received), sent);

        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The shared services started before the probe (they make log/).
        QVERIFY(QDir(env->programDir.path() + "/log").exists());
    }

    // The channel of an instance being killed accepts and drops the
    // connection without an answer: the start goes on and serves the room
    // (it does not end silently with exit code 0).
    void testChannelThatDoesNotAnswerDoesNotEndTheStart()
    {
        QVERIFY(env->prepareServerFolder(true));
        QLocalServer dying;
        QVERIFY(dying.listen(QString::fromLatin1(zvSingleInstanceName)));
        const QString program = copyProgram(env->programDir.path());
        QVERIFY(!program.isEmpty());
        QProcessEnvironment environment = programEnvironment();
        environment.insert("ZV_ROOM_CONFIRM", "1");
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(program, QStringList());
        QVERIFY(second.waitForStarted(10000));
        QVERIFY(dying.waitForNewConnection(10000));
        delete dying.nextPendingConnection();
        dying.close();
        QTRY_COMPARE_WITH_TIMEOUT(ZvTest::httpGet(env->httpPort, "/networkcheck.ashx", 2000), QByteArray("OK+"), 20000);
        QCOMPARE(second.state(), QProcess::Running);
        // It holds the channel now and answers a later start.
        QLocalSocket probe;
        probe.connectToServer(QString::fromLatin1(zvSingleInstanceName));
        QVERIFY(probe.waitForConnected(5000));
        QVERIFY(probe.waitForReadyRead(10000));
        QCOMPARE(probe.readAll(), QByteArray(zvSingleInstanceAnswer));
        QVERIFY(ZvTest::stopProxy(second));
        QCOMPARE(second.exitCode(), 0);
    }

    // A start at once after a kill -9 of the running server starts and serves.
    void testStartRightAfterAKillServes()
    {
        QVERIFY(env->prepareServerFolder(true));
        const QString program = copyProgram(env->programDir.path());
        QVERIFY(!program.isEmpty());
        QProcessEnvironment environment = programEnvironment();
        environment.insert("ZV_ROOM_CONFIRM", "1");
        for (int round = 0; round < 3; ++round) {
            QProcess first;
            first.setProcessEnvironment(environment);
            first.start(program, QStringList());
            QVERIFY(first.waitForStarted(10000));
            QTRY_COMPARE_WITH_TIMEOUT(ZvTest::httpGet(env->httpPort, "/networkcheck.ashx", 2000), QByteArray("OK+"),
                                      20000);
            QProcess second;
            second.setProcessEnvironment(environment);
            QVERIFY(::kill(pid_t(first.processId()), SIGKILL) == 0);
            second.start(program, QStringList());
            QVERIFY(second.waitForStarted(10000));
            QVERIFY(first.waitForFinished(10000));
            QTRY_COMPARE_WITH_TIMEOUT(ZvTest::httpGet(env->httpPort, "/networkcheck.ashx", 2000), QByteArray("OK+"),
                                      20000);
            QCOMPARE(second.state(), QProcess::Running);
            QVERIFY(ZvTest::stopProxy(second));
        }
    }

    void testSecondStartEndsWhileFirstRuns()
    {
        // The first instance finds the file of a crashed run.
        QVERIFY(makeStaleSocketFile(channelPath()));
        const QString program = copyProgram(env->programDir.path());
        QVERIFY(!program.isEmpty());

        QProcess first;
        first.setProcessEnvironment(programEnvironment());
        first.start(program, QStringList());
        QVERIFY(first.waitForStarted(10000));
        // Wait until the first instance answers on the channel.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                QLocalSocket probe;
                probe.connectToServer(QString::fromLatin1(zvSingleInstanceName));
                return probe.waitForConnected(200);
            }(),
            15000);

        QProcess second;
        second.setProcessEnvironment(programEnvironment());
        second.start(program, QStringList({"x", "last"}));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished(10000));
    }
};

ZV_TEST(tst_TZVQLocalServer)
#include "tst_tzvqlocalserver.moc"
