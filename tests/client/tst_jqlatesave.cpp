// The network between JQ and the room slow or gone across the end of an
// exam, as a school meets it: the demo room's server from its folder
// (scoring at the hand-in), JQ from its laid-out folder with zvip beside
// it on its own display, the relay between them as the room's network
// (holding JQ's whole traffic as a pulled cable does, or one save on its
// way), the candidate's keys and clicks through xdotool. An answer given
// before the room's end counts however late its save reaches the room; one
// given after it does not, and the score page names it; a client that
// learns of the end only when its link is back still gets its time to save.
#include "zvexamendcase.h"
#include "zvzvipwindows.h"

#include "studentdialog.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace {

using ZvClientTest::checkJqEndedTheExam;
using ZvClientTest::examOptions;
using ZvClientTest::handedInByTheRoom;
using ZvClientTest::HoldingRelay;
using ZvClientTest::kExamScreen;
using ZvClientTest::paperQuestions;
using ZvClientTest::stateAndScore;
using ZvClientTest::storedChoice;
using ZvClientTest::ZvExamEndCase;

void waitUntil(HoldingRelay &relay, qint64 at)
{
    while (relay.now() < at)
        QTest::qWait(100);
}

// Where the room's end lies on the relay's clock, from the room's latest
// time answer above its 10-s floor (the page's first one left out, before
// the room counted anything): "+OK<n>" counts the seconds left up to whole
// ones, so the end comes more than n - 1 s after the request went on and at
// most n s after the answer came. Both -1 before such an answer.
struct EndWindow {
    qint64 earliest = -1;
    qint64 latest = -1;
};

EndWindow roomEnd(HoldingRelay &relay)
{
    const QList<HoldingRelay::Exchange> seen = relay.timedExchanges();
    int answers = 0;
    for (const HoldingRelay::Exchange &exchange : seen)
        answers += exchange.request.contains("/student/Getstudenttime.ashx") && exchange.reply.startsWith("+OK");
    for (int i = seen.size() - 1; i >= 0 && answers > 1; --i) {
        const HoldingRelay::Exchange &answer = seen.at(i);
        if (!answer.request.contains("/student/Getstudenttime.ashx") || !answer.reply.startsWith("+OK"))
            continue;
        const qint64 seconds = answer.reply.mid(3).toLongLong();
        if (seconds > 10)
            return {answer.forwarded + (seconds - 1) * 1000, answer.at + seconds * 1000};
    }
    return {};
}

int typeOf(const QJsonValue &question)
{
    return question.toObject().value("interactionType").toVariant().toInt();
}

// The paper's first question of a type (its number from 1), or 0.
int numberOf(const QJsonArray &questions, int type)
{
    for (int i = 0; i < questions.size(); ++i) {
        if (typeOf(questions.at(i)) == type)
            return i + 1;
    }
    return 0;
}

QJsonObject questionOf(const QJsonArray &questions, int type)
{
    return questions.at(numberOf(questions, type) - 1).toObject();
}

// A choice question's options in the order the page shows them.
QJsonArray optionsOf(const QJsonObject &question)
{
    return QJsonDocument::fromJson("[" + question.value("optionlist").toString().toUtf8() + "]").array();
}

// The focus steps from the paper's hand-in button back to the first
// question of a type: one per question, a multiple choice one per box; a
// radio group is entered at its last option.
int stepsBack(const QJsonArray &questions, int type)
{
    int steps = 1;
    for (int i = questions.size() - 1; i >= 0; --i) {
        const int here = typeOf(questions.at(i));
        steps += here == 2 ? optionsOf(questions.at(i).toObject()).size() : 1;
        if (here == type)
            return steps;
    }
    return -1;
}

// A question's key, as the room holds it in proxy.db.
QString keyOf(const ZvClientTest::DemoRoomServer &room, const QString &guid)
{
    return ZvClientTest::choiceIn(room.dir.path() + "/proxy.db", guid);
}

// The single choice answered right, its key read from the room: up from
// its last option to the right one (the last one taken with Space).
bool answerTheSingleChoiceRight(ZvExamEndCase &c, const QJsonArray &questions)
{
    const QJsonObject single = questionOf(questions, 1);
    const QString key = keyOf(c.room, single.value("guid").toString());
    const QJsonArray options = optionsOf(single);
    int right = -1;
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).toObject().value("guid").toString().compare(key, Qt::CaseInsensitive) == 0)
            right = i;
    }
    if (right < 0 || !ZvClientTest::focusBeforeHandIn(c.display, kExamScreen, stepsBack(questions, 1)))
        return false;
    QStringList keys{"key", "--delay", "200"};
    for (int i = right; i < options.size() - 1; ++i)
        keys << "Up";
    if (right == options.size() - 1)
        keys << "space";
    return !c.display.xdo(keys).isNull();
}

