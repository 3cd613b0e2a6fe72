// Notices over JQ's windows, met as a school meets them: JQ from its laid-out
// folder on its own display, driven with keys and clicks from outside, the
// room server from its folder (a relay between them as the room's network),
// the teacher's requests over HTTP as the teacher page sends them. A notice
// (the clock's 10- and 2-minute notices, the teacher's cheating mark) that
// comes while a window of JQ waits for the candidate shows beside it, on
// the screen, and goes; the window is still there to answer or went
// unconfirmed, never a hand-in without 确定; its 取消 and 确定 take the
// candidate's click while the notice shows (notices in a row too); JQ takes
// the candidate's clicks afterwards (an answer chosen is saved), and the
// candidate's own 确定 reaches the score page.
#include "zvclienttestenv.h"
#include "zvdemoroomserver.h"
#include "zvholdingrelay.h"
#include "zvjqkeyboard.h"
#include "zvjqoutside.h"
#include "zvproxytest.h"
#include "zvxdisplay.h"

#include "studentdialog.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <memory>

using ZvClientTest::DemoRoomServer;
using ZvClientTest::MessageButtons;
using ZvClientTest::XDisplay;

namespace {

const QSize kScreen(1280, 1024);
const int kSingleChoice = 1;
const int kNetworkSettings = 26;
const char kHandInQuestion[] = "交卷后不能再作答，确定要交卷吗？";

// Whether a connection to the port given is up (only JQ's client link
// connects to the room's link port).
bool linkConnected(quint16 port)
{
    const QByteArray wanted = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // sl, local address, remote address, state (01: established)
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields.at(2).endsWith(wanted) && fields.at(3) == "01")
                return true;
        }
    }
    return false;
}

// The teacher page's request: the form as it posts it; the reply's message.
QString teacherPost(const DemoRoomServer &room, const QString &endpoint, const QByteArray &form)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(room.url("teacher/" + endpoint)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> reply(manager.post(request, "usercode=100001&userpasswd=demo301&" + form));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
        return QStringLiteral("no reply");
    return QJsonDocument::fromJson(reply->readAll()).object().value("data").toObject().value("msg").toString();
}

// The teacher marks the candidate for cheating (pushed to JQ as status 105).
QString markCheating(const DemoRoomServer &room)
{
    return teacherPost(room, "changestustate.ashx", "ftype=3&stucodeid=" + room.candidateCode.toUtf8());
}

bool shown(const XDisplay &display, const QString &window)
{
    return ZvClientTest::messageWindows(display).contains(window);
}

// The teacher marking the candidate again and again, every 0.4 s, from a
// thread of its own: the test's calls of the X tools hold its own loop.
class MarksInARow : public QThread
{
public:
    explicit MarksInARow(const DemoRoomServer &room)
        : room(room)
    {
    }
    ~MarksInARow() override { stop(); }

    void begin()
    {
        going = true;
        start();
    }

    // Once the mark under way has its reply.
    void stop()
    {
        going = false;
        wait();
    }

    // Marks the room took.
    int taken() const { return marked; }

protected:
    void run() override
    {
        QElapsedTimer clock;
        clock.start();
        for (qint64 next = 0; going; next = qMax(next + 400, clock.elapsed())) {
            if (next > clock.elapsed())
                msleep(quint64(next - clock.elapsed()));
            if (going && markCheating(room) == QString::fromUtf8("操作成功"))
                ++marked;
        }
    }

private:
    const DemoRoomServer &room;
    std::atomic<bool> going{false};
    std::atomic<int> marked{0};
};

// Whether a window asks a question of the size given: JQ's message window
// shows notices and questions in turn, a question modal (the window
// system's modal state; a notice shown in the window after a question
// keeps that state, so a window is taken for a question only when it came
// from hidden).
bool isQuestion(const XDisplay &display, const QString &window, const QSize &question)
{
    const QSize size = display.size(window);
    return shown(display, window) && display.states(window).contains("_NET_WM_STATE_MODAL")
           && qAbs(size.width() - question.width()) + qAbs(size.height() - question.height()) < 100;
}

// The shown message window asking the question of the size given, or empty.
QString questionWindow(const XDisplay &display, const QSize &question)
{
    for (const QString &window : ZvClientTest::messageWindows(display)) {
        if (isQuestion(display, window, question))
            return window;
    }
    return QString();
}

