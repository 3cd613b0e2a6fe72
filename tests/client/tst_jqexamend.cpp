// The end of an exam while the candidate has a question open, as a school
// meets it: the demo room's server from its folder (scoring at the
// hand-in), JQ from its laid-out folder with zvip and zvie beside it and
// the scripted Flash movie in it, on its own display, a relay between them
// as the room's network. The candidate opens the question with the
// keyboard and works in the task program with keyboard and mouse; the exam
// ends by the teacher's forced hand-in (posted as the teacher page posts
// it) or by its time running out. Nobody touches JQ after the end: JQ
// hands the paper in itself (the room never has to tell it that it is
// handed in), the saved answers are scored, the task program is gone, no
// window is left and JQ shows the score page.
// Two classes, so that the forced hand-ins and the time-ups run beside
// each other; one driver (zvexamendcase.h) serves them and the room's end
// and time classes below.
#include "zvexamendcase.h"
#include "zvtypingscore.h"

#include "studentdialog.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>

namespace {

using ZvClientTest::checkJqEndedTheExam;
using ZvClientTest::DemoRoomServer;
using ZvClientTest::exchanged;
using ZvClientTest::kExamScreen;
using ZvClientTest::roomLog;
using ZvClientTest::stateAndScore;
using ZvClientTest::storedChoice;
using ZvClientTest::teacherPost;
using ZvClientTest::usedSeconds;
using ZvClientTest::ZvExamEndCase;

// The time-ups' exam: one minute, too short for the 10- and 2-minute notices.
const int kExamMinutes = 1;
const QString kHomepage = QStringLiteral("http://www.zvportal.com/");

// The answer the room holds for a question, decoded.
QString storedAnswer(const DemoRoomServer &room, const QString &guid)
{
    return QString::fromUtf8(QByteArray::fromBase64(
        commonInstance
            ->synchronizationget(room.url("student/getdata.ashx?usercode=" + room.candidateCode + "&userpasswd="
                                          + room.candidatePassword + "&action=histroydoc&questionguid=" + guid),
                                 10000)
            .toLatin1()));
}


} // namespace

