// The candidate's time as the room counts it deciding the end in JQ, as a
// school meets it: the demo room's server from its folder (stopped as the
// system stops it and started again from there), JQ from its laid-out
// folder on its own display behind a relay, the candidate's keys and the
// teacher's requests from outside. The room counts every 5 s here, so its
// count is seen often. JQ hands in when the room's count says the time is
// up, not before it on its own clock and not long after it; the room away
// counts nothing and an answer given after the end does not count.
#include "zvexamendcase.h"

#include "studentdialog.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {

using ZvClientTest::candidateColumn;
using ZvClientTest::candidateTime;
using ZvClientTest::checkJqEndedTheExam;
using ZvClientTest::examOptions;
using ZvClientTest::handedInByTheRoom;
using ZvClientTest::HoldingRelay;
using ZvClientTest::kExamScreen;
using ZvClientTest::stateAndScore;
using ZvClientTest::storedChoice;
using ZvClientTest::teacherPost;
using ZvClientTest::usedSeconds;
using ZvClientTest::ZvExamEndCase;

const QMap<QString, QString> kStep{{"ZV_STUDENT_STEP_MS", "5000"}};
const QString kTimeUp = QString::fromUtf8("考试时间已到");
const QString kHandedIn = QString::fromUtf8("你已经交卷");

// The first exchange from index from on whose request line holds part; -1 when none.
int findExchange(const QList<HoldingRelay::Exchange> &seen, const QByteArray &part, int from = 0)
{
    for (int i = qMax(0, from); i < seen.size(); ++i) {
        if (seen.at(i).request.contains(part))
            return i;
    }
    return -1;
}

// The paper page's time answers, from its first on (the exams here open it once).
QList<HoldingRelay::Exchange> paperTimeAnswers(HoldingRelay &relay)
{
    const QList<HoldingRelay::Exchange> seen = relay.timedExchanges();
    QList<HoldingRelay::Exchange> answers;
    for (int i = findExchange(seen, "GET /student/paper.html"); i >= 0 && i < seen.size(); ++i) {
        if (seen.at(i).request.contains("/student/Getstudenttime.ashx"))
            answers << seen.at(i);
    }
    return answers;
}

// Whether a reply JQ got holds text.
bool jqWasTold(HoldingRelay &relay, const QString &text)
{
    for (const auto &exchange : relay.exchanges()) {
        if (QString::fromUtf8(exchange.second).contains(text))
            return true;
    }
    return false;
}

void waitUntil(HoldingRelay &relay, qint64 at)
{
    while (relay.now() < at)
        QTest::qWait(200);
}

// The keys on the judgement question, steps before the paper's hand-in
// button: 正确, which must not count after the end.
bool answerTheJudgement(ZvExamEndCase &c, int steps)
{
    return ZvClientTest::focusBeforeHandIn(c.display, kExamScreen, steps) && !c.display.xdo({"key", "Up"}).isNull();
}

} // namespace

