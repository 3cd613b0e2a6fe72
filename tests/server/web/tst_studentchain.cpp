// The student endpoints over real HTTP on 127.0.0.1 against the paper
// tests' fixture room: the exam time and its start time, the paper pages,
// the hand-in in each of its states and ways (deferred, scored at once,
// scoring that fails), the score and its page, answers after a hand-in,
// taking a question out of the candidate's own paper, and the endpoints
// that read the answer database and the question store.
#include "chttpiocontext.h"
#include "chttpsvriocontext.h"
#include "ciocp.h"
#include "tzvexambatch.h"
#include "tzvsyndata.h"
#include "zvdispatcher.h"
#include "zvpagecache.h"
#include "zvpaperfixture.h"
#include "zvscoringworkers.h"
#include "zvtest.h"
#include "zvwebtestclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QtTest>

#include <netinet/in.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
}

QByteArray post(const QByteArray &target, const QByteArray &body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

const QByteArray kAccount = "usercode=s1&userpasswd=secret";

// The settings row with the values these tests turn.
QVariantMap settings(int assess, int showscore = 1, int papermethod = 0, int viewpaper = 1)
{
    QVariantMap row = ZvPaperFixture::settingsRow(papermethod);
    row.insert(QStringLiteral("examstate"),
               QStringLiteral("<examstate><examtime>60</examtime><htmltitle>期末考试</htmltitle><assess>%1</assess>"
                              "<showscore>%2</showscore><papermethod>%3</papermethod><viewpaper>%4</viewpaper></examstate>")
                   .arg(assess)
                   .arg(showscore)
                   .arg(papermethod)
                   .arg(viewpaper));
    return row;
}

QString studentRow(const QString &columns)
{
    return ZvPaperFixture::query(QStringLiteral("select ") + columns
                                 + QStringLiteral(" from Examination_Student where Examination_Student_code='s1'"));
}

bool loadStore()
{
    const bool saved = isbackserver;
    isbackserver = true;
    tzvsyndata syndata;
    const bool loaded = syndata.LoadQuestionToMap();
    isbackserver = saved;
    return loaded;
}

} // namespace

class TestStudentChain : public QObject
{
    Q_OBJECT

    CIOCP *engine = nullptr;
    CHttpSvrIoContext *listener = nullptr;
    quint16 port = 0;
    tzvsyndata *syndata = nullptr;
    tzvCommitRule *evaluation = nullptr;

    QByteArray body(const QByteArray &request)
    {
        ZvWebTestClient client(port);
        if (!client.send(request))
            return QByteArray();
        return ZvWebTestClient::bodyOf(client.readReply());
    }
    QString text(const QByteArray &request) { return QString::fromUtf8(body(request)); }
    QJsonObject json(const QByteArray &request) { return QJsonDocument::fromJson(body(request)).object(); }
    static QString msg(const QJsonObject &reply) { return reply.value("data").toObject().value("msg").toString(); }

    // A logged-in candidate: a copy of the fixture paper as answer
    // database, no answer file uploaded yet.
    ZvRoomStudent candidateWithPaper(ZvPaperFixture &room, int state = 1)
    {
        room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A"));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1), state);
        syndata->Createpapertwo(student.data());
        ZvPaperFixture::exec(QStringLiteral("update Zizezizidi_RUDMaterial set Zizezizidi_RUDMaterial_content=null"),
                             student->dbpath);
        return student;
    }

private slots:
    void initTestCase()
    {
        ZvDispatcher::install();
        engine = new CIOCP;
        listener = new CHttpSvrIoContext;
        QVERIFY(engine->Start());
        QVERIFY(listener->StartSvr(0, INADDR_LOOPBACK));
        port = listener->LocalPort();
    }

    void cleanupTestCase()
    {
        if (engine)
            engine->Stop();
        delete listener;
        delete engine;
        CHttpIoContext::setJobHandler(nullptr);
        ZvPageCache::clear();
    }

    void init()
    {
        syndata = new tzvsyndata;
        tzvsyndata::setserverinstance(syndata);
        evaluation = new tzvCommitRule;
        tzvCommitRule::setserverinstance(evaluation);
        ZvWebRoom::setServerTime(QDateTime(QDate(2026, 6, 20), QTime(9, 0, 0)));
        batchrunning = 1;
    }

    void cleanup()
    {
        batchrunning = 0;
        tzvCommitRule::setserverinstance(nullptr);
        delete evaluation;
        tzvsyndata::setserverinstance(nullptr);
        delete syndata;
    }

