// The teacher chain over real HTTP on 127.0.0.1 with an exam client on the
// TCP client link: the endpoints, the commands pushed to the candidate's
// client, batch control and room records against the central stand-in.
#include "mytcpserver.h"
#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "zvstandbystate.h"
#include "zvtick.h"
#include "zvwebroomfixture.h"

#include "zvcentralprocess.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest/QtTest>

namespace {

const char kBatch1[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02";
const char kBatch2[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A03";

const char kExamState[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<examstate>\n <assess>1</assess>\n"
                          " <maxaddtime>10</maxaddtime>\n <BatchActive>1</BatchActive>\n <batchnumber>1</batchnumber>\n"
                          " <ExportScore>1</ExportScore>\n <htmltitle>期末信息技术</htmltitle>\n</examstate>\n";

QJsonObject jsonOf(const QByteArray &reply)
{
    return QJsonDocument::fromJson(ZvWebTestClient::bodyOf(reply)).object();
}

QString messageOf(const QByteArray &reply)
{
    return jsonOf(reply).value("data").toObject().value("msg").toString();
}

QByteArray statusLine(const QByteArray &reply)
{
    return reply.left(reply.indexOf("\r\n"));
}

} // namespace

class TestTeacherChain : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    ZvWebRoomFixture fixture;
    myTcpServer link;
    QTcpSocket client; // the exam client of 127.0.0.1

    QByteArray teacher(const QByteArray &endpoint, const QByteArray &body)
    {
        return fixture.exchange(
            ZvWebRoomFixture::post("/teacher/" + endpoint, "usercode=100001&userpasswd=tpw&" + body));
    }

    // What the link pushed to the client; empty when nothing came in time.
    QByteArray pushed(int waitMs = 5000)
    {
        if (client.bytesAvailable() == 0) {
            QSignalSpy ready(&client, &QTcpSocket::readyRead);
            ready.wait(waitMs);
        }
        return client.readAll();
    }

    QByteArray nothingPushed() { return pushed(500); }

    // A room-record save while the central service cannot be reached.
    QByteArray saveRecordWithoutCentralService(const QByteArray &content)
    {
        ZvWebRoom away = *ZvWebRoom::room();
        const ZvWebRoom kept = away;
        away.serverip = QStringLiteral("http://127.0.0.1:1/");
        ZvWebRoom::publish(away);
        const QByteArray reply = teacher("editrecord.ashx", QByteArray("recordtype=2&BatchGuid=") + kBatch1
                                                                  + "&proctorNames=a&content=" + content);
        ZvWebRoom::publish(kept);
        return reply;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(central.start());
        QVERIFY(fixture.start("teacher.sql", QString::fromUtf8(kExamState), central.url(QString())));
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/login.html"),
                            "<html><body>LOGIN PAGE 客户端版本 jqversion</body></html>");
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/teacher.html"), "TEACHER PAGE");
        QVERIFY(link.startlisten(0));
        client.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), link.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE(link.connectionCount(), 1);
        QVERIFY(link.isonline(QStringLiteral("127.0.0.1")));
    }

    void cleanupTestCase()
    {
        client.abort();
        fixture.stop();
        ZvStandbyState::reset();
    }

    // Every command test starts from the fixture's candidates.
    void init()
    {
        tzvmodelparent writer(nullptr);
        QMap<int, QString> reset;
        reset.insert(1, "update Examination_Student set Examination_Student_addTime=0,Examination_Student_force=0,"
                        "Examination_Student_isCheated=0,Examination_Student_inceptASIRes=0,Examination_Student_reExam=0,"
                        "Examination_Student_submitTime=''");
        reset.insert(2, "update Examination_Student set Examination_Student_dbstate=1,Examination_Student_loginip='127.0.0.1',"
                        "Examination_Student_remainstime=600 where Examination_Student_code='20260001'");
        reset.insert(3, "update Examination_Student set Examination_Student_dbstate=1,Examination_Student_loginip='' "
                        "where Examination_Student_code='20260002'");
        reset.insert(4, "update Examination_Student set Examination_Student_dbstate=4 where Examination_Student_code='20260003'");
        QVERIFY(writer.Sqltran(reset));
        fixture.sync.initdata();
        client.readAll();
    }

