// The clean-up after a bulk import, on a private room database: exam code,
// room and students, batch sizes, elective modules, the count and the
// school, with the message each failure shows.
#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvimportcleanup.h"
#include "zvlocalreset.h"
#include "zvproxydb.h"
#include "zvsyncfolder.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QtTest/QtTest>

namespace {

// Two rooms; s1 (blanks around code and password) and s3 in 301, s2 in
// 302; batch B3's students all sat elsewhere. Items: k1 (type 1, module
// A), k9 (type 1, no module), T5 (type 5), T7 (type 7) with its sub-item.
const char kRoom[] =
    "insert into Examination_School(Examination_School_guid,Examination_School_schoolCode) values('S1','100001');"
    "insert into Examination_MachineRoom(Examination_MachineRoom_guid,Examination_MachineRoom_roomName) values"
    " ('R1','301机房'),('R2','302机房');"
    "insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_stucount) values"
    " ('B1',9),('B2',9),('B3',5);"
    "insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_pass,"
    "FK_Examination_MachineRoom_Student_Guid,Examination_Student_examBatchGuid) values"
    " ('G1',' s1 ',' p1 ','R1','B1'),('G2','s2','p2','R2','B1'),('G3','s3','p3','R1','B2'),('G4','s4','p4','R9','B3');"
    "insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,"
    "Zizezizidi_AssessmentItem_keys,FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid) values"
    " ('I1',1,'k1',''),('I2',1,'k9',''),('I3',5,'',''),('I4',7,'',''),('I5',1,'','I4');";

const char kSettings[] =
    "insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) values('<examstate/>',"
    "'{\"papermodulegrouplist\":[{\"groupname\":\"A\",\"guid\":\"GA\"},{\"groupname\":\"B\",\"guid\":\"GB\"}],"
    "\"paperrulelist\":[{\"papergroupid\":\"GA\"},{\"papergroupid\":\"GB\"}]}','');";

const char kModules[] = "<modules><module><name>A</name><n/><types>1,5</types><keys>k1</keys></module></modules>";

QString value(const QString &sql)
{
    tzvmodelparent reader(nullptr);
    return reader.Getobjliststr(sql, 1);
}

} // namespace

class TestImportCleanup : public QObject
{
    Q_OBJECT

private slots:
    void testCleanup_data()
    {
        QTest::addColumn<QString>("examcodes");  // rows of Examination_ExamCode
        QTest::addColumn<QString>("roomname");
        QTest::addColumn<QString>("selectmodule");
        QTest::addColumn<QByteArray>("modules"); // papermodule.xml; null: none
        QTest::addColumn<bool>("settings");      // the settings row is there
        QTest::addColumn<QString>("school");     // the account's school code
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("messages");
        QTest::addColumn<QString>("items");      // item guids left
        QTest::addColumn<QString>("students");   // codes left
        const QByteArray modules(kModules);
        QTest::newRow("ready room") << "EC1" << "301机房" << "1" << modules << true << "100001" << true << ""
                                    << "I1,I3" << "s1,s3";
        QTest::newRow("exam code in other case") << "ec1" << "301机房" << "0" << QByteArray() << true << "100001"
                                                 << true << "" << "I1,I2,I3,I4,I5" << "s1,s3";
        QTest::newRow("no exam code") << "" << "301机房" << "0" << QByteArray() << true << "100001" << true << ""
                                      << "I1,I2,I3,I4,I5" << "s1,s3";
        QTest::newRow("modules chosen but no file") << "EC1" << "301机房" << "1" << QByteArray() << true << "100001"
                                                    << true << "" << "I1,I2,I3,I4,I5" << "s1,s3";
        QTest::newRow("module without keys") << "EC1" << "301机房" << "1"
                                             << QByteArray("<m><module><name>A</name><n/><types>1,7</types><keys>[]</keys></module></m>")
                                             << true << "100001" << true << "" << "I4,I5" << "s1,s3";
        QTest::newRow("unparsable module list") << "EC1" << "301机房" << "1" << QByteArray("<modules><module>A</mod")
                                                << true << "100001" << false << "110" << "I1,I2,I3,I4,I5" << "s1,s3";
        QTest::newRow("module list without modules") << "EC1" << "301机房" << "1" << QByteArray("<modules></modules>")
                                                     << true << "100001" << false << "110" << "I1,I2,I3,I4,I5"
                                                     << "s1,s3";
        QTest::newRow("type that is no number") << "EC1" << "301机房" << "1"
                                                << QByteArray("<m><module><name>A</name><n/><types>1) or (1</types><keys>k1</keys></module></m>")
                                                << true << "100001" << false << "110" << "I1,I2,I3,I4,I5" << "s1,s3";
        QTest::newRow("short module list") << "EC1" << "301机房" << "1" << QByteArray("<m></m>") << true << "100001"
                                           << false << "110" << "I1,I2,I3,I4,I5" << "s1,s3";
        QTest::newRow("key with a quote") << "EC1" << "301机房" << "1"
                                          << QByteArray("<m><module><name>A</name><n/><types>1,5</types><keys>k1','k9</keys></module></m>")
                                          << true << "100001" << true << "" << "I3" << "s1,s3";
        QTest::newRow("no settings row") << "EC1" << "301机房" << "1" << modules << false << "100001" << false << "108"
                                         << "I1,I3" << "s1,s3";
        QTest::newRow("no school of the account") << "EC1" << "301机房" << "0" << QByteArray() << true << "999"
                                                  << false << "" << "I1,I2,I3,I4,I5" << "s1,s3";
        QTest::newRow("no student of the room") << "EC1" << "303机房" << "0" << QByteArray() << true << "100001"
                                                << false << "10" << "I1,I2,I3,I4,I5" << "";
        QTest::newRow("room name with a quote") << "EC1" << "301' or '1'='1" << "0" << QByteArray() << true
                                                << "100001" << false << "10" << "I1,I2,I3,I4,I5" << "";
    }

