// The room summary: what initdata publishes from proxy.db, what it keeps
// when a step fails, the exam-control settings, and summaries running on
// several threads while requests read the room.
#include "tzvexamroomstudent.h"
#include "tzvexambatch.h"
#include "tzvexamstate.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvsynctest.h"
#include "zvtestfiles.h"
#include "zvwebroom.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

const char kB1[] = "B1000000-0000-0000-0000-000000000001";

QStringList codesOf(const QSharedPointer<const ZvWebRoom> &room)
{
    return room->roomstudentmap.keys();
}

} // namespace

class TstRoomSummary : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvModelFixture> fixture;
    ZvRecordingHost host;

    bool loadRoom()
    {
        const QString sql = ZvSyncTest::fixtureText(QStringLiteral("room.sql"));
        return !sql.isEmpty() && fixture->exec(sql);
    }

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        ZvServerHost::install(&host);
        host.takeSummaries();
        ZvRoomAccount account;
        account.username = QStringLiteral("S100");
        account.passwd = QStringLiteral("tpw");
        account.clientversion = QStringLiteral("2.29.7");
        account.examcode = QStringLiteral("ex-am1");
        account.overridefile = 1;
        tzvsyndata::setroomaccount(account);
        ZvWebRoom::publish(ZvWebRoom());
        QVERIFY(ZvWebRoom::examslot().load({{QStringLiteral("examstate"), QStringLiteral("<e/>")}}).isEmpty());
        batchrunning = 0;
    }

    void cleanup()
    {
        ZvServerHost::install(nullptr);
        tzvsyndata::setroomaccount(ZvRoomAccount());
        ZvWebRoom::publish(ZvWebRoom());
        batchrunning = 0;
        backdataflag = 0;
        fixture.reset();
    }

    void testSummaryPublishesTheRoom()
    {
        QVERIFY(loadRoom());
        tzvsyndata syndata;
        QVERIFY(syndata.initdata());
        QCOMPARE(syndata.errormsg(), QString());
        const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
        QCOMPARE(room->teachercode, QStringLiteral("S100"));
        QCOMPARE(room->clientversion, QStringLiteral("2.29.7"));
        QCOMPARE(room->examcode, QStringLiteral("EX-AM1"));
        QCOMPARE(room->overridefile, 1);
        QCOMPARE(room->roomguid, QStringLiteral("R0000000-0000-0000-0000-000000000001"));
        QCOMPARE(room->roomname, QStringLiteral("301机房"));
        QCOMPARE(room->machinecount, 40);
        QCOMPARE(room->schoolname, QStringLiteral("第一中学"));
        QCOMPARE(room->schoolguid, QStringLiteral("5c000000-0000-0000-0000-000000000001"));
        QCOMPARE(room->studenttotal, 5);
        QCOMPARE(tzvsyndata::stunotstarted(), 3);
        QCOMPARE(room->batchstart, QStringLiteral("2026-06-20 08:00:00"));
        QCOMPARE(int(batchrunning), 1);
        // The active batch of the lowest number.
        const ZvCurrentBatch batch = syndata.exambatch();
        QCOMPARE(batch.guid, QLatin1String(kB1));
        QCOMPARE(batch.minute, 90);
        QCOMPARE(batch.endTime, QStringLiteral("2026-06-20 09:30:00"));
        QCOMPARE(batch.assessmentguid, QStringLiteral("P1"));
        // The candidates of the active batches and those still in the exam.
        QCOMPARE(codesOf(room), QStringList({"S3", "s1", "s2", "s4"}));
        QCOMPARE(room->stupasswdmap.keys(), codesOf(room));
        QCOMPARE(room->stupasswdmap.value("s1"), QStringLiteral("password"));
        const ZvRoomStudent s1 = room->student(QStringLiteral("s1"));
        QCOMPARE(s1->name, QStringLiteral("张三"));
        QCOMPARE(s1->infomap.value("examtime").toString(), QStringLiteral("90"));
        QCOMPARE(s1->infomap.value("leasttime").toString(), QStringLiteral("30"));
        QCOMPARE(s1->infomap.value("htmltitle").toString(), QStringLiteral("信息技术考试"));
        QCOMPARE(s1->infomap.value("usercode").toString(), QStringLiteral("s1"));
        QCOMPARE(host.takeSummaries(), QStringList({"第一中学|301机房|40"}));
    }

    void testEmptyDatabaseKeepsTheRoom()
    {
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Examination_examrtactics(examstate) values('<e><examtime>45</examtime></e>')")));
        ZvWebRoom before;
        before.roomguid = QStringLiteral("R-old");
        before.studenttotal = 9;
        before.stupasswdmap.insert(QStringLiteral("old"), QStringLiteral("pw"));
        before.roomstudentmap.insert(QStringLiteral("old"), ZvRoomStudent(new tzvexamroomstudent(nullptr)));
        ZvWebRoom::publish(before);
        tzvsyndata syndata;
        QVERIFY(!syndata.initdata());
        QCOMPARE(syndata.errormsg(), QStringLiteral("考场为空"));
        const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
        QCOMPARE(room->studenttotal, 0);
        QCOMPARE(tzvsyndata::stunotstarted(), 0);
        QCOMPARE(room->roomguid, QStringLiteral("R-old"));
        QCOMPARE(codesOf(room), QStringList({"old"}));
        QCOMPARE(room->settings()->GETexamtime(), 45);
        QCOMPARE(room->teachercode, QStringLiteral("S100")); // the account is served all the same
    }

    // A reload (the teacher's 开始场次) whose reads of proxy.db fail is no
    // empty room: the room served stays whole with its settings (not their
    // defaults), log.txt says so, and the next reload that reads publishes
    // again. A proxy.db that is not there at all is a room without data.
    void testReloadThatCannotReadKeepsTheRoom_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("unread");
        QTest::newRow("proxy.db damaged") << "damaged" << true;
        QTest::newRow("settings cannot be read") << "settings" << true;
        QTest::newRow("proxy.db missing") << "missing" << false;
    }

    void testReloadThatCannotReadKeepsTheRoom()
    {
        QFETCH(QString, fault);
        QFETCH(bool, unread);
        QVERIFY(loadRoom());
        tzvsyndata syndata;
        QVERIFY(syndata.initdata());
        const QSharedPointer<const ZvWebRoom> served = ZvWebRoom::room();
        const QSharedPointer<TZVExamState> settings = ZvWebRoom::examslot().current();
        QCOMPARE(settings->GETexamtime(), 90);
        TzvSqlitectrol::closeIdleConnections();
        const QByteArray whole = ZvTest::readFile(fixture->path("proxy.db"));
        if (fault == "settings") {
            QVERIFY(fixture->exec(QStringLiteral("drop table Examination_examrtactics")));
        } else {
            QVERIFY(QFile::remove(fixture->path("proxy.db")));
            if (fault == "damaged")
                QVERIFY(ZvCommon::WriteWholeFile(fixture->path("proxy.db"), QByteArray(whole.size(), 'x')));
        }

        QVERIFY(!syndata.initdata());
        QCOMPARE(syndata.lastloadunread(), unread);
        if (unread) {
            QCOMPARE(syndata.errormsg(), QString::fromUtf8(tzvsyndata::kUnread));
            QCOMPARE(ZvWebRoom::room(), served);
            QCOMPARE(ZvWebRoom::examslot().current(), settings);
            QCOMPARE(int(batchrunning), 1);
            QVERIFY(ZvTest::readFile(appdir + "log.txt").contains("重新载入考场时读取proxy.db失败,考场数据保持不变(考生4人)。"));
        } else {
            QCOMPARE(syndata.errormsg(), QStringLiteral("考场为空"));
            QCOMPARE(ZvWebRoom::room()->studenttotal, 0);
            QVERIFY(!ZvTest::readFile(appdir + "log.txt").contains("重新载入考场时"));
        }
        // Nor is the paper taken from a file that cannot be read.
        if (fault == "damaged") {
            QVERIFY(!syndata.LoadQuestionToMap());
            QVERIFY(syndata.lastloadunread());
        }

        TzvSqlitectrol::closeIdleConnections();
        QVERIFY(ZvCommon::WriteWholeFile(fixture->path("proxy.db"), whole));
        QVERIFY(syndata.initdata());
        QVERIFY(!syndata.lastloadunread());
        QCOMPARE(ZvWebRoom::room()->studenttotal, 5);
        QCOMPARE(codesOf(ZvWebRoom::room()), QStringList({"S3", "s1", "s2", "s4"}));
    }

    void testSchoolOfTheAccount_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("school");
        QTest::newRow("two schools of the code")
            << "insert into Examination_School(Examination_School_guid,Examination_School_schoolCode,"
               "Examination_School_schoolName) values('5c2','S100','第二中学')"
            << true << "第一中学,第二中学";
        QTest::newRow("no school of the code")
            << "update Examination_School set Examination_School_schoolCode='S200'" << false << "";
    }

    void testSchoolOfTheAccount()
    {
        QFETCH(QString, sql);
        QFETCH(bool, done);
        QFETCH(QString, school);
        QVERIFY(loadRoom());
        QVERIFY(fixture->exec(sql));
        tzvsyndata syndata;
        QCOMPARE(syndata.initdata(), done);
        QCOMPARE(ZvWebRoom::room()->schoolname, school);
        if (!done) {
            QCOMPARE(syndata.errormsg(), QStringLiteral("学校名称为空"));
            // The room's own values of the steps before are kept.
            QCOMPARE(ZvWebRoom::room()->roomname, QStringLiteral("301机房"));
            QVERIFY(ZvWebRoom::room()->roomstudentmap.isEmpty());
        }
    }

    void testNoActiveBatch()
    {
        QVERIFY(loadRoom());
        QVERIFY(fixture->exec(QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=0")));
        tzvsyndata syndata;
        QVERIFY(!syndata.initdata());
        QCOMPARE(syndata.errormsg(), QStringLiteral("场次为空"));
        QCOMPARE(int(batchrunning), 0);

        // Once a batch was found, it stays the current one.
        QVERIFY(fixture->exec(QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=1 "
                                             "where Examination_ExamBatch_number=1")));
        QVERIFY(syndata.initdata());
        QVERIFY(fixture->exec(QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=0")));
        QVERIFY(syndata.initdata());
        QCOMPARE(syndata.exambatch().guid, QLatin1String(kB1));
        QCOMPARE(int(batchrunning), 1);
        // Only s4, still in its exam, is a candidate now.
        QCOMPARE(codesOf(ZvWebRoom::room()), QStringList({"s4"}));
    }

    void testFormerCandidatesLeaveTheRoom()
    {
        QVERIFY(loadRoom());
        tzvsyndata syndata;
        QVERIFY(syndata.initdata());
        const ZvRoomStudent held = ZvWebRoom::room()->student(QStringLiteral("S3"));
        QVERIFY(fixture->exec(QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=0 "
                                             "where Examination_ExamBatch_number=2")));
        QVERIFY(syndata.initdata());
        QCOMPARE(codesOf(ZvWebRoom::room()), QStringList({"s1", "s2", "s4"}));
        QVERIFY(!ZvWebRoom::room()->stupasswdmap.contains(QStringLiteral("S3")));
        QCOMPARE(held->name, QStringLiteral("王五")); // a holder keeps its candidate

        QVERIFY(fixture->exec(QStringLiteral("delete from Examination_Student")));
        QVERIFY(syndata.initdata());
        QCOMPARE(syndata.errormsg(), QStringLiteral("没有学生"));
        QVERIFY(ZvWebRoom::room()->roomstudentmap.isEmpty());
    }

    void testNotStartedCandidateLosesItsAnswerDatabase()
    {
        QVERIFY(loadRoom());
        const QString fresh = appdir + "zvproxydata/db/A0000000-0000-0000-0000-000000000001.db";
        const QString handedIn = appdir + "zvproxydata/db/A0000000-0000-0000-0000-000000000002.db";
        QVERIFY(ZvCommon::WriteStrFromFile(fresh, QByteArray("x")));
        QVERIFY(ZvCommon::WriteStrFromFile(handedIn, QByteArray("x")));
        tzvsyndata syndata;
        QVERIFY(syndata.initdata());
        QVERIFY(!QFile::exists(fresh));
        QVERIFY(QFile::exists(handedIn));
    }

    void testPaperModuleText()
    {
        QVERIFY(loadRoom());
        tzvsyndata syndata;
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "papermodule.xml", QStringLiteral("<modules>一</modules>")));
        QVERIFY(syndata.initdata());
        QCOMPARE(tzvsyndata::papermoduletext(), QStringLiteral("<modules>一</modules>"));
        QVERIFY(QFile::remove(appdir + "papermodule.xml"));
        QVERIFY(syndata.initdata());
        QCOMPARE(tzvsyndata::papermoduletext(), QStringLiteral("<modules>一</modules>"));
    }

    void testExamControlSettings()
    {
        tzvsyndata syndata;
        QVERIFY(!syndata.LoadExamstate());
        QCOMPARE(syndata.errormsg(), QStringLiteral("没有参数"));
        const QSharedPointer<TZVExamState> before = ZvWebRoom::examslot().current();
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) values("
            "'<s><BACKDATA>1</BACKDATA><UploadPaper>1</UploadPaper></s>','{}','须知')")));
        QVERIFY(syndata.LoadExamstate());
        const QSharedPointer<TZVExamState> after = ZvWebRoom::examslot().current();
        QVERIFY(after != before);
        QCOMPARE(after->GETbackdata(), 1);
        QCOMPARE(after->GETuploadpaper(), 1);
        QCOMPARE(after->GEThtmltitle(), QStringLiteral("信息技术考试"));
        QCOMPARE(after->examneedsknowtics, QStringLiteral("须知"));
        QCOMPARE(int(backdataflag), 1);
    }

    void testStudentListAddsToTheRoom()
    {
        QVERIFY(loadRoom());
        tzvsyndata syndata;
        QVERIFY(syndata.initdata());
        syndata.LoadStudentToMap([](tzvStudent *list) {
            list->Getobjectlist(QStringLiteral("select * from Examination_Student where Examination_Student_code='s5'"));
        });
        QCOMPARE(codesOf(ZvWebRoom::room()), QStringList({"S3", "s1", "s2", "s4", "s5"}));
        syndata.LoadStudentToMap([](tzvStudent *) {});
        QCOMPARE(syndata.errormsg(), QStringLiteral("没有学生"));
        QCOMPARE(ZvWebRoom::room()->roomstudentmap.size(), 5);
    }

    // Summaries on several threads at once (the GUI thread and job threads
    // in the server) while requests take snapshots: every snapshot is one
    // whole room. Run under ThreadSanitizer by scripts/sanitize.sh.
    void testSummariesWhileRequestsReadTheRoom()
    {
        QVERIFY(loadRoom());
        tzvsyndata syndata;
        QVERIFY(syndata.initdata());
        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        std::atomic<int> reads{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 3; ++i) {
            readers.emplace_back([&] {
                while (!done) {
                    const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
                    if (room->roomstudentmap.size() != 4 || room->stupasswdmap.keys() != room->roomstudentmap.keys()
                        || room->studenttotal != 5 || room->student(QStringLiteral("s2"))->name != QStringLiteral("李四"))
                        ++wrong;
                    ++reads;
                }
            });
        }
        std::vector<std::thread> loaders;
        std::atomic<int> loaded{0};
        for (int i = 0; i < 3; ++i) {
            loaders.emplace_back([&] {
                for (int n = 0; n < 10; ++n) {
                    if (syndata.initdata())
                        ++loaded;
                }
            });
        }
        for (std::thread &thread : loaders)
            thread.join();
        done = true;
        for (std::thread &thread : readers)
            thread.join();
        QCOMPARE(loaded.load(), 30);
        QCOMPARE(wrong.load(), 0);
        QVERIFY(reads.load() > 0);
    }
};

ZV_TEST(TstRoomSummary)
#include "tst_roomsummary.moc"