class ZvExamEndTest : public QObject
{
protected:
    // The rows: how the exam ends, the question open then, whether its
    // answer was saved, the score the room then gives.
    static void addColumns()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("score");
    }

    void endWithAQuestionOpen()
    {
        QFETCH(QString, end);
        QFETCH(QString, question);
        QFETCH(bool, saved);
        QFETCH(int, score);
        const bool forced = end == "forced";
        ZvExamEndCase c;
        // The lab movie registers with the lab window and answers its record.
        const QString movieScript = "send\t" + ZvClientTest::movieCall("libroomdlg") + "\nsaveXML\t"
                                    + ZvClientTest::labRecord("2", {"3|true|false", "4|true|true"}).toHtmlEscaped() + "\n";
        QStringList roomOptions{"--assess=0"};
        if (!forced)
            roomOptions << QString("--examtime=%1").arg(kExamMinutes);
        const QString failure = c.start(roomOptions, movieScript);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The teacher forces the hand-in of a candidate whose client the
        // room has on its link (JQ's first heartbeat comes half a minute
        // after the start).
        if (forced)
            QTRY_VERIFY2_WITH_TIMEOUT(ZvClientTest::linkTaken(c.room.linkPort), "JQ's link is not taken", 120000);

        // The question, opened from the keyboard.
        const int type = question == "zvip" ? 26 : question == "zvie" ? 15 : question == "typing" ? 25 : 30;
        const QPair<int, QString> target = ZvClientTest::stepsToQuestion(c.room, type);
        QVERIFY(target.first > 0);
        const QString panelTitle = QString::fromUtf8("操作要求");
        const QString answerFile = c.drives.path() + "/x/doc/answer.xml";
        QProcess typing; // the candidate typing on while the end comes
        QProcessEnvironment onDisplay = QProcessEnvironment::systemEnvironment();
        onDisplay.insert("DISPLAY", c.display.name);
        typing.setProcessEnvironment(onDisplay);
        const auto stopTyping = qScopeGuard([&typing] {
            if (typing.state() != QProcess::NotRunning) {
                typing.kill();
                typing.waitForFinished(10000);
            }
        });
        const QString sample = QString::fromUtf8("信息技术改变生活。");
        const QString typedFirst = sample.left(4);
        const QString typedOn = sample.mid(4) + sample.repeated(10);
        QString taskProgram;
        if (question == "typing") {
            // Typed and saved; then typed on, the last keys not yet saved at the end.
            QVERIFY(ZvClientTest::focusBeforeHandIn(c.display, kExamScreen, target.first));
            QVERIFY(c.display.mapCharacters(sample));
            QVERIFY(c.display.type(typedFirst, 100));
            QTRY_COMPARE_WITH_TIMEOUT(storedAnswer(c.room, target.second), typedFirst, 30000);
            // Two keys more are with JQ before the end comes; the keys after
            // them keep the page's save from falling due until the end.
            QVERIFY(c.display.type(typedOn.left(2), 100));
            typing.start("xdotool", {"type", "--delay", "300", typedOn.mid(2)});
            QVERIFY(typing.waitForStarted(10000));
        } else {
            QVERIFY(ZvClientTest::pressBeforeHandIn(c.display, kExamScreen, target.first));
            QVERIFY2(!c.display.window(panelTitle).isEmpty(), "the student panel does not show");
            if (question == "lab") {
                QVERIFY(!c.display.window(QString::fromUtf8("实验操作")).isEmpty());
                QTRY_VERIFY_WITH_TIMEOUT(ZvClientTest::movieLog(c.jqFolder).contains(ZvClientTest::movieCall("GetCall")),
                                         30000);
            } else {
                taskProgram = c.program(question);
                QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(taskProgram).size(), 1, 30000);
                QVERIFY(!c.display.window(question == "zvip" ? QString::fromUtf8("本地连接 状态")
                                                             : QString::fromUtf8("诺维JQ"))
                             .isEmpty());
                if (saved) {
                    QVERIFY(ZvClientTest::setZvieHomepage(c.display, kHomepage));
                    QTRY_VERIFY_WITH_TIMEOUT(ZvCommon::getStrFromFile(answerFile).contains("homepage=\"" + kHomepage + "\""),
                                             30000);
                } else {
                    QVERIFY(!QFileInfo::exists(answerFile));
                }
            }
        }

        // The end: nobody touches JQ from here on.
        if (forced) {
            QCOMPARE(teacherPost(c.room, "changestustate.ashx", "ftype=2&stucodeid=" + c.room.candidateCode.toUtf8()),
                     QString::fromUtf8("操作指令已发送。"));
        } else {
            QVERIFY2(c.beforeTheTimeUp(kExamMinutes) && stateAndScore(c.room).startsWith("1,"),
                     "the exam's time ran out before the question was ready");
        }
        const int bound = (forced ? 0 : kExamMinutes * 60000) + ZvStudentDialog::SaveGraceMs + 120000;
        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in", bound);
        QString typed;
        if (question == "typing") {
            // What was typed by the end counts: more than was saved before it.
            typed = storedAnswer(c.room, target.second);
            QVERIFY2(typed.size() >= typedFirst.size() + 2 && (typedFirst + typedOn).startsWith(typed), qPrintable(typed));
            score = ZvTest::typingScore(typed, sample);
        }
        // Operation answers are scored by the room's evaluation after the hand-in.
        QTRY_COMPARE_WITH_TIMEOUT(stateAndScore(c.room), "2," + QString::number(score), 120000);
        if (question == "lab") {
            QCOMPARE(ZvClientTest::valuesIn(storedAnswer(c.room, target.second), 5),
                     QStringList({QString::fromUtf8("操作正确"), QString::fromUtf8("操作正确,但在帮助下完成")}));
        }
        if (!taskProgram.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(taskProgram), QList<qint64>(), 30000);
        checkJqEndedTheExam(c, score);
    }
};

class tst_JqExamEnd : public ZvExamEndTest
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    // The teacher's forced hand-in (强制交卷).
    void forcedHandIn_data()
    {
        addColumns();
        QTest::newRow("zvip, nothing saved") << "forced" << "zvip" << false << 0;
        QTest::newRow("zvie, homepage saved") << "forced" << "zvie" << true << 10;
        QTest::newRow("typing test, typing on at the end") << "forced" << "typing" << true << -1;
        QTest::newRow("lab item, its record") << "forced" << "lab" << true << 0;
    }

    void forcedHandIn() { endWithAQuestionOpen(); }
};