    void testCleanup()
    {
        QFETCH(QString, examcodes);
        QFETCH(QString, roomname);
        QFETCH(QString, selectmodule);
        QFETCH(QByteArray, modules);
        QFETCH(bool, settings);
        QFETCH(QString, school);
        QFETCH(bool, ready);
        QFETCH(QString, messages);
        QFETCH(QString, items);
        QFETCH(QString, students);
        ZvSyncFolder folder;
        QVERIFY(ZvProxyDb::create(appdir + "proxy.db"));
        QByteArray sql = kRoom;
        if (settings)
            sql += kSettings;
        for (const QString &code : examcodes.split(',', Qt::SkipEmptyParts))
            sql += "insert into Examination_ExamCode(Examination_ExamCode_guid) values('" + code.toUtf8() + "');";
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        QVERIFY(sqlite.exectran(sql));
        if (!modules.isNull()) {
            QFile file(appdir + "papermodule.xml");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(modules);
        }

        QStringList shown;
        ZvImportCleanup::Hooks hooks;
        hooks.showcodemessage = [&shown](int code) { shown << QString::number(code); };
        hooks.resetlocaldata = [] { QFAIL("no reset expected"); };
        const ZvImportCleanup::Room room{"EC1", roomname, selectmodule, school};
        QCOMPARE(ZvImportCleanup::run(room, hooks), ready);
        QCOMPARE(shown.join(','), messages);
        QCOMPARE(value("select group_concat(Zizezizidi_AssessmentItem_guid) from (select Zizezizidi_AssessmentItem_guid "
                       "from Zizezizidi_AssessmentItem order by 1)"),
                 items);
        QCOMPARE(value("select coalesce(group_concat(Examination_Student_code),'') from (select Examination_Student_code "
                       "from Examination_Student order by 1)"),
                 students);
    }

    void testReadyRoomIsTrimmedAndCounted()
    {
        ZvSyncFolder folder;
        QVERIFY(ZvProxyDb::create(appdir + "proxy.db"));
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        QVERIFY(sqlite.exectran(QByteArray(kRoom) + kSettings));
        QFile file(appdir + "papermodule.xml");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kModules);
        file.close();
        studentcount = 0;
        QVERIFY(ZvImportCleanup::run({"EC1", "301机房", "1", "100001"}, {}));
        QCOMPARE(studentcount.load(), 2);
        QCOMPARE(value("select Examination_Student_pass from Examination_Student where Examination_Student_code='s1'"),
                 QString("p1"));
        QCOMPARE(value("select group_concat(Examination_ExamBatch_stucount) from (select Examination_ExamBatch_stucount "
                       "from Examination_ExamBatch order by Examination_ExamBatch_guid)"),
                 QString("1,1,5"));
        QCOMPARE(value("select group_concat(Examination_MachineRoom_guid) from Examination_MachineRoom"), QString("R1"));
        const QString paperinfo = value("select paperinfo from Examination_examrtactics");
        QVERIFY(paperinfo.contains("\"GA\"") && !paperinfo.contains("\"GB\""));
    }

    void testForeignExamCodeShowsThenResets()
    {
        ZvSyncFolder folder;
        QVERIFY(ZvProxyDb::create(appdir + "proxy.db"));
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        QVERIFY(sqlite.exectran(QByteArray(kRoom)
                                + "insert into Examination_ExamCode(Examination_ExamCode_guid) values('EC1'),('EC2');"));
        QStringList steps;
        ZvImportCleanup::Hooks hooks;
        hooks.showcodemessage = [&steps](int code) { steps << QString::number(code); };
        hooks.resetlocaldata = [&steps] {
            QString err;
            steps << (ZvLocalReset::run(err, 1) ? "reset" : "failed");
        };
        QVERIFY(!ZvImportCleanup::run({"EC1", "301机房", "0", "100001"}, hooks));
        QCOMPARE(steps, QStringList({"105", "reset"}));
        QCOMPARE(value("select count(1) from Examination_Student"), QString("0"));
    }
};

ZV_TEST(TestImportCleanup)
#include "tst_zvimportcleanup.moc"