    void testStudentGetsTheLoginPageOnEveryTeacherPath_data()
    {
        QTest::addColumn<QByteArray>("endpoint");
        for (const char *name : {"teacher.html", "getUserInfo.ashx", "pagedata.ashx", "stateindex.ashx",
                                 "editrecord.ashx", "printbatchscore.ashx", "editbatch.ashx", "restuExam.ashx",
                                 "changestustate.ashx", "other.ashx"})
            QTest::newRow(name) << QByteArray(name);
    }

    void testStudentGetsTheLoginPageOnEveryTeacherPath()
    {
        QFETCH(QByteArray, endpoint);
        const QByteArray asStudent = fixture.exchange(ZvWebRoomFixture::post(
            "/teacher/" + endpoint, "usercode=20260001&userpasswd=123456&ftype=3&stucodeid=20260001&batchtype=2"));
        QVERIFY2(ZvWebTestClient::bodyOf(asStudent).contains("LOGIN PAGE"), asStudent.constData());
        const QByteArray byQuery = fixture.exchange(
            ZvWebRoomFixture::get("/teacher/" + endpoint + "?usercode=20260001&userpasswd=123456"));
        QVERIFY(ZvWebTestClient::bodyOf(byQuery).contains("LOGIN PAGE"));
        QCOMPARE(nothingPushed(), QByteArray());
        QCOMPARE(fixture.value("select Examination_Student_isCheated from Examination_Student "
                               "where Examination_Student_code='20260001'"),
                 QString("0"));
    }

    void testTeacherPageIsTheCachedPage()
    {
        const QByteArray reply = fixture.exchange(
            ZvWebRoomFixture::get("/teacher/teacher.html?usercode=100001&userpasswd=tpw"));
        QCOMPARE(ZvWebTestClient::bodyOf(reply), QByteArray("TEACHER PAGE"));
    }

    void testUserInfoLeavesThePasswordOut()
    {
        const QByteArray reply = teacher("getUserInfo.ashx", "");
        QVERIFY(ZvWebTestClient::headerOf(reply).contains("Connection: close"));
        const QJsonObject json = jsonOf(reply);
        QCOMPARE(json.value("result").toBool(), true);
        const QJsonObject data = json.value("data").toObject();
        QCOMPARE(data.keys(), QStringList({"batchActive", "batchnumber", "exportscore", "title", "usercode"}));
        QCOMPARE(data.value("usercode").toString(), QString("100001"));
        QCOMPARE(data.value("title").toString(), QString("期末信息技术"));
        QCOMPARE(data.value("batchActive").toInt(), 1);
        QVERIFY(!ZvWebTestClient::bodyOf(reply).contains("tpw"));
    }