class tst_JqTimeUp : public ZvExamEndTest
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    // The exam's time running out: a finish that fails asks the candidate
    // once to save, for a short time, then the question ends as it stands.
    void timeUp_data()
    {
        addColumns();
        QTest::newRow("zvip, nothing saved") << "time" << "zvip" << false << 0;
        QTest::newRow("zvie, homepage saved") << "time" << "zvie" << true << 10;
    }

    void timeUp() { endWithAQuestionOpen(); }

    // The time runs out while the page asks whether to hand in: the window
    // closes unanswered and JQ hands the paper in as the end's hand-in,
    // never as one the candidate confirmed.
    void timeUpWithTheHandInQuestionOpen()
    {
        ZvExamEndCase c;
        const QString failure = c.start({"--assess=0", QString("--examtime=%1").arg(kExamMinutes)});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString text = QString::fromUtf8("交卷后不能再作答，确定要交卷吗？");
        const ZvClientTest::MessageButtons ok = ZvClientTest::messageButtonsOf(text);
        QVERIFY(ok.size.isValid());
        QVERIFY(ZvClientTest::pressBeforeHandIn(c.display, kExamScreen, 1)); // 交卷
        QString asking;
        QTRY_VERIFY_WITH_TIMEOUT(!(asking = ZvClientTest::messageWindow(c.display, ok.size)).isEmpty(), 30000);
        QVERIFY2(c.beforeTheTimeUp(kExamMinutes), "the exam's time ran out before the question");
        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in",
                                  kExamMinutes * 60000 + 120000);
        checkJqEndedTheExam(c, 0);
    }

    // The time runs out with zvip open and nothing saved: the candidate is
    // asked to save. The teacher's mark meanwhile shows beside the ask and
    // goes; the ask stays for its time, then the question ends as it stands
    // and JQ hands the paper in.
    void askToSaveOutlivesANotice()
    {
        ZvExamEndCase c;
        const QString failure = c.start({"--assess=0", QString("--examtime=%1").arg(kExamMinutes)});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QPair<int, QString> target = ZvClientTest::stepsToQuestion(c.room, 26);
        QVERIFY(target.first > 0);
        QVERIFY(ZvClientTest::pressBeforeHandIn(c.display, kExamScreen, target.first));
        QVERIFY2(!c.display.window(QString::fromUtf8("操作要求")).isEmpty(), "the student panel does not show");
        QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(c.program("zvip")).size(), 1, 30000);
        QVERIFY(!c.display.window(QString::fromUtf8("本地连接 状态")).isEmpty());
        QVERIFY2(c.beforeTheTimeUp(kExamMinutes), "the exam's time ran out before the question was ready");

        // The ask, once the time ran out.
        const ZvClientTest::MessageButtons told = ZvClientTest::messageButtonsOf(
            QString::fromUtf8("请根据题目要求保存文档,文档正确存放路径为x:\\doc\\answer.xml"), false);
        QString ask;
        QTRY_VERIFY2_WITH_TIMEOUT(!(ask = ZvClientTest::messageWindow(c.display, told.size)).isEmpty(),
                                  "the candidate is not asked to save", kExamMinutes * 60000 + 120000);
        QElapsedTimer asked;
        asked.start();
        QCOMPARE(ZvClientTest::messageWindows(c.display), QStringList{ask});

        // The mark; it shows beside the ask and goes, the ask stays.
        QTRY_VERIFY2_WITH_TIMEOUT(ZvClientTest::linkTaken(c.room.linkPort), "JQ's link is not taken", 30000);
        QCOMPARE(teacherPost(c.room, "changestustate.ashx", "ftype=3&stucodeid=" + c.room.candidateCode.toUtf8()),
                 QString::fromUtf8("操作成功"));
        const auto notices = [&] {
            QStringList found = ZvClientTest::messageWindows(c.display);
            found.removeAll(ask);
            return found;
        };
        bool came = false;
        const auto noticeWentOrAsk = [&] {
            const bool now = !notices().isEmpty();
            came = came || now;
            return (came && !now) || !ZvClientTest::messageWindows(c.display).contains(ask);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(noticeWentOrAsk(), "the notice does not go", 30000);
        const qint64 at = asked.elapsed();
        QVERIFY2(ZvClientTest::messageWindows(c.display).contains(ask),
                 qPrintable(QString("the ask went %1 s after it showed, %2")
                                .arg(at / 1000)
                                .arg(came ? "a notice beside it" : "no notice beside it")));
        QVERIFY2(came, "no notice came beside the ask");
        QVERIFY2(at < ZvStudentDialog::SaveGraceMs, "the notice outlasted the ask's time");

        // The ask goes once its time is over; then the end as it stands.
        QTRY_VERIFY_WITH_TIMEOUT(!ZvClientTest::messageWindows(c.display).contains(ask),
                                 ZvStudentDialog::SaveGraceMs + 60000);
        QVERIFY2(asked.elapsed() > ZvStudentDialog::SaveGraceMs - 5000, "the ask went before its time");
        QTRY_COMPARE_WITH_TIMEOUT(stateAndScore(c.room), QString("2,0"), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(c.program("zvip")), QList<qint64>(), 30000);
        checkJqEndedTheExam(c, 0);
    }
};