// The shown message windows but the one given.
QStringList othersThan(const XDisplay &display, const QString &window)
{
    QStringList found = ZvClientTest::messageWindows(display);
    found.removeAll(window);
    return found;
}

// A notice shown beside a window (where each was) is on the screen and
// clear of it.
void besideAndOnScreen(const QRect &noticeAt, const QRect &windowAt)
{
    QVERIFY2(QRect(QPoint(0, 0), kScreen).contains(noticeAt), "the notice leaves the screen");
    QVERIFY2(!noticeAt.intersects(windowAt), "the notice covers the window that waits");
}

// Where the student panel has a button of its bottom bar, from its left and
// its bottom edge (the bar closes the panel at a fixed height): the panel
// built here as JQ builds it for an operation question.
QPoint panelButtonOf(const char *name)
{
    const TZVParentDialog::Variant before = TZVParentDialog::variant();
    TZVParentDialog::setVariant(TZVParentDialog::Variant::Client);
    QPoint found(-1, -1);
    {
        ZvStudentDialog panel;
        panel.inidata(QStringLiteral("题干"), QString());
        if (auto *button = panel.findChild<QPushButton *>(QString::fromLatin1(name))) {
            const QPoint centre = button->mapTo(&panel, button->rect().center());
            found = QPoint(centre.x(), panel.height() - centre.y());
        }
        panel.hide();
    }
    TZVParentDialog::setVariant(before);
    return found;
}

// JQ laid out beside the room as the demo room lays it out (zvip beside it
// when asked), reaching the room through a relay; started from its folder on
// the display with its own sockets and drives, the candidate's exam started
// from the keyboard.
class JqAtTheRoom
{
public:
    ~JqAtTheRoom() { ZvClientTest::stopJq(jq); }

    // The failure, or empty once the exam runs.
    QString start(const XDisplay &display, const DemoRoomServer &room, bool withZvip = false)
    {
        const quint16 relayPort = relay.start(room.httpPort);
        if (!relayPort)
            return QStringLiteral("the relay does not listen");
        const QString jqFolder = layout.path() + "/jq";
        if (!ZvClientTest::copyJqFolder(jqFolder, QString("http://127.0.0.1:%1/").arg(relayPort)))
            return QStringLiteral("JQ's folder was not laid out");
        if (withZvip
            && QProcess::execute("cp", {"-a", QFileInfo(ZvTest::built(ZV_ZVIP_PROGRAM)).absolutePath(),
                                        layout.path() + "/zvip"}) != 0)
            return QStringLiteral("zvip's folder was not laid out");
        if (!ZvClientTest::startJqOfFolder(jq, jqFolder, sockets.path(), drives.path(), display.name))
            return QStringLiteral("JQ does not start");
        if (!ZvClientTest::startExamFromTheKeyboard(display, kScreen, room.candidateCode, room.candidatePassword))
            return QStringLiteral("the exam did not start; the room's log ends: ") + room.logTail();
        clients = ZvClientTest::childrenOf(jq.processId());
        return clients.size() == 1 ? QString() : QStringLiteral("JQ has no client process");
    }

    // The display and the room (its writer's options given) first.
    QString startWithTheRoom(XDisplay &display, DemoRoomServer &room, const QStringList &writerOptions,
                             bool withZvip = false)
    {
        const QString failure = ZvClientTest::startDisplayAndRoom(display, kScreen, room, writerOptions);
        return failure.isEmpty() ? start(display, room, withZvip) : failure;
    }

    bool clientAlive() const { return ZvClientTest::childrenOf(jq.processId()) == clients; }

    // Requests that reached the room and came back with a reply holding part.
    int exchanged(const QByteArray &request, const QByteArray &part = QByteArray())
    {
        int count = 0;
        for (const auto &exchange : relay.exchanges())
            count += exchange.first.contains(request) && exchange.second.contains(part) ? 1 : 0;
        return count;
    }

    // Saves the room has stored.
    int savesStored()
    {
        int count = 0;
        for (const auto &exchange : relay.exchanges()) {
            if (exchange.first.contains("/student/update.ashx"))
                count += QJsonDocument::fromJson(exchange.second).object().value("result").toBool() ? 1 : 0;
        }
        return count;
    }

    // The score the score page asked for, or empty.
    QByteArray score()
    {
        for (const auto &exchange : relay.exchanges()) {
            if (exchange.first.contains("/student/GetScore.ashx") && exchange.second.startsWith("+OKSCORE"))
                return exchange.second.mid(8);
        }
        return QByteArray();
    }