    void testExamTimeStoresTheStartOnce()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        ZvWebRoom::examslot().load(settings(1));
        candidateWithPaper(room);
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Examination_Student set Examination_Student_startTime='',"
                                                    "Examination_Student_remainstime=600")));
        QCOMPARE(text(get("/student/Getstudenttime.ashx?" + kAccount)), QStringLiteral("+OK3000"));
        ZvWebRoom::setServerTime(QDateTime(QDate(2026, 6, 20), QTime(9, 10, 0)));
        QCOMPARE(text(get("/student/Getstudenttime.ashx?" + kAccount)), QStringLiteral("+OK3000"));
        QCOMPARE(studentRow(QStringLiteral("Examination_Student_startTime")), QStringLiteral("2026-06-20 09:00:00"));
    }

    void testHandIn_data()
    {
        QTest::addColumn<int>("assess");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("paper"); // "none", "answered", "empty"
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stateAfter");
        QTest::addColumn<QString>("row"); // inceptASIRes,dbstate,score
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("outbox");
        QTest::newRow("under way") << 0 << 5 << "answered" << false << "正在交卷中" << 5 << "0,0,0" << false << false;
        QTest::newRow("handed in already") << 0 << 2 << "answered" << true << "1" << 2 << "0,0,0" << false << false;
        QTest::newRow("deferred") << 1 << 1 << "answered" << true << "1" << 2 << "1,2,0" << true << false;
        QTest::newRow("deferred by the forced path") << 2 << 1 << "answered" << true << "1" << 2 << "1,2,0" << true << false;
        QTest::newRow("scored at once") << 0 << 1 << "answered" << true << "1" << 2 << "3,2,2" << false << true;
        // Never logged in (the login makes the answer database): refused.
        QTest::newRow("no answer database") << 0 << 1 << "none" << false << "" << 1 << "0,0,0" << false << false;
        // A scoring that fails leaves the candidate to the evaluation, not at 0.
        QTest::newRow("scoring fails") << 0 << 1 << "empty" << true << "1" << 2 << "1,2,0" << true << false;
    }

    void testHandIn()
    {
        QFETCH(int, assess);
        QFETCH(int, state);
        QFETCH(QString, paper);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QFETCH(int, stateAfter);
        QFETCH(QString, row);
        QFETCH(bool, queued);
        QFETCH(bool, outbox);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        ZvWebRoom::examslot().load(settings(assess));
        ZvRoomStudent student;
        if (paper == QLatin1String("none")) {
            student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1), state);
        } else {
            student = candidateWithPaper(room, state);
            QVERIFY(QFileInfo::exists(appdir + student->dbpath));
            // Q1 answered right; nothing assessed yet.
            QVERIFY(ZvPaperFixture::exec(
                paper == QLatin1String("empty")
                    ? QStringLiteral("delete from Zizezizidi_AssessmentItem")
                    : QStringLiteral("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer='';"
                                     "update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer='A' where "
                                     "Zizezizidi_AssessmentItem_guid='Q1';update Zizezizidi_RUDRuleItem set "
                                     "Zizezizidi_RUDRuleItem_argv=''"),
                student->dbpath));
        }
        QVERIFY(loadStore());
        const QJsonObject reply = json(get("/student/commitpaper.ashx?" + kAccount));
        QCOMPARE(reply.value("result").toBool(), result);
        QCOMPARE(msg(reply), message);
        QCOMPARE(student->Getstate(), stateAfter);
        QCOMPARE(studentRow(QStringLiteral("Examination_Student_inceptASIRes,Examination_Student_dbstate,"
                                           "Examination_Student_score")),
                 row);
        QCOMPARE(evaluation->queuedcodes(), queued ? QStringList{QStringLiteral("s1")} : QStringList());
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select RuRA_Message_Message_to from RuRA_Message_Message where "
                                                      "RuRA_Message_Message_guid='%1'")
                                           .arg(ZvPaperFixture::guid(1))),
                 outbox ? QStringLiteral("uploadscore") : QString());
        if (row.startsWith(QLatin1String("1,")) || row.startsWith(QLatin1String("3,")))
            QCOMPARE(studentRow(QStringLiteral("Examination_Student_submitTime")), QStringLiteral("2026-06-20 09:00:00"));
        QCOMPARE(QFileInfo::exists(appdir + QStringLiteral("log/s1.txt")), paper == QLatin1String("empty"));
    }

    // Hand-ins of one candidate at once: one does the work, the others are
    // told it is under way or done; one score, one outbox row.
    void testConcurrentHandInsWriteOnce()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        ZvWebRoom::examslot().load(settings(0));
        const ZvRoomStudent student = candidateWithPaper(room);
        QVERIFY(loadStore());
        constexpr int kRequests = 8;
        std::atomic<int> done{0};
        std::atomic<int> busy{0};
        std::atomic<int> other{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kRequests; ++i) {
            threads.emplace_back([&] {
                ZvWebTestClient client(port);
                if (!client.send(get("/student/commitpaper.ashx?" + kAccount))) {
                    ++other;
                    return;
                }
                const QJsonObject reply = QJsonDocument::fromJson(ZvWebTestClient::bodyOf(client.readReply(20000))).object();
                const QString message = reply.value("data").toObject().value("msg").toString();
                if (reply.value("result").toBool() && message == QLatin1String("1"))
                    ++done;
                else if (!reply.value("result").toBool() && message == QStringLiteral("正在交卷中"))
                    ++busy;
                else
                    ++other;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(other.load(), 0);
        QVERIFY(done.load() >= 1);
        QCOMPARE(done.load() + busy.load(), kRequests);
        QCOMPARE(student->Getstate(), 2);
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select count(1) from RuRA_Message_Message")), QStringLiteral("1"));
        QCOMPARE(studentRow(QStringLiteral("Examination_Student_inceptASIRes")), QStringLiteral("3"));
    }

    void testScore()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        ZvWebRoom::examslot().load(settings(1, 1, 0, 0));
        const ZvRoomStudent student = candidateWithPaper(room, 1);
        QCOMPARE(text(get("/student/GetScore.ashx?" + kAccount)), QStringLiteral("ERR未交卷暂不支持查看成绩。"));
        student->Setstate(2);
        QCOMPARE(text(get("/student/GetScore.ashx?" + kAccount)), QStringLiteral("ERR")); // not summed yet
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Examination_Student set Examination_Student_inceptASIRes=3,"
                                                    "Examination_Student_score=87.5")));
        QCOMPARE(text(get("/student/GetScore.ashx?" + kAccount)), QStringLiteral("+OKSCORE87.5"));

        ZvPageCache::insert(ZvPageCache::key(appdir + QStringLiteral("zvproxydata/score.html")),
                            QStringLiteral("{信息技术中考}|{初中毕业升学考试加试信息技术}|诺维考号|诺维姓名|诺维密码|诺维试卷状态")
                                .toUtf8());
        QCOMPARE(text(get("/student/score.html?" + kAccount)),
                 QStringLiteral("期末考试|期末|s1|考生s1|secret|none"));
        ZvPageCache::clear();
        QCOMPARE(text(get("/student/score.html?" + kAccount)), QStringLiteral("成绩页面丢失"));
    }

    void testPaperPages()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        ZvWebRoom::examslot().load(settings(1));
        const ZvRoomStudent student = candidateWithPaper(room, 1);
        QCOMPARE(text(get("/student/paper.html?" + kAccount)), QStringLiteral("试卷页面丢失"));
        ZvPageCache::insert(ZvPageCache::key(appdir + QStringLiteral("zvproxydata/paper.html")), "PAPER");
        ZvPageCache::insert(ZvPageCache::key(appdir + QStringLiteral("zvproxydata/paper2.html")), "ONE QUESTION");
        ZvPageCache::insert(ZvPageCache::key(appdir + QStringLiteral("zvproxydata/login.html")), "LOGIN");
        QCOMPARE(text(get("/student/paper.html?" + kAccount)), QStringLiteral("PAPER"));
        ZvWebRoom::examslot().load(settings(1, 1, 2));
        QCOMPARE(text(get("/student/paper.html?" + kAccount)), QStringLiteral("ONE QUESTION"));
        // Reading the paper again is for those who have handed in.
        QCOMPARE(text(get("/student/viewpaper.html?" + kAccount)), QStringLiteral("ERR"));
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Examination_Student set Examination_Student_dbstate=2")));
        QCOMPARE(text(get("/student/viewpaper.html?" + kAccount)), QStringLiteral("ONE QUESTION"));
        student->Setstate(2);
        QCOMPARE(text(get("/student/paper.html?" + kAccount)), QStringLiteral("LOGIN"));
        ZvPageCache::clear();
    }

    // Answers are stored while the exam runs. Before the start and after
    // the hand-in nothing is stored, cleared or taken out of the paper, and
    // no save is answered as a success; after the hand-in no time request
    // either: the candidate's page ends the exam on it.
    void testAnswersAfterHandInAreRefused_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("not started") << 0 << "考试尚未开始,请先开始考试。";
        QTest::newRow("handed in") << 2 << "你已经交卷";
        QTest::newRow("score uploaded") << 3 << "你已经交卷";
        QTest::newRow("paper uploaded") << 4 << "你已经交卷";
        QTest::newRow("hand-in under way") << 5 << "正在交卷中";
    }

    void testAnswersAfterHandInAreRefused()
    {
        QFETCH(int, state);
        QFETCH(QString, message);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        const ZvRoomStudent student = candidateWithPaper(room);
        const QString answer = QStringLiteral("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem "
                                              "where Zizezizidi_AssessmentItem_guid='Q2'");
        QJsonObject reply = json(post("/student/update.ashx?" + kAccount, "htmlid=102&action=save&questionguid=q2&answer=A%2CB"));
        QCOMPARE(reply.value("result").toBool(), true);
        QCOMPARE(ZvPaperFixture::query(answer, student->dbpath), QStringLiteral("A,B"));
        student->Setstate(state);
        reply = json(post("/student/update.ashx?" + kAccount, "htmlid=102&action=save&questionguid=Q2&answer=C"));
        QCOMPARE(reply.value("result").toBool(), false);
        QCOMPARE(msg(reply), message);
        // The client's own upload takes the plain reply.
        QCOMPARE(text(post("/student/update.ashx?" + kAccount, "htmlid=102&action=uploaddata&questionguid=Q2&answer=D")),
                 "ERR" + message);
        QCOMPARE(ZvPaperFixture::query(answer, student->dbpath), QStringLiteral("A,B"));
        const QString count = QStringLiteral("select count(1) from Zizezizidi_AssessmentItem");
        const QString questions = ZvPaperFixture::query(count, student->dbpath);
        QCOMPARE(msg(json(post("/student/bindpaper.ashx", kAccount + "&qguid=Q2"))), message);
        QCOMPARE(msg(json(post("/student/clearquestion.ashx", kAccount + "&action=clear&questionguid=Q2"))), message);
        QCOMPARE(ZvPaperFixture::query(count, student->dbpath), questions);
        QCOMPARE(ZvPaperFixture::query(answer, student->dbpath), QStringLiteral("A,B"));
        if (state == 0)
            return; // its time is that of a candidate who has not started
        const QString time = text(get("/student/Getstudenttime.ashx?" + kAccount));
        if (state == 5)
            QVERIFY2(time.startsWith("+OK"), qPrintable(time));
        else
            QCOMPARE(time, QStringLiteral("ERR你已经交卷"));
    }

    // bindpaper.ashx takes a question out of the caller's own answer
    // database only; a quote in the guid stays a value.
    void testBindPaperTouchesOnlyTheOwnPaper()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("B.bak"), QStringLiteral("B")));
        const ZvRoomStudent other = room.candidate(QStringLiteral("s2"), ZvPaperFixture::guid(2));
        QCOMPARE(syndata->Createpapertwo(other.data()), QStringLiteral("+OK"));
        const ZvRoomStudent student = candidateWithPaper(room);
        const QString count = QStringLiteral("select count(1) from Zizezizidi_AssessmentItem");
        QCOMPARE(json(post("/student/bindpaper.ashx", kAccount + "&qguid=Q1")).value("result").toBool(), true);
        QCOMPARE(json(post("/student/bindpaper.ashx", kAccount + "&qguid=Q1' or '1'='1")).value("result").toBool(), true);
        QCOMPARE(ZvPaperFixture::query(count, student->dbpath), QStringLiteral("9"));
        QCOMPARE(ZvPaperFixture::query(count, other->dbpath), QStringLiteral("10"));
    }

    void testAnswerDatabaseEndpoints()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(loadStore());
        const ZvRoomStudent student = candidateWithPaper(room);
        QCOMPARE(msg(json(post("/student/getquestionsize.ashx", kAccount + "&qguid=Q5"))), QStringLiteral("8"));
        QCOMPARE(msg(json(post("/student/getquestionsize.ashx", kAccount))), QStringLiteral("0"));
        QCOMPARE(text(get("/student/getdata.ashx?" + kAccount + "&action=aamMaterialDoc&questionguid=q5")),
                 QStringLiteral("WORD-DOC"));
        QVERIFY(text(get("/student/getdata.ashx?" + kAccount + "&action=aammaterialxml&questionguid=Q5"))
                    .startsWith(QStringLiteral("OK+")));
        QCOMPARE(text(get("/student/getdata.ashx?" + kAccount + "&action=aammaterialdoc&questionguid=Q1")),
                 QStringLiteral("ERR文件没有找到"));
        QCOMPARE(text(get("/student/getdata.ashx?" + kAccount + "&action=other&questionguid=Q5")),
                 QStringLiteral("ERR文件没有找到"));
        const QJsonObject cleared = json(post("/student/clearquestion.ashx", kAccount + "&action=clear&questionguid=Q5"));
        QCOMPARE(cleared.value("result").toBool(), true);
        QCOMPARE(msg(json(post("/student/getquestionsize.ashx", kAccount + "&qguid=Q5"))), QStringLiteral("0"));
        const QJsonObject progress = json(get("/student/checkpaperstate.ashx?" + kAccount));
        QCOMPARE(progress.value("result").toBool(), true);
        // Any other name: the parameters first, then an empty reply.
        QCOMPARE(text(get("/student/other.ashx?" + kAccount)), QStringLiteral("ERR参数出错"));
        QCOMPARE(text(get("/student/other.ashx?" + kAccount + "&action=x&questionguid=Q1")), QString());
        Q_UNUSED(student)
    }
};

ZV_TEST(TestStudentChain)
#include "tst_studentchain.moc"