    void testPagedata_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("count");
        QTest::newRow("batches with students") << QByteArray("htmlid=2&page=1") << "totalItems" << 1;
        QTest::newRow("student list") << QByteArray("htmlid=3&page=1") << "totalItems" << 3;
        QTest::newRow("student list, one state") << QByteArray("htmlid=3&page=1&state=1") << "totalItems" << 2;
        QTest::newRow("student search with a quote") << QByteArray("htmlid=3&code=O'Neil") << "totalItems" << 1;
        QTest::newRow("students in the exam") << QByteArray("htmlid=4&page=1") << "totalItems" << 0;
    }

    void testPagedata()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, key);
        QFETCH(int, count);
        const QJsonObject json = jsonOf(teacher("pagedata.ashx", body));
        QCOMPARE(json.value("result").toBool(), true);
        QCOMPARE(json.value(key).toInt(), count);
    }

    void testOverviewCountsTheRoom()
    {
        const QJsonObject json = jsonOf(teacher("pagedata.ashx", "htmlid=1"));
        const QJsonObject data = json.value("data").toObject();
        QCOMPARE(data.value("stucount").toInt(), 3);
        QCOMPARE(data.value("zaikao").toString(), QString("2"));
        QCOMPARE(json.value("schoolinfo").toObject().value("schoolname").toString(), QString("示范实验中学"));
    }

    void testStateindexShowsAndAgesTheStandby()
    {
        fixture.host.addresses.local = QStringLiteral("http://127.0.0.1/");
        fixture.host.addresses.remote = QStringLiteral("http://node.example/");
        ZvStandbyState::contact(QStringLiteral("192.168.1.20"), ZvWebRoom::serverTime());
        QJsonObject data = jsonOf(teacher("stateindex.ashx", "")).value("data").toObject();
        QCOMPARE(data.value("backip").toString(), QString("192.168.1.20"));
        QCOMPARE(data.value("prosystate").toString(), QString("1"));
        QCOMPARE(data.value("serverstate").toString(), QString("1"));
        QCOMPARE(data.value("localip").toString(), QString("http://127.0.0.1/"));
        QCOMPARE(data.value("remoteip").toString(), QString("http://node.example/"));
        QCOMPARE(data.value("machinename").toString(), QString("301机房"));
        QCOMPARE(myTcpServer::answerFor("BackServerurl|x"), QByteArray("status=104,command=192.168.1.20"));

        // 21 seconds after the last contact the standby is forgotten.
        const quint64 now = ZvTick::count64();
        ZvStandbyState::contact(QStringLiteral("192.168.1.20"), ZvWebRoom::serverTime(), now > 21000 ? now - 21000 : 1);
        data = jsonOf(teacher("stateindex.ashx", "")).value("data").toObject();
        QCOMPARE(data.value("backip").toString(), QString());
        QCOMPARE(data.value("prosystate").toString(), QString("0"));
        QCOMPARE(myTcpServer::answerFor("BackServerurl|x"), QByteArray("status=104,command="));

        // Without a central node the server state drops to 0 for good.
        fixture.host.addresses.remote.clear();
        QCOMPARE(jsonOf(teacher("stateindex.ashx", "")).value("data").toObject().value("serverstate").toString(),
                 QString("0"));
        fixture.host.addresses.remote = QStringLiteral("http://node.example/");
        QCOMPARE(jsonOf(teacher("stateindex.ashx", "")).value("data").toObject().value("serverstate").toString(),
                 QString("0"));
        ZvStandbyState::reset();
    }

    void testEditBatchPushesTheTimeChangeOnlyAfterItEnded()
    {
        // A refused edit pushes nothing.
        QByteArray reply = teacher("editbatch.ashx", "batchtype=7");
        QCOMPARE(jsonOf(reply).value("result").toBool(), false);
        QCOMPARE(nothingPushed(), QByteArray());

        // A quote in the guid changes nothing.
        reply = teacher("editbatch.ashx", "batchtype=1&BatchGuid=x' or '1'='1");
        QCOMPARE(fixture.value("select sum(Examination_ExamBatch_activate) from Examination_ExamBatch"), QString("0"));

        reply = teacher("editbatch.ashx", QByteArray("batchtype=1&BatchGuid=") + kBatch1);
        QCOMPARE(jsonOf(reply).value("result").toBool(), true);
        QCOMPARE(fixture.value(QString("select Examination_ExamBatch_activate from Examination_ExamBatch where "
                                       "Examination_ExamBatch_guid='%1'").arg(kBatch1)),
                 QString("1"));
        QCOMPARE(batchrunning.load(), 1);
        QCOMPARE(nothingPushed(), QByteArray());

        reply = teacher("editbatch.ashx", "batchtype=2");
        QCOMPARE(jsonOf(reply).value("result").toBool(), true);
        QCOMPARE(pushed(), QByteArray("status=103,command=-7200"));
        QCOMPARE(fixture.value(QString("select Examination_ExamBatch_dbstate from Examination_ExamBatch where "
                                       "Examination_ExamBatch_guid='%1'").arg(kBatch1)),
                 QString("2"));
        QCOMPARE(batchrunning.load(), 0);

        // A candidate in the exam whose client is not on the link hears of
        // the end at its next heartbeat, once.
        const QString guid = fixture.value("select Examination_Student_guid from Examination_Student "
                                           "where Examination_Student_code='20260002'");
        client.write("heartbeat|" + guid.toUtf8());
        QCOMPARE(pushed(), QByteArray("status=100,command=OK+status=103,command=-7200"));
        client.write("heartbeat|" + guid.toUtf8());
        QCOMPARE(pushed(), QByteArray("status=100,command=OK+"));
    }

    void testRestuExamAsksTheCentralService()
    {
        QByteArray reply = teacher("restuExam.ashx", "stucodeid=20260003");
        QVERIFY(ZvWebTestClient::headerOf(reply).contains("Connection: close"));
        QCOMPARE(jsonOf(reply).value("result").toBool(), true);
        QCOMPARE(messageOf(reply), QString("+OK"));
        QCOMPARE(fixture.value("select Examination_Student_reExam from Examination_Student "
                               "where Examination_Student_code='20260003'"),
                 QString("1"));

        reply = teacher("restuExam.ashx", "stucodeid=20260003,99");
        QCOMPARE(messageOf(reply), QString("ERR学生不存在:99"));
    }

    void testChangestustate_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("push");
        QTest::addColumn<QString>("column"); // of 20260001 unless the body names another
        QTest::addColumn<QString>("value");
        QTest::newRow("machine change") << QByteArray("ftype=1&stucodeid=20260001") << "操作指令已发送。"
                                        << QByteArray("status=101,command=换机成功") << "loginip" << "";
        QTest::newRow("extra time") << QByteArray("ftype=4&stucodeid=20260001&mes=300") << "操作指令已发送。实际加时5分"
                                    << QByteArray("status=102,command=300") << "addTime" << "300";
        QTest::newRow("extra time beyond the limit") << QByteArray("ftype=4&stucodeid=20260001&mes=700")
                                                     << "添加无效，时间不能超过10分钟！" << QByteArray() << "addTime" << "0";
        QTest::newRow("no extra time") << QByteArray("ftype=4&stucodeid=20260001&mes=0") << "网络传输异常,参数有错"
                                       << QByteArray() << "addTime" << "0";
        QTest::newRow("cheating mark") << QByteArray("ftype=3&stucodeid=20260001") << "操作成功"
                                       << QByteArray("status=105,command=作弊处理") << "isCheated" << "1";
        QTest::newRow("forced hand-in, client online") << QByteArray("ftype=2&stucodeid=20260001") << "操作指令已发送。"
                                                      << QByteArray("status=102,command=-7200") << "dbstate" << "1";
        QTest::newRow("kind that is no number") << QByteArray("ftype=x&stucodeid=20260001") << "更新数据库状态失败"
                                                << QByteArray() << "force" << "0";
        QTest::newRow("no kind") << QByteArray("stucodeid=20260001") << "网络传输异常,参数有错" << QByteArray()
                                 << "isCheated" << "0";
        QTest::newRow("unknown candidate") << QByteArray("ftype=3&stucodeid=99") << "未找到学生帐号" << QByteArray()
                                           << "isCheated" << "0";
        QTest::newRow("code with quotes") << QByteArray("ftype=3&stucodeid=x' or '1'='1") << "未找到学生帐号"
                                          << QByteArray() << "isCheated" << "0";
    }

    void testChangestustate()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QByteArray, push);
        QFETCH(QString, column);
        QFETCH(QString, value);
        const QByteArray reply = teacher("changestustate.ashx", body);
        QCOMPARE(jsonOf(reply).value("result").toBool(), false);
        QCOMPARE(messageOf(reply), message);
        QCOMPARE(push.isEmpty() ? nothingPushed() : pushed(), push);
        QCOMPARE(fixture.value("select Examination_Student_" + column
                               + " from Examination_Student where Examination_Student_code='20260001'"),
                 value);
    }

    void testMachineChangeFreesTheCandidate()
    {
        teacher("changestustate.ashx", "ftype=1&stucodeid=20260001");
        QCOMPARE(pushed(), QByteArray("status=101,command=换机成功"));
        QCOMPARE(ZvWebRoom::loginip(ZvWebRoom::room()->student("20260001").data()), QString());
    }

    // Extra time for a candidate whose client is not on the link: credited,
    // the teacher told that the client was not, and the command reaches the
    // client with the answer to its next heartbeat (once).
    void testExtraTimeForAClientNotOnTheLinkIsKept()
    {
        tzvmodelparent writer(nullptr);
        QString where;
        QString sql = "update Examination_Student set Examination_Student_remainstime=600 "
                      "where Examination_Student_code='20260002'";
        QVERIFY(writer.updatesql(sql, where));
        const QByteArray reply = teacher("changestustate.ashx", "ftype=4&stucodeid=20260002&mes=300");
        QCOMPARE(messageOf(reply), QString("考试机未连接,未能立即通知考生,考试机重新连接后通知。实际加时5分"));
        QCOMPARE(nothingPushed(), QByteArray());
        QCOMPARE(fixture.value("select Examination_Student_addTime||','||Examination_Student_remainstime from "
                               "Examination_Student where Examination_Student_code='20260002'"),
                 QString("300,300"));
        const QString guid = fixture.value("select Examination_Student_guid from Examination_Student "
                                           "where Examination_Student_code='20260002'");
        client.write("heartbeat|" + guid.toUtf8());
        QCOMPARE(pushed(), QByteArray("status=100,command=OK+status=102,command=300"));
        client.write("heartbeat|" + guid.toUtf8());
        QCOMPARE(pushed(), QByteArray("status=100,command=OK+"));
    }

    // The client of a silent candidate cannot be told: the server hands in,
    // the teacher is told so, and the command reaches the client with the
    // answer to its next heartbeat (once).
    void testForcedHandInOfASilentCandidateHandsIn()
    {
        const QByteArray reply = teacher("changestustate.ashx", "ftype=2&stucodeid=20260002");
        QCOMPARE(messageOf(reply), QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
        QCOMPARE(nothingPushed(), QByteArray());
        const QString guid = fixture.value("select Examination_Student_guid from Examination_Student "
                                           "where Examination_Student_code='20260002'");
        QVERIFY(!guid.isEmpty());
        client.write("heartbeat|" + guid.toLower().toUtf8());
        QCOMPARE(pushed(), QByteArray("status=100,command=OK+status=102,command=-7200"));
        client.write("heartbeat|" + guid.toUtf8());
        QCOMPARE(pushed(), QByteArray("status=100,command=OK+"));
        QCOMPARE(fixture.value("select Examination_Student_force||','||Examination_Student_dbstate||','||"
                               "Examination_Student_inceptASIRes from Examination_Student "
                               "where Examination_Student_code='20260002'"),
                 QString("1,2,1"));
        QCOMPARE(ZvWebRoom::room()->student("20260002")->Getstate(), 2);
        // A second one finds the paper in and writes nothing more.
        QCOMPARE(messageOf(teacher("changestustate.ashx", "ftype=2&stucodeid=20260002")), QString("操作指令已发送。"));
    }

    void testRoomRecordFormOfABatch()
    {
        const QByteArray reply = teacher("editrecord.ashx", QByteArray("recordtype=1&BatchGuid=") + kBatch1);
        QVERIFY(ZvWebTestClient::headerOf(reply).contains("Connection: close"));
        const QJsonObject data = jsonOf(reply).value("data").toObject();
        QCOMPARE(data.value("record").toObject(), QJsonObject());
        const QJsonObject batches = data.value("Batch").toObject();
        QCOMPARE(batches.keys(), QStringList({"1"})); // the batch without students is never listed
        QCOMPARE(batches.value("1").toObject().value("guid").toString(), QString(kBatch1));

        const QJsonObject quoted = jsonOf(teacher("editrecord.ashx", "recordtype=1&BatchGuid=x' or '1'='1"))
                                       .value("data").toObject();
        QCOMPARE(quoted.value("record").toObject(), QJsonObject());
        QCOMPARE(messageOf(teacher("editrecord.ashx", "recordtype=1")), QString("网络传输异常,参数有错"));
    }

    void testSavedRoomRecordIsKeptOnceAndReported()
    {
        QFile::remove(appdir + "zvproxydata/printrecord.html");
        const QByteArray save = QByteArray("recordtype=2&BatchGuid=") + kBatch1
                                + "&guid=&proctorNames=%E5%BC%A0%E8%80%81%E5%B8%88&content=%E8%80%83%E5%9C%BA%20%E6%AD%A3%E5%B8%B8";
        QByteArray reply = teacher("editrecord.ashx", save);
        QCOMPARE(jsonOf(reply).value("result").toBool(), true);
        QCOMPARE(messageOf(reply), QString("exambatch"));
        QVERIFY(QFile::exists(appdir + "zvproxydata/printrecord.html")); // fetched and kept
        QCOMPARE(fixture.value("select count(1)||','||Examination_RoomRecord_content||','||"
                               "Examination_RoomRecord_proctorNames||','||Examination_RoomRecord_dbstate "
                               "from Examination_RoomRecord"),
                 QString("1,考场 正常,张老师,1"));
        QCOMPARE(fixture.value(QString("select Examination_ExamBatch_sign from Examination_ExamBatch where "
                                       "Examination_ExamBatch_guid='%1'").arg(kBatch1)),
                 QString("1"));
        QStringList pages;
        QDirIterator it(appdir + "desktop", {"*.html"});
        while (it.hasNext())
            pages << it.next();
        QCOMPARE(pages.size(), 1);
        QVERIFY(QFileInfo(pages.first()).fileName().startsWith("第一场考场记录"));
        QString page;
        QVERIFY(ZvCommon::getStrFromFile(pages.first(), page));
        QVERIFY(page.contains("示范实验中学") && page.contains("考场 正常") && page.contains("301机房"));

        // Saved again, by the guid the form shows or without it: still one row.
        const QJsonObject form = jsonOf(teacher("editrecord.ashx", QByteArray("recordtype=1&BatchGuid=") + kBatch1))
                                     .value("data").toObject().value("record").toObject();
        const QByteArray guid = form.value("guid").toString().toUtf8();
        QVERIFY(!guid.isEmpty());
        QCOMPARE(form.value("content").toString(), QString("考场 正常"));
        reply = teacher("editrecord.ashx", QByteArray("recordtype=2&BatchGuid=") + kBatch1 + "&guid=" + guid
                                               + "&proctorNames=a&content=second");
        QCOMPARE(messageOf(reply), QString("exambatch"));
        reply = teacher("editrecord.ashx", QByteArray("recordtype=2&BatchGuid=") + kBatch1 + "&proctorNames=a&content=third");
        QCOMPARE(messageOf(reply), QString("exambatch"));
        QCOMPARE(fixture.value("select count(1)||','||Examination_RoomRecord_content from Examination_RoomRecord"),
                 QString("1,third"));
    }

    void testRefusedReportLeavesTheRecordUnreported()
    {
        QDir(appdir + "desktop").removeRecursively();
        const QByteArray reply = teacher("editrecord.ashx", QByteArray("recordtype=2&BatchGuid=") + kBatch1
                                                                  + "&proctorNames=a&content=");
        QCOMPARE(jsonOf(reply).value("result").toBool(), false);
        QCOMPARE(messageOf(reply), QString("考场记录为空"));
        // Written here first, marked as not taken by the central service.
        QCOMPARE(fixture.value("select count(1)||','||Examination_RoomRecord_dbstate from Examination_RoomRecord"),
                 QString("1,0"));
        QCOMPARE(QDir(appdir + "desktop").entryList({"*.html"}).size(), 1); // printed all the same
    }

    // Without the central service the record is kept and printed; its text
    // stands in the page as text.
    void testRecordPrintsWithoutCentralServiceAndEscaped()
    {
        QDir(appdir + "desktop").removeRecursively();
        const QByteArray reply = saveRecordWithoutCentralService("%3Cscript%3Ex%3C%2Fscript%3E%20%26");
        QCOMPARE(messageOf(reply), QString("网络异常上报考场记录失败，请重新提交。"));
        QCOMPARE(fixture.value("select Examination_RoomRecord_content||','||Examination_RoomRecord_dbstate from "
                               "Examination_RoomRecord"),
                 QString("<script>x</script> &,0"));
        const QStringList pages = QDir(appdir + "desktop").entryList({"*.html"});
        QCOMPARE(pages.size(), 1);
        QString page;
        QVERIFY(ZvCommon::getStrFromFile(appdir + "desktop/" + pages.first(), page));
        QVERIFY2(page.contains("&lt;script&gt;x&lt;/script&gt; &amp;") && !page.contains("<script>x"), qPrintable(page));
    }

    void testMissingTemplateWithoutCentralService()
    {
        QFile::remove(appdir + "zvproxydata/printrecord.html");
        const QByteArray reply = saveRecordWithoutCentralService("x");
        QCOMPARE(messageOf(reply), QString("网络异常从中心服务器下载考场记录失败，请重新提交。"));
    }

    void testPrintBatchScoreNeedsTheBatch_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("message");
        QTest::newRow("no batch") << QByteArray() << QString("场次编号不能为空。");
        QTest::newRow("unknown batch") << QByteArray("BatchGuid=NO-SUCH-BATCH") << QString("场次不存在");
    }

    void testPrintBatchScoreNeedsTheBatch()
    {
        QFETCH(QByteArray, form);
        QFETCH(QString, message);
        QDir(appdir + "desktop").removeRecursively();
        const QByteArray reply = teacher("printbatchscore.ashx", form);
        QCOMPARE(jsonOf(reply).value("result").toBool(), false);
        QCOMPARE(messageOf(reply), message);
        QVERIFY(!QDir(appdir + "desktop").exists() || QDir(appdir + "desktop").isEmpty());
    }

    void testPrintBatchScoreWritesTheSheetOnTheDesktop()
    {
        QDir(appdir + "desktop").removeRecursively();
        const QByteArray reply = teacher("printbatchscore.ashx", QByteArray("BatchGuid=") + kBatch1);
        QCOMPARE(jsonOf(reply).value("result").toBool(), true);
        QStringList pages;
        QDirIterator it(appdir + "desktop", {"*.html"});
        while (it.hasNext())
            pages << it.next();
        QCOMPARE(pages.size(), 1);
        QVERIFY2(QFileInfo(pages.first()).fileName().endsWith("-考生成绩确认表.html"), qPrintable(pages.first()));
        QString page;
        QVERIFY(ZvCommon::getStrFromFile(pages.first(), page));
        QVERIFY(page.contains("示范实验中学"));
        QVERIFY(!page.contains("学生模版") && !page.contains("诺维"));
        QVERIFY(page.contains("<td>20260001</td>"));
    }

    void testUnknownTeacherEndpointIsNotFound()
    {
        QVERIFY(statusLine(teacher("other.ashx", "")).startsWith("HTTP/1.1 404"));
    }
};

ZV_TEST(TestTeacherChain)
#include "tst_teacherchain.moc"