// The room server away at the candidate's time-up, or back only in JQ's
// last seconds: the room's count, which runs only while the room serves,
// decides when JQ hands in.
class tst_JqRoomAway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    // Stopped before JQ's clock shows 00:00:00 and started again after it.
    // A clean stop counts up to the stop and the room away counts nothing:
    // the room's count ends after the restart, with the time it had left,
    // and JQ, waiting at 00:00:00, hands in then.
    void awayAtTheTimeUp_data()
    {
        QTest::addColumn<int>("examMinutes");
        QTest::addColumn<int>("stoppedBefore"); // seconds before JQ's end
        QTest::addColumn<int>("backAfter");     // seconds after JQ's end
        QTest::newRow("stopped 20 s before, back a minute after") << 2 << 20 << 60;
        QTest::newRow("stopped 6 s before, back 10 s after") << 1 << 6 << 10;
    }

    void awayAtTheTimeUp()
    {
        QFETCH(int, examMinutes);
        QFETCH(int, stoppedBefore);
        QFETCH(int, backAfter);
        const int examSeconds = examMinutes * 60;
        ZvExamEndCase c;
        const QString failure = c.start(examOptions(examMinutes), QString(), kStep);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QPair<int, QString> judgement = ZvClientTest::stepsToQuestion(c.room, 3);
        QVERIFY(judgement.first > 0);

        // The stop, as the system stops the room.
        qint64 end = -1;
        QTRY_VERIFY_WITH_TIMEOUT((end = c.jqEndsAt()) > 0 && c.relay.now() >= end - stoppedBefore * 1000,
                                 examSeconds * 1000 + 60000);
        const qint64 stoppedAt = c.relay.now();
        QVERIFY2(c.room.stop(), "the room server did not end on SIGTERM");
        const int usedAtStop = usedSeconds(c.room);
        const int jqUsedAtStop = examSeconds - int((end - stoppedAt + 999) / 1000);

        // Back after JQ's end; the time away is not counted.
        waitUntil(c.relay, end + backAfter * 1000);
        const QString back = c.room.serve();
        QVERIFY2(back.isEmpty(), qPrintable(back));
        QElapsedTimer sinceBack;
        sinceBack.start();
        const int left = examSeconds - usedAtStop;
        QString time;
        QTRY_VERIFY_WITH_TIMEOUT((time = candidateTime(c.room)).startsWith("+OK") || time.contains(kTimeUp), 30000);
        const int answered = time.mid(3).toInt();
        const int sinceBackSeconds = int(sinceBack.elapsed() / 1000);
        // A time answer in the last 10 s says 10.
        QVERIFY2(time.startsWith("+OK") && answered <= qMax(10, left) && answered >= qMax(10, left - 3 - sinceBackSeconds),
                 qPrintable(QString("%1 s left at the stop; after the restart the room answered %2").arg(left).arg(time)));

        // The room's count runs out; the candidate's answer after it does not count.
        QString said;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < (left + 90) * 1000) {
            said = candidateTime(c.room);
            if (said.contains(kTimeUp) || said.contains(kHandedIn) || usedSeconds(c.room) >= examSeconds + 10)
                break;
            QTest::qWait(500);
        }
        QVERIFY(answerTheJudgement(c, judgement.first));

        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in", 150000);
        const int used = usedSeconds(c.room);
        const bool byTheRoom = handedInByTheRoom(c);
        const QString stored = storedChoice(c.room, judgement.second);
        const bool timeUpSaid = said.contains(kTimeUp) || jqWasTold(c.relay, kTimeUp);
        const QByteArray facts = QString("the room counted %1 s up to its stop, JQ's clock %2 s; after the count's "
                                         "end the room answered \"%3\"; handed in at %4 s used by %5; the answer "
                                         "given after the end stored as \"%6\"")
                                     .arg(usedAtStop)
                                     .arg(jqUsedAtStop)
                                     .arg(said)
                                     .arg(used)
                                     .arg(byTheRoom ? "the room" : "JQ")
                                     .arg(stored)
                                     .toUtf8();
        QVERIFY2(timeUpSaid, facts.constData());
        QVERIFY2(used >= examSeconds - 12 && used <= examSeconds + 25, facts.constData());
        QVERIFY2(!byTheRoom, facts.constData());
        QVERIFY2(stored != "T", facts.constData());
        // A clean stop counts up to the stop.
        QVERIFY2(usedAtStop >= jqUsedAtStop - 2, facts.constData());
        checkJqEndedTheExam(c, 0);
    }

    // The room stopped a while and back in JQ's last seconds, with none of
    // the page's time requests between its return and JQ's end (15 s given
    // early put that end between two of them): JQ's clock shows 00:00:00
    // before the room's count ends, later by the time away, and JQ hands in
    // at the room's end, not at its own.
    void backInTheLastSeconds()
    {
        const int examSeconds = 60;
        const int extra = 15;
        ZvExamEndCase c;
        const QString failure = c.start(examOptions(1), QString(), kStep);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY_WITH_TIMEOUT(!paperTimeAnswers(c.relay).isEmpty(), 30000);
        // The page asks every 30 s from its first time request.
        const qint64 first = paperTimeAnswers(c.relay).first().at;
        QTRY_VERIFY2_WITH_TIMEOUT(ZvClientTest::linkTaken(c.room.linkPort), "JQ's link is not taken", 30000);
        // No more time is credited than has been used.
        QTRY_VERIFY_WITH_TIMEOUT(usedSeconds(c.room) >= extra, 60000);
        const QString told = teacherPost(c.room, "changestustate.ashx",
                                         "ftype=4&mes=15&stucodeid=" + c.room.candidateCode.toUtf8());
        QVERIFY2(told.endsWith(QString::fromUtf8("实际加时0分15秒")), qPrintable(told));
        QTRY_VERIFY_WITH_TIMEOUT(c.jqEndsAt() >= first + (examSeconds + extra - 3) * 1000, 30000);

        // Stopped 35 s before JQ's end, back after the page's next time
        // request, which finds no room.
        qint64 end = -1;
        QTRY_VERIFY_WITH_TIMEOUT((end = c.jqEndsAt()) > 0 && c.relay.now() >= end - 35000, 60000);
        const qint64 stoppedAt = c.relay.now();
        QVERIFY2(c.room.stop(), "the room server did not end on SIGTERM");
        const qint64 missed = first + 30000 * ((stoppedAt - first) / 30000 + 1);
        waitUntil(c.relay, missed + 2000);
        const QString back = c.room.serve();
        QVERIFY2(back.isEmpty(), qPrintable(back));
        const qint64 backAt = c.relay.now();

        int used = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((used = usedSeconds(c.room), stateAndScore(c.room).startsWith("2,")), "not handed in",
                                  180000);
        const QList<HoldingRelay::Exchange> seen = c.relay.timedExchanges();
        const int handIn = findExchange(seen, "/student/commitpaper.ashx");
        const QByteArray facts = QString("the room away %1 s, back %2 s before JQ's end; handed in %3 s after JQ's "
                                         "end, at %4 s used")
                                     .arg((backAt - stoppedAt) / 1000)
                                     .arg((end - backAt) / 1000)
                                     .arg(handIn >= 0 ? QString::number((seen.at(handIn).at - end) / 1000) : "?")
                                     .arg(used)
                                     .toUtf8();
        QVERIFY2(used >= examSeconds - 10 && used <= examSeconds + 25, facts.constData());
        QVERIFY2(!handedInByTheRoom(c), facts.constData());
        checkJqEndedTheExam(c, 0);
    }
};

