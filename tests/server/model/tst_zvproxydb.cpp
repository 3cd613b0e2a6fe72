#include "tzvassessment.h"
#include "tzvcms_file.h"
#include "tzvenvirconfig.h"
#include "tzvexambatch.h"
#include "tzvexamcode.h"
#include "tzvexamination_machineroom.h"
#include "tzvoption.h"
#include "tzvrudmaterial.h"
#include "tzvstudent.h"
#include "zvmodelfixture.h"

#include <functional>

using RecordFactory = std::function<tzvmodelparent *()>;
Q_DECLARE_METATYPE(RecordFactory)

class TstZvProxyDb : public QObject
{
    Q_OBJECT

private slots:
    void everyRecordWritesAndReadsItsRow_data()
    {
        QTest::addColumn<RecordFactory>("factory");
        QTest::newRow("room") << RecordFactory([] { return new tzvExamination_MachineRoom; });
        QTest::newRow("paper") << RecordFactory([] { return new tzvAssessment; });
        QTest::newRow("option") << RecordFactory([] { return new tzvOption; });
        QTest::newRow("file") << RecordFactory([] { return new tzvCMS_File; });
        QTest::newRow("answer file") << RecordFactory([] { return new tzvRUDMaterial; });
        QTest::newRow("software") << RecordFactory([] { return new tzvEnvirConfig; });
        QTest::newRow("batch") << RecordFactory([] { return new tzvExamBatch; });
        QTest::newRow("code") << RecordFactory([] { return new tzvExamCode; });
        QTest::newRow("student") << RecordFactory([] { return new tzvStudent; });
    }

    // Every column a record names exists in the shipped layout.
    void everyRecordWritesAndReadsItsRow()
    {
        QFETCH(RecordFactory, factory);
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        QScopedPointer<tzvmodelparent> record(factory());
        record->setguid(QStringLiteral("g1"));
        record->SETdbstate(3);
        QString sql;
        QVERIFY2(record->addsql(sql), qPrintable(sql));
        QScopedPointer<tzvmodelparent> back(factory());
        back->Getobj(QStringLiteral("select * from ") + record->tablename);
        QCOMPARE(back->currentmap.value(QStringLiteral("guid")).toString(), QStringLiteral("G1"));
        QVERIFY(back->maptoobj());
        QCOMPARE(back->GETdbstate(), 3);
        QString where = QStringLiteral("where ") + record->tablename + QStringLiteral("_guid='G1'");
        sql.clear();
        QVERIFY(record->updatesql(sql, where));
    }

    // The room-data clearing empties these tables in one text.
    void clearingStatementsRunOnTheLayout()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        QVERIFY(fixture.exec(QStringLiteral(
            "delete from Zizezizidi_RUDMaterial; delete from Zizezizidi_RUDRuleItem; delete from Zizezizidi_Assessment;"
            " delete from Zizezizidi_AssessmentItem; delete from Zizezizidi_Option; delete from Examination_EnvirConfig;"
            " delete from Examination_ExamBatch; delete from Examination_ExamCode; delete from Examination_MachineRoom;"
            " delete from Examination_School; delete from Examination_Student; delete from RuRA_Message_Message;"
            " delete from CMS_Image; delete from Examination_SchoolUser; delete from Examination_examrtactics;")));
        QVERIFY(fixture.exec(QStringLiteral(
            "insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) values('<a/>','{}','x');"
            "insert into Examination_RoomRecord(Examination_RoomRecord_guid) values('R');"
            "insert into Zizezizidi_ASIResponse(Zizezizidi_ASIResponse_guid) values('A');"
            "insert into Zizezizidi_ASIResponseItem(Zizezizidi_ASIResponseItem_guid) values('I');"
            "insert into CMS_Image(CMS_Image_guid,CMS_Image_content) values('C',x'00ff');")));
    }

    // The software list reads, and the synchronisation empties, the rows
    // that the software record writes.
    void softwareListNamesOneTable()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        tzvEnvirConfig entry;
        entry.SETname(QStringLiteral("Editor"));
        entry.SETdbstate(1);
        QString sql;
        QVERIFY(entry.addsql(sql));
        QCOMPARE(fixture.query(QStringLiteral("select Examination_Softcfg_name from Examination_EnvirConfig")),
                 QStringLiteral("Editor"));
        QVERIFY(fixture.exec(QStringLiteral("delete from Examination_EnvirConfig")));
        QCOMPARE(fixture.query(QStringLiteral("select count(1) from Examination_Softcfg")), QStringLiteral("0"));
    }

    void templateIsKeyedAndEmpty()
    {
        const QByteArray bytes = ZvProxyDb::templateBytes();
        QVERIFY(bytes.size() > 4096);
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        QFile file(fixture.path(QStringLiteral("copy.db")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(fixture.query(QStringLiteral("select count(1) from sqlite_master where type='table'"),
                               QStringLiteral("copy.db")),
                 QStringLiteral("19"));
        QCOMPARE(fixture.query(QStringLiteral("select count(1) from Examination_Student"), QStringLiteral("copy.db")),
                 QStringLiteral("0"));
    }

    void createReplacesAFileAndRefusesAMissingFolder()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        QVERIFY(fixture.exec(QStringLiteral("insert into Examination_Student(Examination_Student_code) values('a')")));
        QVERIFY(ZvProxyDb::create(fixture.path(QStringLiteral("proxy.db"))));
        QCOMPARE(fixture.query(QStringLiteral("select count(1) from Examination_Student")), QStringLiteral("0"));
        QVERIFY(!ZvProxyDb::create(fixture.path(QStringLiteral("missing/proxy.db"))));
    }
};

ZV_TEST(TstZvProxyDb)
#include "tst_zvproxydb.moc"
