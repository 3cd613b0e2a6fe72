// The end of a batch as a school meets it: the room server and the central
// stand-in from their folders, two exam machines each with JQ from its
// laid-out folder on a display of its own (the second in a network
// namespace of its own, so that the room tells the two apart by address as
// it tells student machines apart), driven from the keyboard; the teacher
// ends the batch, and later hands in candidates, with the requests the
// teacher page sends.
#include "zvclienttestenv.h"
#include "zvdemoroomserver.h"
#include "zvholdingrelay.h"
#include "zvjqkeyboard.h"
#include "zvjqoutside.h"
#include "zvmachine.h"
#include "zvproxytest.h"
#include "zvxdisplay.h"

#include "zvcentralprocess.h"

#include <QDir>
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <memory>

using namespace ZvClientTest;

namespace {

const QSize kScreen(1280, 1024);
const QString kTeacher = QStringLiteral("usercode=100001&userpasswd=demo301");

// One exam machine: its display, JQ's folder, drives and channel folder.
struct ExamMachine
{
    XDisplay display;
    QTemporaryDir layout;
    QTemporaryDir drives;
    QTemporaryDir sockets;
    QProcess jq;
    QString folder() const { return layout.path() + "/jq"; }
    // JQ's output, kept in a file (supervisor and client).
    QString output() const { return layout.path() + "/jq.txt"; }
    // JQ has taken the hand-in and left the exam for the score page: it
    // says so as it unlocks its window.
    bool examOver() const { return examsOver() > 0; }
    int examsOver() const { return ZvCommon::getStrFromFile(output()).count("考试解锁"); }
    ~ExamMachine() { stopJq(jq); }
};

} // namespace