// The room's count against JQ's: JQ started again after the time ran out,
// a time answer of the room's last seconds, and extra time given once the
// time is up.
class tst_JqRoomCount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    // JQ gone half a minute before the end and started again 20 s after it:
    // the candidate logs in again, and JQ hands in as soon as the paper page
    // is there; an answer given then does not count.
    void startedAgainAfterTheTimeUp()
    {
        const int examSeconds = 60;
        ZvExamEndCase c;
        const QString failure = c.start(examOptions(1), QString(), kStep);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QPair<int, QString> judgement = ZvClientTest::stepsToQuestion(c.room, 3);
        QVERIFY(judgement.first > 0);
        QTRY_VERIFY_WITH_TIMEOUT(usedSeconds(c.room) >= examSeconds - 30, 90000);
        QVERIFY(c.killJq());
        QTRY_VERIFY_WITH_TIMEOUT(usedSeconds(c.room) >= examSeconds + 20, 120000);
        QVERIFY(stateAndScore(c.room).startsWith("1,"));

        const int before = c.relay.timedExchanges().size();
        const QString again = c.startJq(true);
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QVERIFY(ZvClientTest::logInFromTheKeyboard(c.display, kExamScreen, c.room.candidateCode,
                                                   c.room.candidatePassword));
        const auto paperOpened = [&] {
            return findExchange(c.relay.timedExchanges(), "GET /student/paper.html", before) >= 0;
        };
        QVERIFY2(ZvClientTest::pressStartUntil(c.display, kExamScreen, paperOpened, 5000, 90000),
                 "the paper page did not open");
        c.clients = ZvClientTest::childrenOf(c.jq.processId());
        QTRY_VERIFY_WITH_TIMEOUT(ZvClientTest::examLocked(c.display) || stateAndScore(c.room).startsWith("2,"), 30000);
        QVERIFY(answerTheJudgement(c, judgement.first));

        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in", 60000);
        const QList<HoldingRelay::Exchange> seen = c.relay.timedExchanges();
        const int paper = findExchange(seen, "GET /student/paper.html", before);
        const int handIn = findExchange(seen, "/student/commitpaper.ashx", paper);
        const qint64 after = handIn >= 0 ? seen.at(handIn).at - seen.at(paper).at : -1;
        const QString stored = storedChoice(c.room, judgement.second);
        const QByteArray facts = QString("handed in by %1, %2 ms after the paper page came; the answer given after "
                                         "the end stored as \"%3\"")
                                     .arg(handedInByTheRoom(c) ? "the room" : "JQ")
                                     .arg(after)
                                     .arg(stored)
                                     .toUtf8();
        QVERIFY2(after >= 0 && after <= 8000, facts.constData());
        QVERIFY2(!handedInByTheRoom(c), facts.constData());
        QVERIFY2(stored != "T", facts.constData());
        checkJqEndedTheExam(c, 0);
    }

    // A few seconds given after the page's first regular time request put
    // the next one into the room's last 10 s, answered "+OK10": JQ keeps
    // its own shorter time and hands in at the room's end, not 10 s after
    // that answer.
    void lastSecondsAnswer()
    {
        const int examSeconds = 60;
        const int extra = 3;
        ZvExamEndCase c;
        const QString failure = c.start(examOptions(1), QString(), kStep);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY_WITH_TIMEOUT(paperTimeAnswers(c.relay).size() >= 2, 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(ZvClientTest::linkTaken(c.room.linkPort), "JQ's link is not taken", 30000);
        const QString told = teacherPost(c.room, "changestustate.ashx",
                                         "ftype=4&mes=3&stucodeid=" + c.room.candidateCode.toUtf8());
        QVERIFY2(told.endsWith(QString::fromUtf8("实际加时0分3秒")), qPrintable(told));

        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in", 120000);
        const auto stamp = [&](const QString &column) {
            return QDateTime::fromString(candidateColumn(c.room, column).replace('T', ' '), "yyyy-MM-dd hh:mm:ss");
        };
        const QDateTime started = stamp("startTime");
        const QDateTime submitted = stamp("submitTime");
        QVERIFY(started.isValid() && submitted.isValid());
        const qint64 took = started.secsTo(submitted);
        bool floorAnswered = false;
        for (const HoldingRelay::Exchange &answer : paperTimeAnswers(c.relay))
            floorAnswered = floorAnswered || answer.reply == "+OK10";
        const QByteArray facts =
            QString("handed in %1 s after the start; %2").arg(took).arg(floorAnswered ? "+OK10 answered" : "no +OK10").toUtf8();
        QVERIFY2(floorAnswered, facts.constData());
        QVERIFY2(took >= examSeconds + extra - 2 && took <= examSeconds + extra + 6, facts.constData());
        QVERIFY2(!handedInByTheRoom(c), facts.constData());
        checkJqEndedTheExam(c, 0);
    }

    // zvip open with nothing saved when the time runs out: JQ asks the
    // candidate to save; the teacher's minute 3 s into the ask credits
    // nothing, and JQ hands in at the end of the ask.
    void extraTimeAtTheAskToSave()
    {
        ZvExamEndCase c;
        const QString failure = c.start(examOptions(1), QString(), kStep);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QPair<int, QString> target = ZvClientTest::stepsToQuestion(c.room, 26);
        QVERIFY(target.first > 0);
        QVERIFY(ZvClientTest::pressBeforeHandIn(c.display, kExamScreen, target.first));
        QVERIFY2(!c.display.window(QString::fromUtf8("操作要求")).isEmpty(), "the student panel does not show");
        QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(c.program("zvip")).size(), 1, 30000);
        QVERIFY(!c.display.window(QString::fromUtf8("本地连接 状态")).isEmpty());
        QVERIFY2(c.beforeTheTimeUp(1), "the exam's time ran out before the question was ready");
        const QString addedBefore = candidateColumn(c.room, "addTime");

        const ZvClientTest::MessageButtons saveAsk = ZvClientTest::messageButtonsOf(
            QString::fromUtf8("请根据题目要求保存文档,文档正确存放路径为x:\\doc\\answer.xml"), false);
        QString ask;
        QTRY_VERIFY2_WITH_TIMEOUT(!(ask = ZvClientTest::messageWindow(c.display, saveAsk.size)).isEmpty(),
                                  "the candidate is not asked to save", 60000 + 120000);
        QElapsedTimer asked;
        asked.start();
        QTest::qWait(3000);
        const QString told = teacherPost(c.room, "changestustate.ashx",
                                         "ftype=4&mes=60&stucodeid=" + c.room.candidateCode.toUtf8());
        const QString added = candidateColumn(c.room, "addTime");
        QVERIFY2(told == QString::fromUtf8("考生考试时间已到,未能加时。") && added == addedBefore,
                 qPrintable(QString("the teacher was told \"%1\"; extra seconds %2, before %3").arg(told, added, addedBefore)));

        QTRY_VERIFY_WITH_TIMEOUT(!ZvClientTest::messageWindows(c.display).contains(ask),
                                 ZvStudentDialog::SaveGraceMs + 60000);
        QVERIFY2(asked.elapsed() > ZvStudentDialog::SaveGraceMs - 5000, "the ask went before its time");
        QTRY_COMPARE_WITH_TIMEOUT(stateAndScore(c.room), QString("2,0"), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(c.program("zvip")), QList<qint64>(), 30000);
        QVERIFY2(!handedInByTheRoom(c), "the room handed in, not JQ");
        checkJqEndedTheExam(c, 0);
    }
};

ZV_TEST(tst_JqRoomAway)
ZV_TEST(tst_JqRoomCount)
#include "tst_jqroomcount.moc"
