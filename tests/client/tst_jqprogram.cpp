// JQ started as its users start it, from its program folder: one client per
// machine (a second start hands over its argument or raises the exam
// window), and a crash shows message 3 and starts a new client.
#include "zvclienttestenv.h"
#include "zvdemoroomserver.h"
#include "zvholdingrelay.h"
#include "zvjqkeyboard.h"
#include "zvjqoutside.h"
#include "zvproxytest.h"
#include "zvxdisplay.h"

#include "jqentry.h"

#include <QDomDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>

#include "zvwindowlink.h"

#include <csignal>
#include <memory>

namespace {

using ZvClientTest::childrenOf;
using ZvClientTest::copyJqFolder;
using ZvClientTest::messageWindow;
using ZvClientTest::processesOf;
using ZvClientTest::startDisplayAndRoom;
using ZvClientTest::stepsToQuestion;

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

    // A crash of the client during the simulated-browser question, as a
    // school meets it: JQ from its folder with zvie beside it, on its own
    // display, the candidate working from the keyboard and mouse. The
    // homepage set in zvie is not handed in when the client crashes; zvie
    // ends with the client (before message 3), the new client's reopening
    // of the question starts zvie on the unfinished work. A JQ ended
    // whole (supervisor too) leaves zvie running: the next client ends it.
    void crashDuringAQuestionKeepsTheWork()
    {
        ZvClientTest::XDisplay display;
        const QSize screen(1280, 1024);
        ZvClientTest::DemoRoomServer room;
        const QString failure = startDisplayAndRoom(display, screen, room);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The demo room's layout: the client's folder and zvie's beside it.
        QTemporaryDir layout;
        QTemporaryDir drives;
        const QString jqFolder = layout.path() + "/jq";
        QVERIFY(copyJqFolder(jqFolder, room.url()));
        QCOMPARE(QProcess::execute("cp", {"-a", QFileInfo(ZvTest::built(ZV_ZVIE_PROGRAM)).absolutePath(), layout.path() + "/zvie"}), 0);
        const QString zvie = layout.path() + "/zvie/zvie";
        // The browser question, once the exam has started: one focus step
        // per question after it and one for the hand-in button (the paper
        // ends with one element per question that takes the keys).
        const QString answer = drives.path() + "/x/doc/answer.xml";
        const QString homepage = "homepage=\"http://www.zvportal.com/\"";
        const auto openBrowserQuestion = [&] {
            if (!ZvClientTest::startExamFromTheKeyboard(display, screen, room.candidateCode, room.candidatePassword))
                return false;
            const int steps = stepsToQuestion(room, 15).first;
            return steps > 0 && ZvClientTest::pressBeforeHandIn(display, screen, steps)
                   && !display.window(QString::fromUtf8("诺维JQ")).isEmpty();
        };
        const auto jqStopped = [](QProcess *jq) { ZvClientTest::stopJq(*jq); };

        QProcess jq;
        QVERIFY(ZvClientTest::startJqOfFolder(jq, jqFolder, sockets.path(), drives.path(), display.name));
        std::unique_ptr<QProcess, decltype(jqStopped)> ender(&jq, jqStopped);
        QVERIFY2(openBrowserQuestion(), "the browser question did not open");
        const QList<qint64> first = processesOf(zvie);
        QCOMPARE(first.size(), 1);
        QVERIFY(ZvClientTest::setZvieHomepage(display, "http://www.zvportal.com/"));
        QTRY_VERIFY_WITH_TIMEOUT(ZvCommon::getStrFromFile(answer).contains(homepage), 30000);

        // The crash: zvie is gone while message 3 shows.
        const QList<qint64> clients = childrenOf(jq.processId());
        QCOMPARE(clients.size(), 1);
        QVERIFY(::kill(pid_t(clients.first()), SIGSEGV) == 0);
        const QString title = QString::fromUtf8(jqCrashMessageTitle);
        QVERIFY(!display.window(QRegularExpression::escape(title)).isEmpty());
        QCOMPARE(processesOf(zvie), QList<qint64>());
        QVERIFY(ZvWindowLink::send(title, "close"));

        // The new client: the question reopened holds the homepage.
        QTRY_VERIFY_WITH_TIMEOUT(clientListening(), 60000);
        QVERIFY2(openBrowserQuestion(), "the browser question did not open again");
        const QList<qint64> second = processesOf(zvie);
        QCOMPARE(second.size(), 1);
        QVERIFY(second != first);
        QVERIFY(ZvCommon::getStrFromFile(answer).contains(homepage));

        // JQ ended whole: zvie stays; the next client ends it.
        ::kill(pid_t(childrenOf(jq.processId()).value(0)), SIGKILL);
        ::kill(pid_t(jq.processId()), SIGKILL);
        QVERIFY(jq.waitForFinished(30000));
        QTest::qWait(500);
        QCOMPARE(processesOf(zvie), second);
        QProcess next;
        QVERIFY(ZvClientTest::startJqOfFolder(next, jqFolder, sockets.path(), drives.path(), display.name));
        std::unique_ptr<QProcess, decltype(jqStopped)> nextEnder(&next, jqStopped);
        QTRY_COMPARE_WITH_TIMEOUT(processesOf(zvie), QList<qint64>(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(clientListening(), 60000);
        QVERIFY(ZvCommon::getStrFromFile(answer).contains(homepage));
    }

    // The candidate types the typing answer and presses 交卷 at once: the
    // page asks in JQ's window whether to hand in while the answer is still
    // being saved; the save's reply comes while the candidate reads the
    // question (the network held it till then); 确定. JQ from its folder on
    // its own display, the room server from its folder, a relay between
    // them as the room's network. The same client ends on the score page
    // with the score proxy.db holds, the typing answer scored.
    void handInConfirmedWhileASaveEnds()
    {
        ZvClientTest::XDisplay display;
        const QSize screen(1280, 1024);
        ZvClientTest::DemoRoomServer room;
        const QString failure = startDisplayAndRoom(display, screen, room);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        ZvClientTest::HoldingRelay relay;
        const quint16 relayPort = relay.start(room.httpPort);
        QVERIFY(relayPort);
        QTemporaryDir layout;
        QTemporaryDir drives;
        const QString jqFolder = layout.path() + "/jq";
        QVERIFY(copyJqFolder(jqFolder, QString("http://127.0.0.1:%1/").arg(relayPort)));

        const auto jqStopped = [](QProcess *jq) { ZvClientTest::stopJq(*jq); };
        QProcess jq;
        QVERIFY(ZvClientTest::startJqOfFolder(jq, jqFolder, sockets.path(), drives.path(), display.name));
        std::unique_ptr<QProcess, decltype(jqStopped)> ender(&jq, jqStopped);
        QVERIFY(ZvClientTest::startExamFromTheKeyboard(display, screen, room.candidateCode, room.candidatePassword));
        const QList<qint64> clients = childrenOf(jq.processId());
        QCOMPARE(clients.size(), 1);

        // The typing question's text, once its page has it.
        const QPair<int, QString> typing = stepsToQuestion(room, 25);
        QVERIFY(typing.first > 0);
        const auto exchanged = [&relay](const QByteArray &part) {
            for (const auto &exchange : relay.exchanges()) {
                if (exchange.first.contains(part))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(exchanged("action=aammaterialxml&questionguid=" + QUrl::toPercentEncoding(typing.second)),
                                 30000);
        const QString material = commonInstance->synchronizationget(
            room.url("student/getdata.ashx?usercode=" + room.candidateCode + "&userpasswd=" + room.candidatePassword
                     + "&action=aammaterialxml&questionguid=" + typing.second),
            10000);
        QVERIFY(material.startsWith("OK+"));
        QDomDocument rules;
        QVERIFY(rules.setContent(QByteArray::fromBase64(material.mid(3).toLatin1())));
        const QString sample = rules.elementsByTagName("parameter").at(0).toElement().text();
        QVERIFY(!sample.isEmpty());

        // Typed; its save waits at the network.
        relay.holdNextSave();
        QVERIFY(ZvClientTest::focusBeforeHandIn(display, screen, typing.first));
        QVERIFY(display.type(sample, 60));
        QTRY_VERIFY_WITH_TIMEOUT(relay.heldBytes() > 0, 30000);

        // 交卷 at once: leaving the box saves again (after the held save).
        const QString question = QString::fromUtf8("还有答案正在保存，确定要交卷吗？");
        const ZvClientTest::MessageButtons buttons = ZvClientTest::messageButtonsOf(question);
        QVERIFY(buttons.size.isValid());
        QVERIFY(ZvClientTest::pressBeforeHandIn(display, screen, 1));
        QString asking;
        QTRY_VERIFY_WITH_TIMEOUT(!(asking = messageWindow(display, buttons.size)).isEmpty(), 30000);
        const QPoint confirm = ZvClientTest::buttonIn(buttons.ok, buttons.size, display.size(asking));

        // The save's reply ends while the question is open; the candidate reads, then 确定.
        relay.release();
        QTest::qWait(3000);
        QVERIFY2(childrenOf(jq.processId()) == clients, "JQ's client ended while its question was open");
        QVERIFY(display.click(asking, confirm));
        QTRY_VERIFY_WITH_TIMEOUT(display.size(asking).isEmpty() || messageWindow(display, buttons.size) != asking, 30000);

        // The score page, with the score the room holds.
        QByteArray shown;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                for (const auto &exchange : relay.exchanges()) {
                    if (exchange.first.contains("/student/GetScore.ashx") && exchange.second.startsWith("+OKSCORE"))
                        shown = exchange.second.mid(8);
                }
                return !shown.isEmpty() || childrenOf(jq.processId()) != clients;
            }(),
            "the score page did not ask for its score", 60000);
        QVERIFY2(childrenOf(jq.processId()) == clients, "JQ's client ended after the candidate's 确定");
        QVERIFY(exchanged("GET /student/score.html?"));
        const QString stored = ZvTest::onlookerQuery(
            "select Examination_Student_dbstate, Examination_Student_score from Examination_Student where "
            "Examination_Student_code='" + room.candidateCode + "'",
            room.dir.path() + "/proxy.db");
        QCOMPARE(stored, "2," + QString::fromUtf8(shown));
        QVERIFY2(shown.toDouble() > 0, shown.constData()); // the typing answer counted
        QVERIFY(display.xdo({"search", "--onlyvisible", "--name", QRegularExpression::escape(QString::fromUtf8(jqCrashMessageTitle))})
                    .isEmpty());
    }
};

ZV_TEST(tst_JqProgram)
#include "tst_jqprogram.moc"
