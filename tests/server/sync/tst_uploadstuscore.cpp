// The score-upload worker against the central stand-in over HTTP: the exam
// code check, the state, score and paper stages with the replies the
// central service can give, what the stand-in records, the identity file,
// the thread's loop and stop.
#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvsynctest.h"
#include "zvsyncworkers.h"
#include "zvguid.h"
#include "zvwebroom.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

const char kExamcode[] = "KS2026-0301";
const char kAdmin[] = "7A3F0C11-2B44-4E55-8D66-9E7788AA0B01";

QString guidOf(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

QStringList guidsOf(const QString &quotedList)
{
    QStringList guids;
    for (const QString &item : quotedList.split(QLatin1Char(',')))
        guids << item.mid(1, item.size() - 2);
    return guids;
}

} // namespace

class TstUploadStuScore : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    std::unique_ptr<ZvModelFixture> fixture;
    std::unique_ptr<TZVUploadStuScore> worker;
    QMutex messageLock;
    QStringList messages;

    void setting(const QString &name, const QString &value)
    {
        QCOMPARE(ZvSyncTest::centralPost(central, QStringLiteral("zvtest/upload/settings"), {{name, value}}),
                 QByteArray("+OK"));
    }

    QStringList allMessages()
    {
        QMutexLocker locker(&messageLock);
        return messages;
    }

    QStringList takeMessages()
    {
        QMutexLocker locker(&messageLock);
        const QStringList taken = messages;
        messages.clear();
        return taken;
    }

    // Candidates n..n+count-1: dbstate and examType as given, an outbox
    // row (state msg, -1 none) and a score (NULL when negative).
    bool addStudents(int first, int count, int dbstate, int examType, int msg, double score = 80)
    {
        QString sql;
        for (int n = first; n < first + count; ++n) {
            sql += QStringLiteral("insert into Examination_Student(Examination_Student_guid,Examination_Student_code,"
                                  "Examination_Student_dbstate,Examination_Student_examType,Examination_Student_score) "
                                  "values('%1','c%2',%3,%4,%5);")
                       .arg(guidOf(n))
                       .arg(n)
                       .arg(dbstate)
                       .arg(examType)
                       .arg(score < 0 ? QStringLiteral("null") : QString::number(score));
            if (msg >= 0)
                sql += QStringLiteral("insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_dbstate,"
                                      "RuRA_Message_Message_to) values('%1',%2,'uploadscore');")
                           .arg(guidOf(n))
                           .arg(msg);
        }
        return fixture->exec(sql);
    }

    // An answer database for candidate n, with exam code when not empty.
    bool addAnswerDb(int n, const QString &examcode = QString())
    {
        const QString db = QStringLiteral("zvproxydata/db/") + guidOf(n) + QStringLiteral(".db");
        if (!fixture->makeDb(db))
            return false;
        QString sql = QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                                     "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_answer) "
                                     "values('Q1',1,'A');");
        if (!examcode.isEmpty())
            sql += QStringLiteral("insert into Examination_ExamCode(Examination_ExamCode_guid) values('%1');").arg(examcode);
        return fixture->exec(sql, db);
    }

    QString value(const QString &sql) { return fixture->query(sql); }

    QString studentState(int n)
    {
        return value(QStringLiteral("select Examination_Student_dbstate,Examination_Student_examType from "
                                    "Examination_Student where Examination_Student_guid='%1'")
                         .arg(guidOf(n)));
    }

    QString messageState(int n)
    {
        return value(QStringLiteral("select RuRA_Message_Message_dbstate from RuRA_Message_Message "
                                    "where RuRA_Message_Message_guid='%1'")
                         .arg(guidOf(n)));
    }

    void setSettings(const QString &examstate)
    {
        QVERIFY(ZvWebRoom::examslot().load({{QStringLiteral("examstate"), examstate}}).isEmpty());
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        QCOMPARE(ZvSyncTest::centralPost(central, QStringLiteral("zvtest/upload/reset")), QByteArray("+OK"));
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        setSettings(QStringLiteral("<examstate/>"));
        worker.reset(new TZVUploadStuScore);
        worker->setserverurl(central.url(QString()));
        worker->setexamcode(QLatin1String(kExamcode), QLatin1String(kAdmin));
        worker->proxyid = QStringLiteral("0a1b2c3d-4e5f-4");
        connect(worker.get(), &TZVUploadStuScore::showmsg, this, [this](const QString &text) {
            QMutexLocker locker(&messageLock);
            messages << text;
        }, Qt::DirectConnection);
        takeMessages();
    }

    void cleanup()
    {
        if (worker && worker->isRunning())
            worker->stopandwait();
        worker.reset();
        fixture.reset();
        isbackserver = false;
        backdataflag = 0;
    }

    void testStandbySendsNothing()
    {
        QVERIFY(addStudents(1, 3, 2, 0, 0));
        isbackserver = true;
        worker->UploadDatatoServer();
        QCOMPARE(takeMessages(), QStringList({QStringLiteral("开始尝试与服务器通信"), QStringLiteral("暂无上传数据")}));
        const QJsonObject got = ZvSyncTest::received(central);
        QVERIFY(got.value("examcode").toArray().isEmpty() && got.value("states").toArray().isEmpty());
        QCOMPARE(studentState(1), QStringLiteral("2,0"));
    }

    void testNothingWithoutAddressOrExamCode()
    {
        worker->setexamcode(QString(), QLatin1String(kAdmin));
        worker->UploadDatatoServer();
        QCOMPARE(takeMessages().last(), QStringLiteral("暂无上传数据"));
        QVERIFY(ZvSyncTest::received(central).value("examcode").toArray().isEmpty());
    }

    void testExamCodeCheck_data()
    {
        QTest::addColumn<QString>("centralcode");
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("message"); // the cycle's last text
        QTest::newRow("same code") << QString() << kAdmin << "退出消息线程";
        QTest::newRow("lower case at the central service") << "ks2026-0301" << kAdmin << "退出消息线程";
        QTest::newRow("other code") << "KS2026-0999" << kAdmin << "试卷编号不匹配:KS2026-0999:KS2026-0301";
        QTest::newRow("unknown admin guid") << QString() << "00000000-0000-0000-0000-000000000000"
                                            << "请求试卷编号失败";
    }

    void testExamCodeCheck()
    {
        QFETCH(QString, centralcode);
        QFETCH(QString, admin);
        QFETCH(QString, message);
        if (!centralcode.isEmpty())
            setting(QStringLiteral("examcode"), centralcode);
        worker->setexamcode(QLatin1String(kExamcode), admin);
        worker->UploadDatatoServer();
        QCOMPARE(takeMessages().last(), message);
        QCOMPARE(ZvSyncTest::received(central).value("examcode").toArray(), QJsonArray({admin}));
    }

    void testStatesGoInBatchesOfFifty()
    {
        QVERIFY(addStudents(1, 120, 2, 0, -1));
        QVERIFY(addStudents(200, 5, 0, 0, -1)); // not started: not reported
        worker->UploadDatatoServer();
        const QJsonArray states = ZvSyncTest::received(central).value("states").toArray();
        QCOMPARE(states.size(), 3);
        const int sizes[] = {50, 50, 20};
        int n = 1;
        for (int batch = 0; batch < 3; ++batch) {
            const QJsonObject sent = states.at(batch).toObject();
            QCOMPARE(sent.value("key").toString(), QStringLiteral("0a1b2c3d-4e5f-4"));
            const QStringList guids = guidsOf(sent.value("content").toString());
            QCOMPARE(guids.size(), sizes[batch]);
            for (const QString &guid : guids)
                QCOMPARE(guid, guidOf(n++));
        }
        QCOMPARE(value(QStringLiteral("select count(1) from Examination_Student where Examination_Student_examType=1")),
                 QStringLiteral("120"));
    }

    void testStateReplyAcceptingNoneEndsTheStage()
    {
        QVERIFY(addStudents(1, 3, 1, 0, -1));
        setting(QStringLiteral("uploadstustatereply"), QStringLiteral("+OK"));
        worker->UploadDatatoServer();
        QCOMPARE(ZvSyncTest::received(central).value("states").toArray().size(), 1);
        QCOMPARE(studentState(1), QStringLiteral("1,0"));
        QVERIFY(takeMessages().contains(QStringLiteral("上传答卷")));
    }

    void testFailedStateUploadEndsTheCycle()
    {
        QVERIFY(addStudents(1, 2, 2, 0, 0));
        setting(QStringLiteral("uploadstustatereply"), QStringLiteral("-ERR暂停服务"));
        worker->UploadDatatoServer();
        QCOMPARE(takeMessages().last(), QStringLiteral("暂停服务"));
        const QJsonObject got = ZvSyncTest::received(central);
        QVERIFY(got.value("scores").toArray().isEmpty());
        QCOMPARE(got.value("paperstates").toInt(), 0);
    }

    void testScoresAcceptedAndRefused()
    {
        QVERIFY(addStudents(1, 1, 2, 1, 0, 85));
        QVERIFY(addStudents(2, 1, 2, 1, 0, 70.5));
        QVERIFY(addStudents(3, 1, 2, 1, 0, -1));
        setting(QStringLiteral("refusescore"), guidOf(2));
        worker->UploadDatatoServer();
        const QJsonArray scores = ZvSyncTest::received(central).value("scores").toArray();
        // The refused score is offered once more with the next batch, then the stage ends.
        QCOMPARE(scores.size(), 2);
        QCOMPARE(scores.at(0).toObject().value("score").toString(),
                 guidOf(1) + ",85|" + guidOf(2) + ",70.5|" + guidOf(3) + ", ");
        QCOMPARE(scores.at(1).toObject().value("score").toString(), guidOf(2) + ",70.5");
        QCOMPARE(studentState(1), QStringLiteral("3,1"));
        QCOMPARE(messageState(1), QStringLiteral("1"));
        QCOMPARE(studentState(2), QStringLiteral("2,0")); // its state is reported again
        QCOMPARE(messageState(2), QStringLiteral("0"));
        QCOMPARE(studentState(3), QStringLiteral("3,1"));
    }

    // A guid of letters, stored in either case or in braces (as the central
    // data may hold it), matches the reply's however the service writes it:
    // state, score and paper go up and the candidate ends at dbstate 4.
    void testGuidsMatchWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("lowerReplies");
        const QString guid = QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678");
        QTest::newRow("upper case, replies in lower case") << guid << true;
        QTest::newRow("lower case") << guid.toLower() << false;
        QTest::newRow("lower case, replies in lower case") << guid.toLower() << true;
        QTest::newRow("lower case in braces") << "{" + guid.toLower() + "}" << false;
    }

    void testGuidsMatchWithoutRegardToCase()
    {
        QFETCH(QString, stored);
        QFETCH(bool, lowerReplies);
        QVERIFY(fixture->exec(QStringLiteral("insert into Examination_Student(Examination_Student_guid,Examination_Student_code,"
                                             "Examination_Student_dbstate,Examination_Student_examType,"
                                             "Examination_Student_score) values('%1','c1',2,0,75);"
                                             "insert into RuRA_Message_Message(RuRA_Message_Message_guid,"
                                             "RuRA_Message_Message_dbstate,RuRA_Message_Message_to) "
                                             "values('%1',0,'uploadscore');")
                                  .arg(stored)));
        const QString answers = zvAnswerDbPath(stored);
        QVERIFY(fixture->makeDb(answers));
        QVERIFY(fixture->exec(QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                                             "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_answer) "
                                             "values('Q1',1,'A');"),
                              answers));
        if (lowerReplies)
            setting(QStringLiteral("lowercase"), QStringLiteral("1"));
        worker->UploadDatatoServer();
        QCOMPARE(value(QStringLiteral("select Examination_Student_dbstate,Examination_Student_examType from "
                                      "Examination_Student where Examination_Student_guid='%1'").arg(stored)),
                 QStringLiteral("4,1"));
        QCOMPARE(value(QStringLiteral("select count(1) from RuRA_Message_Message")), QStringLiteral("0"));
        const QJsonArray papers = ZvSyncTest::received(central).value("papers").toArray();
        QCOMPARE(papers.size(), 1);
        QCOMPARE(papers.at(0).toObject().value("stuguid").toString(), stored);
    }

    void testReplyGuidsAreCheckedBeforeSql_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("extra");
        QTest::newRow("state list") << "stateextra" << ",X') or ('1'='1";
        QTest::newRow("score pair") << "scoreextra" << "|X' or '1'='1,2";
        QTest::newRow("score pair with a statement") << "scoreextra" << "|X'; delete from Examination_Student; --,2";
    }

    void testReplyGuidsAreCheckedBeforeSql()
    {
        QFETCH(QString, field);
        QFETCH(QString, extra);
        QVERIFY(addStudents(1, 2, 2, 0, 0));
        setting(QStringLiteral("refusestate"), guidOf(2));
        setting(QStringLiteral("refusescore"), guidOf(2));
        setting(field, extra);
        worker->UploadDatatoServer();
        QCOMPARE(studentState(1), QStringLiteral("3,1"));
        QCOMPARE(studentState(2), QStringLiteral("2,0"));
        QCOMPARE(messageState(2), QStringLiteral("0"));
    }

    void testForbiddenScoreReplyEndsTheCycle()
    {
        QVERIFY(addStudents(1, 1, 2, 1, 0));
        QVERIFY(addAnswerDb(1));
        setting(QStringLiteral("scoreword"), QStringLiteral("禁止上传"));
        worker->UploadDatatoServer();
        QCOMPARE(studentState(1), QStringLiteral("3,1")); // the pairs of that reply count
        QCOMPARE(ZvSyncTest::received(central).value("paperstates").toInt(), 0);
        QVERIFY(!takeMessages().contains(QStringLiteral("上传答卷")));
    }

    void testScoreRepliesThatLeadToThePaperStage_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing updated") << "+OK" << "暂无学生成绩更新";
        QTest::newRow("failed upload") << "-ERR成绩服务忙" << "成绩服务忙";
    }

    void testScoreRepliesThatLeadToThePaperStage()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QVERIFY(addStudents(1, 1, 2, 1, 0));
        setting(QStringLiteral("uploadscorereply"), reply);
        worker->UploadDatatoServer();
        const QStringList shown = takeMessages();
        QVERIFY2(shown.contains(message), qPrintable(shown.join('/')));
        QVERIFY(shown.indexOf(message) < shown.indexOf(QStringLiteral("上传答卷")));
        QCOMPARE(ZvSyncTest::received(central).value("paperstates").toInt(), 1);
        QCOMPARE(studentState(1), QStringLiteral("2,1"));
    }

    // A candidate handed in and one whose score was accepted before: both
    // end with their paper at the central service, byte for byte.
    void testCandidatesReachPaperUploaded()
    {
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("paper_proxy.sql"))));
        const QString paperGuid = QStringLiteral("C0FFEE00-1111-4222-8333-444455556666");
        const QString paperDb = QStringLiteral("zvproxydata/db/") + paperGuid + QStringLiteral(".db");
        QVERIFY(fixture->makeDb(paperDb));
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("paper_answers.sql")), paperDb));
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_dbstate=2;"
                                             "insert into RuRA_Message_Message(RuRA_Message_Message_guid,"
                                             "RuRA_Message_Message_dbstate,RuRA_Message_Message_to) values('%1',0,"
                                             "'uploadscore')")
                                  .arg(paperGuid)));
        QVERIFY(addStudents(1, 1, 3, 1, 1, 60));
        QVERIFY(addAnswerDb(1, QLatin1String(kExamcode)));

        worker->UploadDatatoServer();
        const QJsonObject got = ZvSyncTest::received(central);
        QCOMPARE(got.value("states").toArray().size(), 1);
        QCOMPARE(got.value("states").toArray().at(0).toObject().value("content").toString(), "'" + paperGuid + "'");
        QCOMPARE(got.value("scores").toArray().at(0).toObject().value("score").toString(), paperGuid + ",87.5");
        QCOMPARE(got.value("papers").toArray().size(), 2);
        QCOMPARE(ZvSyncTest::receivedPaper(central, paperGuid),
                 ZvSyncTest::fixtureBytes(QStringLiteral("paper.golden.xml")));
        QVERIFY(ZvSyncTest::receivedPaper(central, guidOf(1)).contains("<answerGuids>a</answerGuids>"));
        QCOMPARE(value(QStringLiteral("select Examination_Student_dbstate from Examination_Student order by 1")),
                 QStringLiteral("4|4"));
        QCOMPARE(value(QStringLiteral("select count(1) from RuRA_Message_Message")), QStringLiteral("0"));
        const QStringList shown = takeMessages();
        QCOMPARE(shown.count(QStringLiteral("上传试卷")), 2); // the gate, the one pass with work
        QCOMPARE(shown.last(), QStringLiteral("退出消息线程"));
    }

    void testPaperGate_data()
    {
        QTest::addColumn<QString>("examstate");
        QTest::addColumn<QString>("gate"); // reply of GetPaperState; "stall": none
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("settings keep papers") << "<e><UPLOADPAPER>1</UPLOADPAPER></e>" << QString() << 0 << "上传答卷" << false;
        QTest::newRow("allowed") << "<e/>" << "+OK允许上传" << 1 << "退出消息线程" << true;
        QTest::newRow("allowed without +OK") << "<e/>" << "允许上传" << 1 << "退出消息线程" << true;
        QTest::newRow("forbidden") << "<e/>" << "禁止上传" << 1 << "当前禁止上传答卷" << false;
        QTest::newRow("no word") << "<e/>" << "-ERR" << 1 << "代理连接阻塞" << false;
        QTest::newRow("no answer in time") << "<e/>" << "stall" << 1 << "代理连接阻塞" << false;
    }

    void testPaperGate()
    {
        QFETCH(QString, examstate);
        QFETCH(QString, gate);
        QFETCH(int, asked);
        QFETCH(QString, message);
        QFETCH(bool, uploaded);
        setSettings(examstate);
        if (gate == QLatin1String("stall"))
            setting(QStringLiteral("stall"), QStringLiteral("getpaperstate"));
        else if (!gate.isEmpty())
            setting(QStringLiteral("getpaperstatereply"), gate);
        worker->timeouts.gate = 500;
        QVERIFY(addStudents(1, 1, 3, 1, 1));
        QVERIFY(addAnswerDb(1));
        worker->UploadDatatoServer();
        const QJsonObject got = ZvSyncTest::received(central);
        QCOMPARE(got.value("paperstates").toInt(), asked);
        QCOMPARE(takeMessages().last(), message);
        QCOMPARE(got.value("papers").toArray().size(), uploaded ? 1 : 0);
        QCOMPARE(studentState(1), uploaded ? QStringLiteral("4,1") : QStringLiteral("3,1"));
    }

    // Not reported as uploaded: the row and the state stay, the log names
    // the candidate, the pass ends, and the next cycle tries again.
    void testMissingAnswerDatabaseWaitsForTheNextCycle()
    {
        QVERIFY(addStudents(1, 1, 3, 1, 1));
        worker->UploadDatatoServer();
        QStringList shown = takeMessages();
        QVERIFY(shown.contains(guidOf(1) + QStringLiteral("试卷文件不存在")));
        QCOMPARE(shown.last(), QStringLiteral("退出消息线程"));
        QCOMPARE(studentState(1), QStringLiteral("3,1"));
        QCOMPARE(messageState(1), QStringLiteral("1"));
        QVERIFY(ZvSyncTest::received(central).value("papers").toArray().isEmpty());

        QVERIFY(addAnswerDb(1));
        worker->UploadDatatoServer();
        QCOMPARE(studentState(1), QStringLiteral("4,1"));
        QCOMPARE(ZvSyncTest::received(central).value("papers").toArray().size(), 1);
    }

    void testUnreadableAnswerDatabaseIsPassedOver()
    {
        QVERIFY(addStudents(1, 1, 3, 1, 1));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "zvproxydata/db/" + guidOf(1) + ".db", QByteArray(4096, 'x')));
        worker->UploadDatatoServer();
        QVERIFY(takeMessages().contains(guidOf(1) + QStringLiteral("试卷文件无法读取")));
        QCOMPARE(studentState(1), QStringLiteral("3,1"));
        QCOMPARE(messageState(1), QStringLiteral("1"));
        QVERIFY(ZvSyncTest::received(central).value("papers").toArray().isEmpty());
    }

    void testPaperOfAnotherExamIsPassedOver()
    {
        QVERIFY(addStudents(1, 1, 3, 1, 1));
        QVERIFY(addAnswerDb(1, QStringLiteral("KS2025-0001")));
        QVERIFY(addStudents(2, 1, 3, 1, 1));
        QVERIFY(addAnswerDb(2, QLatin1String(kExamcode)));
        worker->UploadDatatoServer();
        QCOMPARE(ZvSyncTest::received(central).value("papers").toArray().size(), 1);
        QCOMPARE(studentState(1), QStringLiteral("3,1"));
        QCOMPARE(messageState(1), QStringLiteral("1"));
        QCOMPARE(studentState(2), QStringLiteral("4,1"));
        QCOMPARE(takeMessages().last(), QStringLiteral("退出消息线程"));
    }

    void testUploadPaperReplies_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("state");
        // A paper that fails is tried again in the next cycle, not in this one.
        QTest::newRow("+OK after other text") << 2 << "上传成功+OK" << 2 << 4;
        QTest::newRow("forbidden at index 0 fails, the pass goes on") << 2 << "禁止上传" << 2 << 3;
        QTest::newRow("forbidden later ends the pass") << 2 << "-ERR禁止上传" << 2 << 3;
        QTest::newRow("three keep failing") << 3 << "-ERR失败" << 3 << 3;
    }

    void testUploadPaperReplies()
    {
        QFETCH(int, students);
        QFETCH(QString, reply);
        QFETCH(int, sent);
        QFETCH(int, state);
        setting(QStringLiteral("uploadpaperreply"), reply);
        QVERIFY(addStudents(1, students, 3, 1, 1));
        for (int n = 1; n <= students; ++n)
            QVERIFY(addAnswerDb(n));
        worker->UploadDatatoServer();
        QCOMPARE(ZvSyncTest::received(central).value("papers").toArray().size(), sent);
        for (int n = 1; n <= students; ++n)
            QCOMPARE(studentState(n), QString::number(state) + QStringLiteral(",1"));
        const QStringList shown = takeMessages();
        QCOMPARE(shown.last(), QStringLiteral("退出消息线程"));
        QVERIFY(shown.contains(QStringLiteral("上传结果") + reply));
    }

    void testPaperUploadHasATimeout()
    {
        setting(QStringLiteral("stall"), QStringLiteral("uploadpaper"));
        worker->timeouts.paper = 300;
        QVERIFY(addStudents(1, 1, 3, 1, 1));
        QVERIFY(addAnswerDb(1));
        worker->UploadDatatoServer();
        QCOMPARE(ZvSyncTest::received(central).value("papers").toArray().size(), 1); // once per cycle
        QCOMPARE(studentState(1), QStringLiteral("3,1"));
        QCOMPARE(takeMessages().last(), QStringLiteral("退出消息线程"));
    }

    void testAcceptedScoresAreJournalled()
    {
        backdataflag = 1;
        QVERIFY(addStudents(1, 1, 2, 1, 0));
        worker->UploadDatatoServer();
        QCOMPARE(studentState(1), QStringLiteral("3,1"));
        QString journal;
        for (const QFileInfo &file : QDir(appdir + "back").entryInfoList(QDir::Files, QDir::Name)) {
            QString text;
            QVERIFY(ZvCommon::getStrFromFile(file.filePath(), text));
            journal += text;
        }
        QVERIFY2(journal.contains(QStringLiteral("update RuRA_Message_Message set RuRA_Message_Message_dbstate=1 "
                                                 "where RuRA_Message_Message_guid='")
                                  + guidOf(1)),
                 qPrintable(journal));
        QVERIFY(journal.contains(QStringLiteral("update Examination_Student set Examination_Student_dbstate=3")));
    }

    void testIdentityFile()
    {
        const QString file = appdir + QStringLiteral("pro.dll");
        worker->loadproxyid();
        const QString id = worker->proxyid;
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]$")).match(id).hasMatch(),
                 qPrintable(id));
        QString stored;
        QVERIFY(ZvCommon::getStrFromFile(file, stored));
        QCOMPARE(stored, id);
        TZVUploadStuScore later;
        later.loadproxyid();
        QCOMPARE(later.proxyid, id);

        // An empty file is an empty id: the bodies begin "key=&content=".
        QVERIFY(ZvCommon::WriteStrFromFile(file, QByteArray()));
        worker->loadproxyid();
        QCOMPARE(worker->proxyid, QString());
        QVERIFY(addStudents(1, 1, 1, 0, -1));
        worker->UploadDatatoServer();
        QCOMPARE(ZvSyncTest::received(central).value("states").toArray().at(0).toObject().value("key").toString(),
                 QString());
    }

    void testThreadRunsACycleAtOnceAndStops()
    {
        QVERIFY(addStudents(1, 2, 2, 0, 0));
        QVERIFY(addAnswerDb(1));
        QVERIFY(addAnswerDb(2));
        worker->start();
        QTRY_COMPARE_WITH_TIMEOUT(studentState(2), QStringLiteral("4,1"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(allMessages().contains(QStringLiteral("退出消息线程")), 30000);
        QVERIFY(QFile::exists(appdir + QStringLiteral("pro.dll")));
        worker->setstop();
        QVERIFY(worker->wait(30000)); // the pause ends at once
    }

    // A stop does not wait for a central call's time-out.
    void testStopEndsAWaitingCall()
    {
        setting(QStringLiteral("stall"), QStringLiteral("getexamcode"));
        worker->timeouts.request = 600000;
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(ZvSyncTest::received(central).value("examcode").toArray().size() == 1, 30000);
        worker->setstop();
        worker->quit();
        QVERIFY(worker->wait(30000));
        QCOMPARE(takeMessages().last(), QStringLiteral("请求试卷编号失败"));
    }
};

ZV_TEST(TstUploadStuScore)
#include "tst_uploadstuscore.moc"
