#include "tzvassessment.h"
#include "tzvenvirconfig.h"
#include "tzvexambatch.h"
#include "tzvexamination_machineroom.h"
#include "tzvoption.h"
#include "tzvrudmaterial.h"
#include "zvmodelfixture.h"

namespace {

QString paperXml(const QString &guid, const QString &score, const QString &minute, const QString &dbstate)
{
    return QStringLiteral("<doc><paper><g>%1</g><t>期中</t><s>%2</s><m>%3</m><u>2026-12-01</u><d>说明</d>"
                          "<st>%4</st></paper><extra/></doc>")
        .arg(guid, score, minute, dbstate);
}

} // namespace

// Rooms, papers, options, answer files, software entries and batches.
class TstTzvPaperRecords : public QObject
{
    Q_OBJECT

private slots:
    void batchTimesAreNormalised_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("short month and day") << "2014-5-6 08:00:00" << "2014-05-06 08:00:00";
        QTest::newRow("already long") << "2014-05-06 17:30:00" << "2014-05-06 17:30:00";
        QTest::newRow("slashes") << "2014/05/06 08:00:00" << "";
        QTest::newRow("joined by T") << "2014-05-06T08:00:00" << "";
        QTest::newRow("empty") << "" << "";
    }

    void batchTimesAreNormalised()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        tzvExamBatch batch;
        batch.SETstartTime(given);
        batch.setProperty("endTime", given);
        QCOMPARE(batch.GETstartTime(), stored);
        QCOMPARE(batch.property("endTime").toString(), stored);
    }

    void batchReadTurnsTIntoBlank()
    {
        tzvExamBatch batch;
        batch.startTime = QStringLiteral("2014-05-06T08:00:00");
        QCOMPARE(batch.GETstartTime(), QStringLiteral("2014-05-06 08:00:00"));
        QCOMPARE(batch.startTime, QStringLiteral("2014-05-06 08:00:00"));
    }

    void batchPaperGuidIsUpperCase()
    {
        tzvExamBatch batch;
        batch.SETassessmentguid(QStringLiteral("ab-cd"));
        QCOMPARE(batch.GETassessmentguid(), QStringLiteral("AB-CD"));
        QVERIFY(batch.addsqlgroup().contains(QStringLiteral("'AB-CD'")));
    }

    void roomInsertNamesItsColumnsInOrder()
    {
        tzvExamination_MachineRoom room;
        room.setroomName(QStringLiteral("301"));
        room.setmachineCount(40);
        QCOMPARE(room.addsqlgroup(),
                 QStringLiteral("insert into Examination_MachineRoom(Examination_MachineRoom_guid,"
                                "Examination_MachineRoom_dbstate,Examination_MachineRoom_sign,"
                                "Examination_MachineRoom_standbySign,Examination_MachineRoom_roomName,"
                                "Examination_MachineRoom_machineCount,Examination_MachineRoom_createDate,"
                                "Examination_MachineRoom_teaMachineGuid,Examination_MachineRoom_standbyMachineGuid,"
                                "FK_Examination_School_MachineRoom_Guid,FK_Examination_ApplySheet_MachineRoom_Guid) "
                                "values ('',0,'','','301',40,'','','','','')"));
        QVERIFY(room.metaObject()->indexOfMethod("getroomName()") >= 0);
        QVERIFY(room.metaObject()->indexOfMethod("setroomName(QString)") >= 0);
    }

    void newAnswerFileRecord()
    {
        tzvRUDMaterial material;
        QCOMPARE(material.GETsize(), 0);
        QVERIFY(material.GETcontent().isEmpty() && material.GETfileName().isEmpty());
        QCOMPARE(material.tablename, QStringLiteral("Zizezizidi_RUDMaterial"));
        QVERIFY(material.databasename.isEmpty());
        QCOMPARE(material.addRUDMaterial(QStringLiteral("anything")), QStringLiteral("OK+"));
    }

    void paperScoreAndMinutes_data()
    {
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("stored");
        QTest::newRow("whole") << "100" << "100";
        QTest::newRow("decimal stays decimal") << "95.5" << "95.5";
        QTest::newRow("no number") << "abc" << "0";
    }

    void paperScoreAndMinutes()
    {
        QFETCH(QString, score);
        QFETCH(QString, stored);
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        tzvAssessment paper;
        QVERIFY(paper.Activateassessment(paperXml(QStringLiteral("p1"), score, QStringLiteral("90"), QStringLiteral("1")), false));
        QCOMPARE(fixture.query(QStringLiteral("select Zizezizidi_Assessment_guid,Zizezizidi_Assessment_score,"
                                              "Zizezizidi_Assessment_minute,Zizezizidi_Assessment_title,"
                                              "Zizezizidi_Assessment_dbstate from Zizezizidi_Assessment")),
                 QStringLiteral("P1,%1,90,期中,1").arg(stored));
    }

    void activatingLeavesExactlyOneActivePaper()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        tzvAssessment first;
        QVERIFY(first.Activateassessment(paperXml(QStringLiteral("p1"), QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("1")), false));
        tzvAssessment second;
        QVERIFY(second.Activateassessment(paperXml(QStringLiteral("p2"), QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("1")), false));
        const QString active = QStringLiteral("select Zizezizidi_Assessment_guid from Zizezizidi_Assessment "
                                              "where Zizezizidi_Assessment_dbstate=1");
        QCOMPARE(fixture.query(active), QStringLiteral("P2"));
        // A paper already present becomes the active one whatever its XML says.
        tzvAssessment again;
        QVERIFY(again.Activateassessment(paperXml(QStringLiteral("P1"), QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("0")), false));
        QCOMPARE(fixture.query(active), QStringLiteral("P1"));
        // Adding only leaves the active paper alone.
        tzvAssessment added;
        QVERIFY(added.Activateassessment(paperXml(QStringLiteral("p3"), QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("0")), true));
        QVERIFY(added.Activateassessment(paperXml(QStringLiteral("p1"), QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("0")), true));
        QCOMPARE(fixture.query(active), QStringLiteral("P1"));
        QCOMPARE(fixture.query(QStringLiteral("select count(1) from Zizezizidi_Assessment")), QStringLiteral("3"));
        tzvAssessment list;
        QVERIFY(list.Activateassessments(QStringLiteral("'P2','P3'")));
        QCOMPARE(fixture.query(active), QStringLiteral("P2|P3"));
    }

    void paperReplyWithoutPaperIsRefused_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("not xml") << "+OK";
        QTest::newRow("no paper") << "<doc></doc>";
        QTest::newRow("six fields") << "<doc><p><a>G</a><b/><c/><d/><e/><f/></p></doc>";
        QTest::newRow("empty guid") << "<doc><p><a></a><b/><c/><d/><e/><f/><g>1</g></p></doc>";
    }

    void paperReplyWithoutPaperIsRefused()
    {
        QFETCH(QString, xml);
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        tzvAssessment first;
        QVERIFY(first.Activateassessment(paperXml(QStringLiteral("p1"), QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("1")), false));
        tzvAssessment paper;
        QVERIFY(!paper.Activateassessment(xml, false));
        QCOMPARE(paper.errtext, QStringLiteral("ERR写入数据库操作失败"));
        QCOMPARE(fixture.query(QStringLiteral("select Zizezizidi_Assessment_guid||Zizezizidi_Assessment_dbstate "
                                              "from Zizezizidi_Assessment")),
                 QStringLiteral("P11"));
    }

    void failedPaperWriteIsReported()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        QVERIFY(fixture.exec(QStringLiteral("drop table Zizezizidi_Assessment")));
        tzvAssessment paper;
        QVERIFY(!paper.Activateassessment(paperXml(QStringLiteral("p1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")), false));
        QCOMPARE(paper.errtext, QStringLiteral("ERR写入数据库操作失败"));
    }

    // Options are filed under their own question, however many it has.
    void optionsAreGroupedByQuestion()
    {
        tzvOption option;
        const QList<QStringList> rows = {
            {"o1", "a", "Q1"}, {"o2", "b", "Q1"}, {"o3", "c", "Q1"},
            {"o4", "d", "Q2"}, {"o5", "e", "Q2"}, {"o6", "f", "Q2"}, {"o7", "g", "Q2"}, {"o8", "h", "Q2"},
            {"o9", "i", "Q3"}, {"o10", "j", "Q3"}};
        int key = 0;
        for (const QStringList &row : rows) {
            option.resultlist.insert(++key, QVariantMap{{"guid", row.at(0)}, {"content", row.at(1)},
                                                        {"FK_Zizezizidi_AssessmentItem_Option_Guid", row.at(2)}});
        }
        option.Optionlisttojson();
        QCOMPARE(option.optionmap.size(), 3);
        QCOMPARE(option.optionmap.value("Q1"),
                 QStringLiteral("{\"guid\":\"o1\",\"content\":\"a\"},{\"guid\":\"o2\",\"content\":\"b\"},"
                                "{\"guid\":\"o3\",\"content\":\"c\"}"));
        QCOMPARE(option.optionmap.value("Q2").count(QStringLiteral("{\"guid\"")), 5);
        QCOMPARE(option.optionmap.value("Q3"),
                 QStringLiteral("{\"guid\":\"o9\",\"content\":\"i\"},{\"guid\":\"o10\",\"content\":\"j\"}"));
    }

    void optionContentIsRewrittenAndEscaped_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("object");
        QTest::newRow("image path in double quotes")
            << "<img src=\"appcode/AssessmentItemImage/x.png\">"
            << "{\"guid\":\"g\",\"content\":\"<img src='/pic/x.png'>\"}";
        QTest::newRow("backslash and line break") << "a\\b\nc" << "{\"guid\":\"g\",\"content\":\"a\\\\b\\nc\"}";
        QTest::newRow("chinese") << "选项" << "{\"guid\":\"g\",\"content\":\"选项\"}";
    }

    void optionContentIsRewrittenAndEscaped()
    {
        QFETCH(QString, content);
        QFETCH(QString, object);
        tzvOption option;
        option.resultlist.insert(1, QVariantMap{{"guid", "g"}, {"content", content},
                                                {"FK_Zizezizidi_AssessmentItem_Option_Guid", "Q"}});
        option.Optionlisttojson();
        QCOMPARE(option.optionmap.value("Q"), object);
        QVERIFY(QJsonDocument::fromJson(("[" + object + "]").toUtf8()).isArray());
    }

    void optionsOfAnAnswerDatabase()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        QVERIFY(fixture.exec(QStringLiteral(
            "insert into Zizezizidi_Option(Zizezizidi_Option_guid,Zizezizidi_Option_iD,Zizezizidi_Option_content,"
            "FK_Zizezizidi_AssessmentItem_Option_Guid) values ('b',2,'二','Q1'),('a',1,'一','Q1'),('c',1,'x','Q0')")));
        tzvOption option;
        option.Getobjectlist(QStringLiteral("select * from Zizezizidi_Option order by "
                                            "FK_Zizezizidi_AssessmentItem_Option_Guid,Zizezizidi_Option_iD "));
        option.Optionlisttojson();
        QCOMPARE(option.optionmap.value("Q1"),
                 QStringLiteral("{\"guid\":\"a\",\"content\":\"一\"},{\"guid\":\"b\",\"content\":\"二\"}"));
        QCOMPARE(option.Contenttobase64(QStringLiteral("abc")), QStringLiteral("YWJj"));
    }

    void softwareListAndFile()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        QVERIFY(fixture.exec(QStringLiteral(
            "insert into Examination_Softcfg(Examination_Softcfg_guid,Examination_Softcfg_dbstate,"
            "Examination_Softcfg_name,Examination_Softcfg_description) values "
            "('1',1,'Editor','editor.png'),('2',0,'Sheet','sheet.png'),('3',1,'Paint','paint.png')")));
        tzvEnvirConfig config;
        QDomDocument xml;
        QVERIFY(xml.setContent(config.Softcfgtoxml()));
        const QDomNodeList nodes = xml.documentElement().elementsByTagName(QStringLiteral("node"));
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(nodes.at(1).toElement().attribute(QStringLiteral("name")), QStringLiteral("Paint"));
        QCOMPARE(nodes.at(1).toElement().attribute(QStringLiteral("icon")), QStringLiteral("paint.png"));
        config.Savesoftcfg();
        QFile file(fixture.path(QStringLiteral("config/soft.da")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Editor,editor.png,Paint,paint.png"));
    }

    void emptySoftwareListWritesAnEmptyFile()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        tzvEnvirConfig config;
        QCOMPARE(config.Softcfgtoxml(), QStringLiteral("<doc/>\n"));
        config.Savesoftcfg();
        QCOMPARE(QFileInfo(fixture.path(QStringLiteral("config/soft.da"))).size(), 0);
    }
};

ZV_TEST(TstTzvPaperRecords)
#include "tst_tzvpaperrecords.moc"