// The query of the score page JQ opened (empty before it).
QUrlQuery scorePageQuery(HoldingRelay &relay)
{
    for (const auto &exchange : relay.exchanges()) {
        if (exchange.first.startsWith("GET /student/score.html?"))
            return QUrlQuery(QUrl(QString::fromLatin1(exchange.first.split(' ').value(1))).query());
    }
    return QUrlQuery();
}

// The saves the room answered, each with when it came to the relay and
// went on (relative to the room's end) and the room's reply, for a
// failure's message.
QString savesSeen(HoldingRelay &relay, const EndWindow &end)
{
    QStringList lines;
    for (const HoldingRelay::Exchange &exchange : relay.timedExchanges()) {
        if (!exchange.request.contains("/student/update.ashx"))
            continue;
        const QJsonObject reply = QJsonDocument::fromJson(exchange.reply).object();
        lines << QString("%1 save sent %2 ms and at the room %3 ms after the end (latest): %4")
                     .arg(exchange.request.contains("handin=1") ? "a carried" : "a")
                     .arg(exchange.asked - end.latest)
                     .arg(exchange.forwarded - end.latest)
                     .arg(reply.value("result").toBool() ? QString("stored")
                                                         : reply.value("data").toObject().value("msg").toString());
    }
    return lines.join("; ");
}

// Whether a save waits on its way to the room.
bool saveWaiting(HoldingRelay &relay)
{
    for (const QByteArray &line : relay.waitingRequests()) {
        if (line.contains("/student/update.ashx"))
            return true;
    }
    return false;
}

// The time-up's ask to save an open operation question.
ZvClientTest::MessageButtons askToSave()
{
    return ZvClientTest::messageButtonsOf(
        QString::fromUtf8("请根据题目要求保存文档,文档正确存放路径为x:\\doc\\answer.xml"), false);
}

} // namespace

// JQ's link held both ways across the time-up, as a pulled cable holds it
// (nothing refused): the judgement's right answer given 6 s before the
// room's end waits on the network with its save until the link is back;
// another given after the end waits behind it. The first is stored and
// scored, the second does not count and the score page names it.
class tst_JqHeldLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    void heldAcrossTheTimeUp_data()
    {
        QTest::addColumn<int>("heldFor"); // seconds, from 10 s before the room's end
        QTest::newRow("back after 20 s") << 20;
        QTest::newRow("back after 60 s") << 60;
    }

    void heldAcrossTheTimeUp()
    {
        QFETCH(int, heldFor);
        ZvExamEndCase c;
        const QString failure = c.start(examOptions(3));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QJsonArray questions = paperQuestions(c.room);
        const QJsonObject single = questionOf(questions, 1);
        const QJsonObject judgement = questionOf(questions, 3);
        QVERIFY(!single.isEmpty() && !judgement.isEmpty());

        // The single choice answered right and saved.
        const QString right = keyOf(c.room, single.value("guid").toString());
        QVERIFY(!right.isEmpty());
        QVERIFY(answerTheSingleChoiceRight(c, questions));
        QTRY_COMPARE_WITH_TIMEOUT(storedChoice(c.room, single.value("guid").toString()).toUpper(), right.toUpper(),
                                  30000);

        // The keys on the judgement; 10 s before the room's end the link is held.
        EndWindow end;
        QTRY_VERIFY_WITH_TIMEOUT((end = roomEnd(c.relay)).latest > 0 && c.relay.now() >= end.latest - 15000,
                                 3 * 60000);
        QVERIFY(ZvClientTest::focusBeforeHandIn(c.display, kExamScreen, stepsBack(questions, 3)));
        waitUntil(c.relay, end.latest - 11000);
        QVERIFY2(stateAndScore(c.room).startsWith("1,"), "the exam ended before the link was held");
        c.relay.holdTraffic();
        const qint64 heldAt = c.relay.now();

        // 正确 6 s before the end: its save waits on the network.
        waitUntil(c.relay, end.latest - 7000);
        QVERIFY(!c.display.xdo({"key", "Up"}).isNull());
        const qint64 given = c.relay.now();
        QTRY_VERIFY2_WITH_TIMEOUT(saveWaiting(c.relay), "the answer's save was not sent", 10000);
        // 错误 3 s after the end: it must not count.
        waitUntil(c.relay, end.latest + 3000);
        QVERIFY(!c.display.xdo({"key", "Down"}).isNull());
        waitUntil(c.relay, heldAt + heldFor * 1000);
        c.relay.release();

        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in", 180000);
        Q_UNUSED(QTest::qWaitFor([&] { return !scorePageQuery(c.relay).isEmpty(); }, 60000)); // for the facts
        const QUrlQuery shown = scorePageQuery(c.relay);
        const QByteArray facts = QString("the right answer given %1 ms before the end (earliest); handed in by %2 "
                                         "with \"%3\", the judgement stored as \"%4\"; %5; the score page named "
                                         "\"%6\"")
                                     .arg(end.earliest - given)
                                     .arg(handedInByTheRoom(c) ? "the room" : "JQ")
                                     .arg(stateAndScore(c.room))
                                     .arg(storedChoice(c.room, judgement.value("guid").toString()))
                                     .arg(savesSeen(c.relay, end))
                                     .arg(shown.toString(QUrl::FullyDecoded))
                                     .toUtf8();
        QVERIFY2(given < end.earliest, facts.constData());
        QVERIFY2(stateAndScore(c.room) == "2,4", facts.constData());
        QVERIFY2(storedChoice(c.room, judgement.value("guid").toString()) == "T", facts.constData());
        QVERIFY2(!handedInByTheRoom(c), facts.constData());
        checkJqEndedTheExam(c, 4);
        // The answer given after the end is named: scored by the one kept.
        QVERIFY2(shown.queryItemValue("unsavedkept") == QString::number(numberOf(questions, 3))
                     && !shown.hasQueryItem("unsaved"),
                 facts.constData());
    }
};