    ZvClientTest::HoldingRelay relay;
    QTemporaryDir layout;
    QTemporaryDir sockets; // JQ's channel and lock, of this JQ only
    QTemporaryDir drives;
    QProcess jq;
    QList<qint64> clients;
};

// The question the notice came over went (unconfirmed) or the candidate
// answers it with 取消; no hand-in came of it.
void answerWithCancel(const XDisplay &display, JqAtTheRoom &exam, const QString &asking, const MessageButtons &buttons)
{
    if (shown(display, asking)) {
        QVERIFY(display.click(asking, ZvClientTest::buttonIn(buttons.cancel, buttons.size, display.size(asking))));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(display, asking), 30000);
    }
    QCOMPARE(exam.exchanged("/student/commitpaper.ashx"), 0);
}

// The notice shows beside the window that waits (or takes its place:
// that window goes) and goes.
void noticeComesAndGoes(const XDisplay &display, const QString &asking)
{
    const auto others = [&] {
        QStringList found = ZvClientTest::messageWindows(display);
        found.removeAll(asking);
        return found;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(!others().isEmpty() || !shown(display, asking), "no notice came", 150000);
    for (const QString &notice : others()) {
        const QRect noticeAt = display.geometry(notice);
        const QRect askingAt = display.geometry(asking);
        if (noticeAt.isValid() && askingAt.isValid()) // else one of them went meanwhile
            besideAndOnScreen(noticeAt, askingAt);
    }
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(others().isEmpty(), "the notice does not go", 30000);
}

// JQ takes a click: the page gets the keys and a single-choice option
// chosen is stored by the room.
void answerIsSaved(const XDisplay &display, const DemoRoomServer &room, JqAtTheRoom &exam)
{
    const int choice = ZvClientTest::stepsToQuestion(room, kSingleChoice).first;
    QVERIFY(choice > 0);
    const int stored = exam.savesStored();
    QVERIFY(ZvClientTest::focusBeforeHandIn(display, kScreen, choice));
    QVERIFY(!display.xdo({"key", "space"}).isNull());
    QTRY_VERIFY2_WITH_TIMEOUT(exam.savesStored() > stored, "JQ took no input after the notice", 30000);
}

// The score page after the candidate's 确定, with the score proxy.db holds.
void scoreShown(const DemoRoomServer &room, JqAtTheRoom &exam)
{
    QTRY_VERIFY2_WITH_TIMEOUT(!exam.score().isEmpty() || !exam.clientAlive(),
                              "the score page did not ask for its score", 60000);
    QVERIFY2(exam.clientAlive(), "JQ's client ended");
    const QString stored = ZvTest::onlookerQuery(
        "select Examination_Student_dbstate, Examination_Student_score from Examination_Student where "
        "Examination_Student_code='" + room.candidateCode + "'",
        room.dir.path() + "/proxy.db");
    QCOMPARE(stored, "2," + QString::fromUtf8(exam.score()));
}

// The candidate's own 确定 on the hand-in question: the score page.
void confirmReachesTheScore(const XDisplay &display, const DemoRoomServer &room, JqAtTheRoom &exam,
                            const QString &asking, const MessageButtons &buttons)
{
    QVERIFY(display.click(asking, ZvClientTest::buttonIn(buttons.ok, buttons.size, display.size(asking))));
    scoreShown(room, exam);
}

// 交卷, asked "交卷后不能再作答，确定要交卷吗？", and the candidate's 确定.
void handInReachesTheScore(const XDisplay &display, const DemoRoomServer &room, JqAtTheRoom &exam)
{
    const MessageButtons buttons = ZvClientTest::messageButtonsOf(QString::fromUtf8(kHandInQuestion));
    QVERIFY(ZvClientTest::pressBeforeHandIn(display, kScreen, 1));
    QString asking;
    QTRY_VERIFY2_WITH_TIMEOUT(!(asking = ZvClientTest::messageWindow(display, buttons.size)).isEmpty(),
                              "交卷 asks nothing", 30000);
    confirmReachesTheScore(display, room, exam, asking, buttons);
}

// How the notices come over the hand-in question.
enum class Notices { Clock, OneMark, MarksInARow };

// The candidate presses 交卷 and answers "交卷后不能再作答，确定要交卷吗？" with
// each of answers in turn while a notice shows beside it: 取消 leaves the
// paper to answer and hands nothing in, 确定 hands in (the score page).
// Marks in a row come from the question's showing to the click.
void answerWhileNoticesShow(const QStringList &writerOptions, Notices notices, const QStringList &answers)
{
    XDisplay display;
    DemoRoomServer room;
    JqAtTheRoom exam;
    const QString failure = exam.startWithTheRoom(display, room, writerOptions);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    if (notices != Notices::Clock)
        QTRY_VERIFY2_WITH_TIMEOUT(linkConnected(room.linkPort), "JQ's link does not connect", 90000);

    const MessageButtons buttons = ZvClientTest::messageButtonsOf(QString::fromUtf8(kHandInQuestion));
    QVERIFY(buttons.size.isValid());
    MarksInARow marks(room);
    for (const QString &answer : answers) {
        const bool confirm = answer == QString::fromUtf8("确定");
        // The notices of the round before have gone: the question shows anew.
        QTRY_VERIFY2_WITH_TIMEOUT(ZvClientTest::messageWindows(display).isEmpty(), "a notice does not go", 30000);
        QVERIFY(ZvClientTest::pressBeforeHandIn(display, kScreen, 1));
        QString asking;
        QTRY_VERIFY2_WITH_TIMEOUT(!(asking = questionWindow(display, buttons.size)).isEmpty(),
                                  "交卷 asks nothing", 30000);
        if (notices == Notices::OneMark)
            QCOMPARE(markCheating(room), QString::fromUtf8("操作成功"));
        if (notices == Notices::MarksInARow) {
            const int before = marks.taken();
            marks.begin();
            QTRY_VERIFY2_WITH_TIMEOUT(marks.taken() > before + 2, "the room takes no marks", 30000);
        }
        QString beside;
        QTRY_VERIFY2_WITH_TIMEOUT(!(beside = othersThan(display, asking).value(0)).isEmpty(), "no notice came",
                                  150000);
        const QRect noticeAt = display.geometry(beside);
        const QRect askingAt = display.geometry(asking);

        // The answer while the notice shows.
        QVERIFY2(shown(display, beside), "the notice went before the answer");
        const QPoint button = confirm ? buttons.ok : buttons.cancel;
        QVERIFY(display.click(asking, ZvClientTest::buttonIn(button, buttons.size, askingAt.size())));
        marks.stop();
        QTRY_VERIFY2_WITH_TIMEOUT(!isQuestion(display, asking, buttons.size),
                                  qPrintable(answer + QString::fromUtf8(" took no click while the notice showed")),
                                  30000);
        besideAndOnScreen(noticeAt, askingAt);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(exam.clientAlive(), "JQ's client ended with the notice");
        if (confirm) {
            scoreShown(room, exam);
            return;
        }
        QCOMPARE(exam.exchanged("/student/commitpaper.ashx"), 0);
        answerIsSaved(display, room, exam);
        if (QTest::currentTestFailed())
            return;
    }
}

} // namespace