// The room's end of an exam reaching JQ as a school meets it: the teacher's
// 结束场次 right after the candidate's 开始考试, and the end (结束场次 or
// 强制交卷) of an exam longer than two hours, with the paper or zvip open.
// JQ hands in by itself within seconds, never the room's own hand-in after
// its grace time; an answer given after the end does not count.
class tst_JqRoomEnd : public ZvExamEndTest
{
    Q_OBJECT

    // Up on the judgement question focused before the end: 正确 chosen
    // after the end, which must not count.
    static void answerAfterTheEnd(ZvExamEndCase &c)
    {
        Q_UNUSED(c.display.xdo({"key", "Up"}));
    }

    static void checkTheEndIsJqs(ZvExamEndCase &c, const QString &judgement)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(stateAndScore(c.room).startsWith("2,"), "not handed in", 30000);
        QVERIFY2(!roomLog(c.room).contains(QString::fromUtf8("已由服务器交卷")), "the room handed in, not JQ");
        QVERIFY2(storedChoice(c.room, judgement) != "T", "an answer given after the end was taken");
        checkJqEndedTheExam(c, 0);
    }

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    // 结束场次 within seconds of 开始考试.
    void endRightAfterTheStart()
    {
        ZvExamEndCase c;
        const QString failure = c.start({"--assess=0"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QPair<int, QString> judgement = ZvClientTest::stepsToQuestion(c.room, 3);
        QVERIFY(judgement.first > 0);
        QVERIFY(ZvClientTest::focusBeforeHandIn(c.display, kExamScreen, judgement.first));
        QVERIFY(teacherPost(c.room, "editbatch.ashx", "batchtype=2").isEmpty());
        answerAfterTheEnd(c);
        checkTheEndIsJqs(c, judgement.second);
    }

    // A 150-minute exam: the room's end takes whatever time is left.
    void endOfALongExam_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("open");
        QTest::newRow("结束场次, the paper") << "batch" << "paper";
        QTest::newRow("结束场次, zvip") << "batch" << "zvip";
        QTest::newRow("强制交卷, the paper") << "forced" << "paper";
        QTest::newRow("强制交卷, zvip") << "forced" << "zvip";
    }

    void endOfALongExam()
    {
        QFETCH(QString, end);
        QFETCH(QString, open);
        ZvExamEndCase c;
        const QString failure = c.start({"--assess=0", "--examtime=150"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QPair<int, QString> judgement = ZvClientTest::stepsToQuestion(c.room, 3);
        QVERIFY(judgement.first > 0);
        QString taskProgram;
        if (open == "zvip") {
            const QPair<int, QString> question = ZvClientTest::stepsToQuestion(c.room, 26);
            QVERIFY(question.first > 0);
            QVERIFY(ZvClientTest::pressBeforeHandIn(c.display, kExamScreen, question.first));
            taskProgram = c.program("zvip");
            QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(taskProgram).size(), 1, 30000);
            QVERIFY(!c.display.window(QString::fromUtf8("本地连接 状态")).isEmpty());
        } else {
            QVERIFY(ZvClientTest::focusBeforeHandIn(c.display, kExamScreen, judgement.first));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(ZvClientTest::linkTaken(c.room.linkPort), "JQ's link is not taken", 60000);
        if (end == "batch")
            QVERIFY(teacherPost(c.room, "editbatch.ashx", "batchtype=2").isEmpty());
        else
            QCOMPARE(teacherPost(c.room, "changestustate.ashx", "ftype=2&stucodeid=" + c.room.candidateCode.toUtf8()),
                     QString::fromUtf8("操作指令已发送。"));
        if (open == "paper")
            answerAfterTheEnd(c);
        checkTheEndIsJqs(c, judgement.second);
        if (!taskProgram.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::processesOf(taskProgram), QList<qint64>(), 30000);
    }
};

// Extra time given right after JQ was started again in the exam: on the
// link already, or not yet (given while JQ shows the start page). JQ hands
// in when the room's count says the time is up, with the time given, not
// before it and not long after it.
class tst_JqRoomTime : public ZvExamEndTest
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    void extraTimeAfterARestart_data()
    {
        QTest::addColumn<bool>("beforeTheStart");
        QTest::newRow("given right after the paper shows") << false;
        QTest::newRow("given before 开始考试") << true;
    }

    void extraTimeAfterARestart()
    {
        QFETCH(bool, beforeTheStart);
        const int examSeconds = 120;
        ZvExamEndCase c;
        // The room counts the candidates' time every 5 s.
        const QString failure = c.start({"--assess=0", "--examtime=2"}, QString(), {{"ZV_STUDENT_STEP_MS", "5000"}});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // A minute used, then JQ is killed and started again.
        QTRY_VERIFY_WITH_TIMEOUT(usedSeconds(c.room) >= 60, 90000);
        QVERIFY(stateAndScore(c.room).startsWith("1,"));
        QVERIFY(c.killJq());
        const QString again = c.startJq(beforeTheStart);
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QString told;
        if (beforeTheStart) {
            QVERIFY(ZvClientTest::logInFromTheKeyboard(c.display, kExamScreen, c.room.candidateCode,
                                                       c.room.candidatePassword));
            QTRY_VERIFY_WITH_TIMEOUT(exchanged(c.relay, "GET /student/studentindex.html"), 30000);
            told = teacherPost(c.room, "changestustate.ashx", "ftype=4&mes=60&stucodeid=" + c.room.candidateCode.toUtf8());
            QCOMPARE(told, QString::fromUtf8("考试机未连接,未能立即通知考生,考试机重新连接后通知。实际加时1分"));
            QVERIFY(ZvClientTest::startFromTheStartPage(c.display, kExamScreen));
            c.clients = ZvClientTest::childrenOf(c.jq.processId());
        } else {
            told = teacherPost(c.room, "changestustate.ashx", "ftype=4&mes=60&stucodeid=" + c.room.candidateCode.toUtf8());
            QVERIFY2(told.endsWith(QString::fromUtf8("实际加时1分")), qPrintable(told));
        }
        // The room's count at JQ's hand-in: the exam's time and the minute
        // given used up, within a few of the room's steps.
        int used = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((used = usedSeconds(c.room), stateAndScore(c.room).startsWith("2,")), "not handed in",
                                  (examSeconds + 60) * 1000 + 60000);
        QVERIFY2(used >= examSeconds - 12, qPrintable(QString("handed in at %1 s used").arg(used)));
        QVERIFY2(used <= examSeconds + 25, qPrintable(QString("handed in at %1 s used").arg(used)));
        QVERIFY2(!roomLog(c.room).contains(QString::fromUtf8("已由服务器交卷")), "the room handed in, not JQ");
        checkJqEndedTheExam(c, 0);
    }
};

ZV_TEST(tst_JqExamEnd)
ZV_TEST(tst_JqTimeUp)
ZV_TEST(tst_JqRoomEnd)
ZV_TEST(tst_JqRoomTime)
#include "tst_jqexamend.moc"