// A save sent in the last seconds before the room's end that reaches the
// room a few seconds after it (that one request held on its way, the rest
// of the traffic flowing): stored and scored, with JQ on the paper page or
// in zvip (opened right after the answer) at the time-up; nothing is named.
class tst_JqLateSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    void lateAtTheRoom_data()
    {
        QTest::addColumn<bool>("zvip");
        QTest::addColumn<int>("sentBefore"); // seconds before the room's end, at least
        QTest::addColumn<int>("delayed");    // seconds on its way
        QTest::newRow("the paper page: sent 2 s before, 4 s on its way") << false << 2 << 4;
        // zvip opens in the seconds left.
        QTest::newRow("zvip opened: sent 3 s before, 5 s on its way") << true << 3 << 5;
    }

    void lateAtTheRoom()
    {
        QFETCH(bool, zvip);
        QFETCH(int, sentBefore);
        QFETCH(int, delayed);
        ZvExamEndCase c;
        const QString failure = c.start(examOptions(1));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QJsonArray questions = paperQuestions(c.room);
        const QJsonObject judgement = questionOf(questions, 3);
        QVERIFY(!judgement.isEmpty());
        const int judgementSteps = stepsBack(questions, 3);
        const int zvipSteps = stepsBack(questions, 26);
        QVERIFY(judgementSteps > zvipSteps && zvipSteps > 0);

        EndWindow end;
        QTRY_VERIFY_WITH_TIMEOUT((end = roomEnd(c.relay)).latest > 0, 60000);
        QVERIFY(ZvClientTest::focusBeforeHandIn(c.display, kExamScreen, judgementSteps));
        end = roomEnd(c.relay);
        waitUntil(c.relay, end.latest - 1000 - sentBefore * 1000);
        QVERIFY2(stateAndScore(c.room).startsWith("1,"), "the exam ended before the answer");
        // 正确, its save held on its way; then, from the keyboard, zvip's question.
        c.relay.delayNextSave(delayed * 1000);
        QStringList keys{"key", "--delay", "100", "Up"};
        if (zvip) {
            for (int i = zvipSteps; i < judgementSteps; ++i)
                keys << "Tab";
            keys << "Return";
        }
        QVERIFY(!c.display.xdo(keys).isNull());
        const QString taskProgram = c.program("zvip");
        bool zvipAtTheEnd = false;
        if (zvip) {
            waitUntil(c.relay, end.latest);
            zvipAtTheEnd = !ZvClientTest::processesOf(taskProgram).isEmpty();
        }

        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in",
                                  ZvStudentDialog::SaveGraceMs + 180000);
        Q_UNUSED(QTest::qWaitFor([&] { return !scorePageQuery(c.relay).isEmpty(); }, 60000)); // for the facts
        const QUrlQuery shown = scorePageQuery(c.relay);
        const QList<HoldingRelay::Exchange> seen = c.relay.timedExchanges();
        // The judgement's save: the one held on its way.
        qint64 sent = -1;
        qint64 reached = -1;
        for (const HoldingRelay::Exchange &exchange : seen) {
            if (exchange.request.contains("/student/update.ashx") && exchange.forwarded - exchange.asked > reached - sent) {
                sent = exchange.asked;
                reached = exchange.forwarded;
            }
        }
        const QString stored = storedChoice(c.room, judgement.value("guid").toString());
        const QByteArray facts = QString("the save sent %1 ms before the end (earliest), at the room %2 ms after it "
                                         "(latest); zvip %3 at the time-up; handed in by %4 with \"%5\", the "
                                         "judgement stored as \"%6\"; %7; the score page named \"%8\"")
                                     .arg(end.earliest - sent)
                                     .arg(reached - end.latest)
                                     .arg(zvipAtTheEnd ? "running" : "not running")
                                     .arg(handedInByTheRoom(c) ? "the room" : "JQ")
                                     .arg(stateAndScore(c.room))
                                     .arg(stored)
                                     .arg(savesSeen(c.relay, end))
                                     .arg(shown.toString(QUrl::FullyDecoded))
                                     .toUtf8();
        // The case as meant: sent before the end, at the room after it.
        QVERIFY2(sent >= 0 && sent < end.earliest && reached > end.latest, facts.constData());
        QVERIFY2(!zvip || zvipAtTheEnd, facts.constData());
        QVERIFY2(stateAndScore(c.room) == "2,2" && stored == "T", facts.constData());
        QVERIFY2(!handedInByTheRoom(c), facts.constData());
        checkJqEndedTheExam(c, 2);
        QVERIFY2(!shown.hasQueryItem("unsaved") && !shown.hasQueryItem("unsavedkept"), facts.constData());
        if (zvip)
            QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(taskProgram), QList<qint64>(), 30000);
    }
};