class tst_JqBatchEnd : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    // Each test's room server and its desktop.
    std::unique_ptr<DemoRoomServer> room;
    std::unique_ptr<QTemporaryDir> home;

    QString query(const QString &sql, const QString &database = QStringLiteral("proxy.db"))
    {
        return ZvTest::onlookerQuery(sql, room->dir.path() + "/" + database);
    }

    QString guidOf(const QString &code)
    {
        return query("select Examination_Student_guid from Examination_Student where Examination_Student_code='" + code + "'");
    }

    // The candidate's answer database, as the room names it.
    QString answersOf(const QString &code) { return "zvproxydata/db/" + guidOf(code).toUpper() + ".db"; }

    // dbstate,score of the candidate in proxy.db.
    QString handedIn(const QString &code)
    {
        return query("select Examination_Student_dbstate,Examination_Student_score from Examination_Student where "
                     "Examination_Student_code='" + code + "'");
    }

    QJsonObject teacher(const QString &endpoint, const QString &form)
    {
        return QJsonDocument::fromJson(
                   commonInstance->synchronizationpost(room->url("teacher/" + endpoint), kTeacher + "&" + form).toUtf8())
            .object();
    }

    // The room's demo with the central stand-in, scoring at the hand-in.
    void startRoom()
    {
        QVERIFY(QDir().mkpath(home->path() + "/Desktop"));
        const QString failure = room->start({central.url(QString()), "--assess=0"}, true,
                                           {{"HOME", home->path()}, {"XDG_CONFIG_HOME", home->path() + "/.config"}});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // JQ of a machine laid out for the room at url, started there (on
    // another machine when one is given) and the candidate's exam started
    // from the keyboard.
    void startExam(ExamMachine &m, const QString &url, const QString &code, const QString &password,
                   const Machine *on = nullptr)
    {
        QVERIFY(!m.display.start(kScreen).isEmpty());
        QVERIFY(copyJqFolder(m.folder(), url));
        QVERIFY(startJqOfFolder(m.jq, m.folder(), m.sockets.path(), m.drives.path(), m.display.name,
                                QProcessEnvironment::systemEnvironment(), on, m.output()));
        QVERIFY2(startExamFromTheKeyboard(m.display, kScreen, code, password), qPrintable(code));
        QVERIFY(!m.examOver());
    }

    // The score of the typing answer stored: its share typed right, in tenths of its 10 points, rounded.
    int typingScore(const QString &code, const QString &sample)
    {
        const QString answers = answersOf(code);
        const QString stored = query("select Zizezizidi_RUDMaterial_content from Zizezizidi_RUDMaterial, "
                                     "Zizezizidi_AssessmentItem where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid="
                                     "Zizezizidi_AssessmentItem_guid and Zizezizidi_AssessmentItem_interactionType=25",
                                     answers);
        const QString typed = QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
        int right = 0;
        for (int i = 0; i < typed.size() && i < sample.size(); ++i)
            right += typed.at(i) == sample.at(i);
        return int(std::floor(qRound(right * 100.0 / sample.size()) / 10.0 + 0.5));
    }

private slots:
    void initTestCase()
    {
        programFolder();
        QVERIFY(central.start());
    }

    void init()
    {
        room.reset(new DemoRoomServer);
        home.reset(new QTemporaryDir);
    }

    void cleanup()
    {
        room.reset();
        home.reset();
    }

    // Two candidates in JQ when the teacher ends the batch: the first's last
    // typing save still on its way (the network holds its reply), the
    // second's answer saved; a third never logged in. Both JQs hand in on
    // their own, each once, with every answer the room took, and show the
    // score page; the score sheet and the central stand-in have both
    // scores; the third gets no login and no paper.
    void endOfTheBatchHandsEveryoneIn()
    {
        Machine other;
        const QString noMachine = other.start();
        if (!noMachine.isEmpty())
            QSKIP(qPrintable(noMachine));
        startRoom();
        if (QTest::currentTestFailed())
            return;
        HoldingRelay relay;
        const quint16 relayPort = relay.start(room->httpPort);
        QVERIFY(relayPort);
        const QString first = "20260001", second = "20260002", never = "20260003";

        ExamMachine a, b;
        startExam(a, QString("http://127.0.0.1:%1/").arg(relayPort), first, "123456");
        if (QTest::currentTestFailed())
            return;
        startExam(b, QString("http://%1:%2/").arg(other.hostAddress).arg(room->httpPort), second, "234567", &other);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(query("select Examination_Student_loginip from Examination_Student where Examination_Student_code='"
                       + second + "'"),
                 other.address);

        // The second candidate answers the judgement 正确 (right): saved.
        const QPair<int, QString> judgement = stepsToQuestion(*room, 3);
        QVERIFY(judgement.first > 0);
        // The keys reach the group's last option (错误); Up checks the one before.
        QVERIFY(focusBeforeHandIn(b.display, kScreen, judgement.first));
        QVERIFY(!b.display.xdo({"key", "Up"}).isNull());
        const QString answerOf = "select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                                 "Zizezizidi_AssessmentItem_guid='" + judgement.second + "'";
        QTRY_COMPARE_WITH_TIMEOUT(query(answerOf, answersOf(second)), QString("T"), 30000);

        // The first types the typing text; the save's reply is held.
        const QPair<int, QString> typing = stepsToQuestion(*room, 25);
        QVERIFY(typing.first > 0);
        const QString material = commonInstance->synchronizationget(room->url("student/getdata.ashx?usercode=" + first + "&userpasswd=123456"
                                                                  "&action=aammaterialxml&questionguid=" + typing.second),
                                                         10000);
        QVERIFY(material.startsWith("OK+"));
        QDomDocument rules;
        QVERIFY(rules.setContent(QByteArray::fromBase64(material.mid(3).toLatin1())));
        const QString sample = rules.elementsByTagName("parameter").at(0).toElement().text();
        relay.holdNextSave();
        QVERIFY(focusBeforeHandIn(a.display, kScreen, typing.first));
        QVERIFY(a.display.type(sample, 60));
        QTRY_VERIFY_WITH_TIMEOUT(relay.heldBytes() > 0, 30000);

        // 结束场次.
        const QJsonObject ended = teacher("editbatch.ashx", "batchtype=2");
        QVERIFY2(ended.value("result").toBool(), QJsonDocument(ended).toJson().constData());
        QTRY_VERIFY_WITH_TIMEOUT(b.examOver(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(handedIn(second), QString("2,2"), 30000);
        // The first one is still in the exam, its hand-in waiting for the
        // save: the teacher's 强制交卷 is told to its JQ; then the reply comes.
        QCOMPARE(handedIn(first).left(2), QString("1,"));
        const QJsonObject forced = teacher("changestustate.ashx", "ftype=2&stucodeid=" + first);
        QCOMPARE(forced.value("data").toObject().value("msg").toString(), QString("操作指令已发送。"));
        QTest::qWait(2000);
        QCOMPARE(handedIn(first).left(2), QString("1,"));
        relay.release();
        QByteArray shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &exchange : relay.exchanges()) {
                    if (exchange.first.contains("/student/GetScore.ashx") && exchange.second.startsWith("+OKSCORE"))
                        shown = exchange.second.mid(8);
                }
                return !shown.isEmpty();
            }(),
            60000);
        QTRY_VERIFY_WITH_TIMEOUT(a.examOver(), 30000);
        const int typed = typingScore(first, sample);
        QVERIFY2(typed > 0, "the typing answer was not stored");
        QCOMPARE(handedIn(first), "2," + QString::number(typed));
        QCOMPARE(QString::fromUtf8(shown), QString::number(typed));

        // Nobody new.
        QCOMPARE(commonInstance->synchronizationget(room->url("loginuser.ashx?usercode=" + never + "&userpasswd=345678"), 10000),
                 QString("ERR考试场次开启后重试。"));
        QCOMPARE(handedIn(never), QString("0,0"));
        QVERIFY(!QFile::exists(room->dir.path() + "/" + answersOf(never)));

        // The score sheet and the central service.
        const QString batch = query("select Examination_ExamBatch_guid from Examination_ExamBatch");
        const QJsonObject sheet = teacher("printbatchscore.ashx", "BatchGuid=" + batch);
        QVERIFY2(sheet.value("result").toBool(), QJsonDocument(sheet).toJson().constData());
        const QStringList sheets = QDir(home->path() + "/Desktop").entryList({"*.html"}, QDir::Files);
        QCOMPARE(sheets.size(), 1);
        const QString page = ZvCommon::getStrFromFile(home->path() + "/Desktop/" + sheets.first());
        QVERIFY2(page.contains("<td>" + first + "</td><td>王小明</td><td>" + QString::number(typed) + "</td>"), qPrintable(page));
        QVERIFY2(page.contains("<td>" + second + "</td><td>李华</td><td>2</td>"), qPrintable(page));
        QVERIFY2(page.contains("<td>" + never + "</td>"), qPrintable(page));
        QStringList scores;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                scores.clear();
                const QJsonObject got = QJsonDocument::fromJson(
                    commonInstance->synchronizationget(central.url("zvtest/upload/received"), 10000).toUtf8()).object();
                for (const QJsonValue &sent : got.value("scores").toArray())
                    scores << sent.toObject().value("score").toString().split('|');
                return scores.size() >= 2;
            }(),
            240000);
        scores.sort();
        QStringList expected{guidOf(first) + "," + QString::number(typed), guidOf(second) + ",2"};
        expected.sort();
        QCOMPARE(scores, expected);
    }

    // After the end of the batch: the teacher's 强制交卷 of a candidate whose
    // JQ was closed before the end hands it in at once, on the room; a
    // candidate whose JQ was closed and is started again logs in, and JQ
    // hands in by itself (the time is up) and shows the score page.
    void examsLeftBeforeTheEnd()
    {
        startRoom();
        if (QTest::currentTestFailed())
            return;
        const QString gone = "20260001", back = "20260002";
        {
            ExamMachine a;
            startExam(a, room->url(), gone, "123456");
        }
        if (QTest::currentTestFailed())
            return;
        ExamMachine b;
        startExam(b, room->url(), back, "234567");
        if (QTest::currentTestFailed())
            return;
        stopJq(b.jq);
        QVERIFY(teacher("editbatch.ashx", "batchtype=2").value("result").toBool());

        const QJsonObject told = teacher("changestustate.ashx", "ftype=2&stucodeid=" + gone);
        QCOMPARE(told.value("data").toObject().value("msg").toString(),
                 QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
        QVERIFY(handedIn(gone).startsWith("2,"));

        QCOMPARE(handedIn(back).left(2), QString("1,"));
        const int before = b.examsOver();
        QVERIFY(startJqOfFolder(b.jq, b.folder(), b.sockets.path(), b.drives.path(), b.display.name,
                                QProcessEnvironment::systemEnvironment(), nullptr, b.output()));
        QVERIFY(!b.display.window("JQ\\(V").isEmpty());
        // The room answers the paper's time request that the exam has ended:
        // JQ enters the exam only to hand in, at once. 开始考试 again while
        // the start page is not there yet.
        QVERIFY(logInFromTheKeyboard(b.display, kScreen, back, "234567"));
        QVERIFY2(pressStartUntil(b.display, kScreen, [&] { return b.examsOver() > before; }, 5000, 90000),
                 "JQ did not hand in");
        QTRY_VERIFY_WITH_TIMEOUT(handedIn(back).startsWith("2,") || handedIn(back).startsWith("4,"), 30000);
    }
};

ZV_TEST(tst_JqBatchEnd)
#include "tst_jqbatchend.moc"
