// Notices over JQ's windows, met as a school meets them: JQ from its laid-out
// folder on its own display, driven with keys and clicks from outside, the
// room server from its folder (a relay between them as the room's network),
// the teacher's requests over HTTP as the teacher page sends them. A notice
// (the clock's 10- and 2-minute notices, the teacher's cheating mark) that
// comes while a window of JQ waits for the candidate shows and goes; the
// window is still there to answer or went unconfirmed, never a hand-in
// without 确定; JQ takes the candidate's clicks afterwards (an answer chosen
// is saved), and the candidate's own 确定 reaches the score page.
#include "zvclienttestenv.h"
#include "zvdemoroomserver.h"
#include "zvholdingrelay.h"
#include "zvjqkeyboard.h"
#include "zvjqoutside.h"
#include "zvproxytest.h"
#include "zvxdisplay.h"

#include "studentdialog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

#include <memory>

using ZvClientTest::DemoRoomServer;
using ZvClientTest::MessageButtons;
using ZvClientTest::XDisplay;

namespace {

const QSize kScreen(1280, 1024);
const int kSingleChoice = 1;
const int kNetworkSettings = 26;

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
            return QStringLiteral("the exam did not start");
        clients = ZvClientTest::childrenOf(jq.processId());
        return clients.size() == 1 ? QString() : QStringLiteral("JQ has no client process");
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

// The candidate's own 确定 on the hand-in question: the score page, with
// the score proxy.db holds.
void confirmReachesTheScore(const XDisplay &display, const DemoRoomServer &room, JqAtTheRoom &exam,
                            const QString &asking, const MessageButtons &buttons)
{
    QVERIFY(display.click(asking, ZvClientTest::buttonIn(buttons.ok, buttons.size, display.size(asking))));
    QTRY_VERIFY2_WITH_TIMEOUT(!exam.score().isEmpty() || !exam.clientAlive(),
                              "the score page did not ask for its score", 60000);
    QVERIFY2(exam.clientAlive(), "JQ's client ended");
    const QString stored = ZvTest::onlookerQuery(
        "select Examination_Student_dbstate, Examination_Student_score from Examination_Student where "
        "Examination_Student_code='" + room.candidateCode + "'",
        room.dir.path() + "/proxy.db");
    QCOMPARE(stored, "2," + QString::fromUtf8(exam.score()));
}

// 交卷, asked "交卷后不能再作答，确定要交卷吗？", and the candidate's 确定.
void handInReachesTheScore(const XDisplay &display, const DemoRoomServer &room, JqAtTheRoom &exam)
{
    const MessageButtons buttons = ZvClientTest::messageButtonsOf(QString::fromUtf8("交卷后不能再作答，确定要交卷吗？"));
    QVERIFY(ZvClientTest::pressBeforeHandIn(display, kScreen, 1));
    QString asking;
    QTRY_VERIFY2_WITH_TIMEOUT(!(asking = ZvClientTest::messageWindow(display, buttons.size)).isEmpty(),
                              "交卷 asks nothing", 30000);
    confirmReachesTheScore(display, room, exam, asking, buttons);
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
        const QString failure = ZvClientTest::startDisplayAndRoom(display, kScreen, room, writerOptions);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        JqAtTheRoom exam;
        const QString started = exam.start(display, room);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        if (teacherMarks)
            QTRY_VERIFY2_WITH_TIMEOUT(linkConnected(room.linkPort), "JQ's link does not connect", 90000);

        const MessageButtons buttons = ZvClientTest::messageButtonsOf(QString::fromUtf8("交卷后不能再作答，确定要交卷吗？"));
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
};

// The paths around: notices over the operation question's messages, two
// notices in a row while a save's reply ends under the window.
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
        const QString failure = ZvClientTest::startDisplayAndRoom(display, kScreen, room);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        JqAtTheRoom exam;
        const QString started = exam.start(display, room, true);
        QVERIFY2(started.isEmpty(), qPrintable(started));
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
        const QString failure = ZvClientTest::startDisplayAndRoom(display, kScreen, room);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        JqAtTheRoom exam;
        const QString started = exam.start(display, room);
        QVERIFY2(started.isEmpty(), qPrintable(started));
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
};

ZV_TEST(tst_JqNotices)
ZV_TEST(tst_JqNoticesAround)
#include "tst_jqnotices.moc"