class tst_JqNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    // The candidate presses 交卷; while "交卷后不能再作答，确定要交卷吗？" is open
    // the clock reaches its notice or the teacher marks the candidate.
    void noticeOverTheHandInQuestion_data()
    {
        QTest::addColumn<QStringList>("writerOptions");
        QTest::addColumn<bool>("teacherMarks");
        // The clock starts at 11:00 (3:00) and shows its notice after a minute.
        QTest::newRow("10-minute notice") << QStringList{"--examtime=11"} << false;
        QTest::newRow("2-minute notice") << QStringList{"--examtime=3"} << false;
        QTest::newRow("cheating mark") << QStringList() << true;
    }

    void noticeOverTheHandInQuestion()
    {
        QFETCH(QStringList, writerOptions);
        QFETCH(bool, teacherMarks);
        XDisplay display;
        DemoRoomServer room;
        JqAtTheRoom exam;
        const QString failure = exam.startWithTheRoom(display, room, writerOptions);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (teacherMarks)
            QTRY_VERIFY2_WITH_TIMEOUT(linkConnected(room.linkPort), "JQ's link does not connect", 90000);

        const MessageButtons buttons = ZvClientTest::messageButtonsOf(QString::fromUtf8(kHandInQuestion));
        QVERIFY(buttons.size.isValid());
        QVERIFY(ZvClientTest::pressBeforeHandIn(display, kScreen, 1));
        QString asking;
        QTRY_VERIFY_WITH_TIMEOUT(!(asking = ZvClientTest::messageWindow(display, buttons.size)).isEmpty(), 30000);
        QCOMPARE(ZvClientTest::messageWindows(display), QStringList{asking});
        if (teacherMarks)
            QCOMPARE(markCheating(room), QString::fromUtf8("操作成功"));

        noticeComesAndGoes(display, asking);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(exam.clientAlive(), "JQ's client ended with the notice");
        answerWithCancel(display, exam, asking, buttons);
        if (QTest::currentTestFailed())
            return;
        answerIsSaved(display, room, exam);
        if (QTest::currentTestFailed())
            return;
        handInReachesTheScore(display, room, exam);
    }

    // The clock's 10-minute notice beside the hand-in question: its 取消
    // and its 确定 take the candidate's click while the notice shows.
    void answerWhileTheClocksNoticeShows_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("取消") << QString::fromUtf8("取消");
        QTest::newRow("确定") << QString::fromUtf8("确定");
    }

    void answerWhileTheClocksNoticeShows()
    {
        QFETCH(QString, answer);
        // The clock starts at 11:00 and shows its notice after a minute.
        answerWhileNoticesShow({"--examtime=11"}, Notices::Clock, {answer});
    }
};