// JQ's link down from 10 s before the room's end to 70 s after it, zvip
// open with nothing saved: JQ learns of the end when the link is back and
// asks the candidate to save; the address set in zvip and confirmed while
// the ask is open is stored and scored, JQ hands in, not the room.
class tst_JqBackAfterTheEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    void askToSaveAfterTheLinkIsBack()
    {
        ZvExamEndCase c;
        const QString failure = c.start(examOptions(2));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QJsonArray questions = paperQuestions(c.room);
        QVERIFY(ZvClientTest::pressBeforeHandIn(c.display, kExamScreen, stepsBack(questions, 26)));
        const QString taskProgram = c.program("zvip");
        QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(taskProgram).size(), 1, 30000);
        QVERIFY(!c.display.window(QString::fromUtf8("本地连接 状态")).isEmpty());
        const QString answerFile = c.drives.path() + "/x/doc/answer.xml";
        QVERIFY(!QFileInfo::exists(answerFile));

        // The link down 10 s before the room's end, back 70 s after it.
        EndWindow end;
        QTRY_VERIFY_WITH_TIMEOUT((end = roomEnd(c.relay)).latest > 0 && c.relay.now() >= end.latest - 11000,
                                 2 * 60000);
        QVERIFY2(stateAndScore(c.room).startsWith("1,"), "the exam ended before the link went down");
        c.relay.holdTraffic();
        waitUntil(c.relay, end.latest + 70000);
        const ZvClientTest::MessageButtons told = askToSave();
        QVERIFY2(ZvClientTest::messageWindow(c.display, told.size).isEmpty(), "asked to save with the link down");
        c.relay.release();

        // The ask; inside it the candidate sets the address and confirms it.
        QString ask;
        QTRY_VERIFY2_WITH_TIMEOUT(!(ask = ZvClientTest::messageWindow(c.display, told.size)).isEmpty(),
                                  "the candidate is not asked to save", 60000);
        const qint64 askedAt = c.relay.now();
        const QString entered = ZvClientTest::enterZvipAddress(c.display, ZvClientTest::zvipPlaces());
        QVERIFY2(entered.isEmpty(), qPrintable(entered));
        QTRY_VERIFY_WITH_TIMEOUT(ZvCommon::getStrFromFile(answerFile).contains("192.168.1.10"), 30000);
        QVERIFY2(ZvClientTest::messageWindows(c.display).contains(ask), "the ask ended before the address was set");
        const qint64 confirmedAt = c.relay.now();

        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in",
                                  ZvStudentDialog::SaveGraceMs + 120000);
        const QByteArray handedIn = QString("asked to save %1 s after the end (latest), the address confirmed %2 s "
                                            "into the ask; handed in by %3; the room's log ends: %4")
                                        .arg((askedAt - end.latest) / 1000)
                                        .arg((confirmedAt - askedAt) / 1000)
                                        .arg(handedInByTheRoom(c) ? "the room" : "JQ")
                                        .arg(c.room.logTail(400))
                                        .toUtf8();
        QVERIFY2(!handedInByTheRoom(c), handedIn.constData());
        // Scored by the room's evaluation after the hand-in.
        QTRY_COMPARE_WITH_TIMEOUT(stateAndScore(c.room), QString("2,10"), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(taskProgram), QList<qint64>(), 30000);
        checkJqEndedTheExam(c, 10);
    }
};

ZV_TEST(tst_JqHeldLink)
ZV_TEST(tst_JqLateSave)
ZV_TEST(tst_JqBackAfterTheEnd)
#include "tst_jqlatesave.moc"