// The paths around: notices over the operation question's messages, two
// notices in a row while a save's reply ends under the window, the
// teacher's marks over the hand-in question.
class tst_JqNoticesAround : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    // The network-settings question open, nothing saved: 结束作答 shows the
    // operation worker's message in JQ's window, 放弃保存 JQ's own question;
    // the teacher marks the candidate while each is open. Each stays to be
    // answered (or the question is asked again), the question closes with
    // the candidate's 确定, and the paper takes input again.
    void noticesOverAnOperationQuestionsMessages()
    {
        XDisplay display;
        DemoRoomServer room;
        JqAtTheRoom exam;
        const QString failure = exam.startWithTheRoom(display, room, QStringList(), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY2_WITH_TIMEOUT(linkConnected(room.linkPort), "JQ's link does not connect", 90000);

        // The question opens: zvip's window and the student panel.
        const int steps = ZvClientTest::stepsToQuestion(room, kNetworkSettings).first;
        QVERIFY(steps > 0);
        QVERIFY(ZvClientTest::pressBeforeHandIn(display, kScreen, steps));
        QVERIFY2(!display.window(QString::fromUtf8("本地连接 状态")).isEmpty(), "zvip's window does not show");
        const QString panelTitle = QString::fromUtf8("操作要求");
        QString panel = display.window(panelTitle);
        QVERIFY2(!panel.isEmpty(), "the student panel does not show");
        const QPoint finish = panelButtonOf("sureButton");
        const QPoint abandon = panelButtonOf("sureButton_2");
        const auto clickPanel = [&](const QPoint &button) {
            const QSize size = display.size(panel);
            return size.isValid() && display.click(panel, QPoint(button.x(), size.height() - button.y()));
        };

        // 结束作答: the worker's message; the mark comes while it is open.
        QVERIFY(clickPanel(finish));
        const MessageButtons told = ZvClientTest::messageButtonsOf(
            QString::fromUtf8("请根据题目要求保存文档,文档正确存放路径为x:\\doc\\answer.xml"), false);
        QString message;
        QTRY_VERIFY2_WITH_TIMEOUT(!(message = ZvClientTest::messageWindow(display, told.size)).isEmpty(),
                                  "结束作答 shows no message", 60000);
        QCOMPARE(ZvClientTest::messageWindows(display), QStringList{message});
        QCOMPARE(markCheating(room), QString::fromUtf8("操作成功"));
        noticeComesAndGoes(display, message);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(exam.clientAlive(), "JQ's client ended with the notice");
        if (shown(display, message))
            QVERIFY(display.click(message, ZvClientTest::buttonIn(told.ok, told.size, display.size(message))));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(display, message), 30000);

        // 放弃保存: JQ's question; the mark comes again while it is open.
        const MessageButtons asked =
            ZvClientTest::messageButtonsOf(QString::fromUtf8("你确定不保存本试题，结束作答吗?"));
        const auto askToAbandon = [&] {
            QString asking;
            const bool shows = QTest::qWaitFor(
                [&] {
                    panel = display.xdo({"search", "--onlyvisible", "--name", "^" + panelTitle}).split('\n').last();
                    return !panel.isEmpty() && clickPanel(abandon)
                           && QTest::qWaitFor(
                               [&] { return !(asking = ZvClientTest::messageWindow(display, asked.size)).isEmpty(); },
                               5000);
                },
                60000);
            return shows ? asking : QString();
        };
        QString asking = askToAbandon();
        QVERIFY2(!asking.isEmpty(), "放弃保存 asks nothing");
        QCOMPARE(markCheating(room), QString::fromUtf8("操作成功"));
        noticeComesAndGoes(display, asking);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(exam.clientAlive(), "JQ's client ended with the notice");
        // Gone unconfirmed, it is asked again.
        if (!shown(display, asking))
            asking = askToAbandon();
        QVERIFY2(!asking.isEmpty(), "放弃保存 asks nothing after the notice");
        QVERIFY(display.click(asking, ZvClientTest::buttonIn(asked.ok, asked.size, display.size(asking))));
        QTRY_VERIFY2_WITH_TIMEOUT(display.xdo({"search", "--onlyvisible", "--name", "^" + panelTitle}).isEmpty(),
                                  "the question does not close", 60000);

        answerIsSaved(display, room, exam);
        if (QTest::currentTestFailed())
            return;
        handInReachesTheScore(display, room, exam);
    }

    // An answer chosen whose save waits at the network, 交卷 at once: "还有答
    // 案正在保存，确定要交卷吗？". The teacher marks the candidate twice in a
    // row while it is open, and the save's reply comes while the notice
    // shows. No hand-in comes of it; the candidate's 确定 hands in with the
    // answer stored.
    void twoNoticesWhileASaveEnds()
    {
        XDisplay display;
        DemoRoomServer room;
        JqAtTheRoom exam;
        const QString failure = exam.startWithTheRoom(display, room, QStringList());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY2_WITH_TIMEOUT(linkConnected(room.linkPort), "JQ's link does not connect", 90000);

        // Chosen; its save waits at the network.
        const int choice = ZvClientTest::stepsToQuestion(room, kSingleChoice).first;
        QVERIFY(choice > 0);
        exam.relay.holdNextSave();
        QVERIFY(ZvClientTest::focusBeforeHandIn(display, kScreen, choice));
        QVERIFY(!display.xdo({"key", "space"}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(exam.relay.heldBytes() > 0, 30000);

        const MessageButtons buttons =
            ZvClientTest::messageButtonsOf(QString::fromUtf8("还有答案正在保存，确定要交卷吗？"));
        QVERIFY(ZvClientTest::pressBeforeHandIn(display, kScreen, 1));
        QString asking;
        QTRY_VERIFY_WITH_TIMEOUT(!(asking = ZvClientTest::messageWindow(display, buttons.size)).isEmpty(), 30000);
        QCOMPARE(ZvClientTest::messageWindows(display), QStringList{asking});

        // Two marks in a row, the save's reply under the notice.
        QCOMPARE(markCheating(room), QString::fromUtf8("操作成功"));
        QTRY_VERIFY2_WITH_TIMEOUT(ZvClientTest::messageWindows(display) != QStringList{asking}, "no notice came",
                                  30000);
        QCOMPARE(markCheating(room), QString::fromUtf8("操作成功"));
        exam.relay.release();
        noticeComesAndGoes(display, asking);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(exam.clientAlive(), "JQ's client ended with the notices");
        QCOMPARE(exam.exchanged("/student/commitpaper.ashx"), 0);

        // The candidate's 确定 (asked again when the question went
        // unconfirmed): the score page, the chosen answer stored.
        if (shown(display, asking))
            confirmReachesTheScore(display, room, exam, asking, buttons);
        else
            handInReachesTheScore(display, room, exam);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(exam.exchanged("/student/commitpaper.ashx", "\"result\":true"), 1);
        QVERIFY(exam.savesStored() > 0);
    }

    // The teacher's mark beside the hand-in question, once per question or
    // every 0.4 s while it waits: the question's 取消, then the next one's
    // 确定, take the candidate's click while the mark shows.
    void answerWhileMarksShow_data()
    {
        QTest::addColumn<bool>("inARow");
        QTest::newRow("one mark") << false;
        QTest::newRow("marks every 0.4 s") << true;
    }

    void answerWhileMarksShow()
    {
        QFETCH(bool, inARow);
        answerWhileNoticesShow({}, inARow ? Notices::MarksInARow : Notices::OneMark,
                               {QString::fromUtf8("取消"), QString::fromUtf8("确定")});
    }
};

ZV_TEST(tst_JqNotices)
ZV_TEST(tst_JqNoticesAround)
#include "tst_jqnotices.moc"
