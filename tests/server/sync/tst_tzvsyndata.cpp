// The synchronisation object's small slots (question-type names, section
// titles, map lookup, request host, answers of the slots without work),
// the room checks before logins and the exam-room record page.
#include "tzvexamstate.h"
#include "tzvroomrecord.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvquestionstore.h"
#include "zvquestiontypes.h"
#include "zvsynctest.h"
#include "zvwebroom.h"

#include <QDir>
#include <QTemporaryDir>

class TstTzvsyndata : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvModelFixture> fixture;
    ZvRecordingHost host;
    QTemporaryDir desktop;

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        host.desktop = desktop.path();
        for (const QString &name : QDir(desktop.path()).entryList(QDir::Files))
            QFile::remove(desktop.path() + QLatin1Char('/') + name);
        ZvServerHost::install(&host);
        host.takeMessages();
        QVERIFY(ZvWebRoom::examslot().load({{QStringLiteral("examstate"), QStringLiteral("<e/>")}}).isEmpty());
    }

    void cleanup()
    {
        ZvServerHost::install(nullptr);
        ZvWebRoom::publish(ZvWebRoom());
        ZvQuestionStore::publish(QSharedPointer<const ZvQuestionStore>(new ZvQuestionStore));
        fixture.reset();
    }

    void testQuestionTypeNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("component");
        QTest::newRow("1") << 1 << "单选题" << "选择题" << "选择题";
        QTest::newRow("2") << 2 << "多选题" << "多选题" << "多选题";
        QTest::newRow("6 has no table entry") << 6 << "" << "Word 2010" << "RUDWord2010";
        QTest::newRow("11") << 11 << "Frontpage操作题" << "题目" << "RUDFrontpage";
        QTest::newRow("12") << 12 << "Dreamweaver操作题" << "题目" << "题目";
        QTest::newRow("13") << 13 << "Access操作题" << "Access 2013" << "RUDAccess";
        QTest::newRow("14") << 14 << "" << "Access 2010" << "RUDAccess2010";
        QTest::newRow("15") << 15 << "IE操作题" << "IE" << "AAMIE";
        QTest::newRow("25") << 25 << "打字操作题" << "打字测验" << "RUDCharacterInput";
        QTest::newRow("27") << 27 << "Flash8操作题" << "题目" << "RUDFlash";
        QTest::newRow("29") << 29 << "Email设置" << "题目" << "题目";
        QTest::newRow("0") << 0 << "" << "题目" << "题目";
        QTest::newRow("-1") << -1 << "" << "题目" << "题目";
    }

    void testQuestionTypeNames()
    {
        QFETCH(int, type);
        QFETCH(QString, table);
        QFETCH(QString, display);
        QFETCH(QString, component);
        tzvsyndata syndata;
        QCOMPARE(questiontypemap.value(type), table);
        QCOMPARE(syndata.Getquestionname(type), display);
        QCOMPARE(syndata.GetTypename(type), component);
    }

    void testSecondInstanceKeepsTheTableAndTheRoom()
    {
        tzvsyndata first;
        const QMap<int, QString> table = questiontypemap;
        QCOMPARE(table.size(), 21);
        ZvWebRoom room;
        room.stupasswdmap.insert(QStringLiteral("s1"), QStringLiteral("pw"));
        ZvWebRoom::publish(room);
        tzvsyndata second;
        QCOMPARE(questiontypemap, table);
        QCOMPARE(ZvWebRoom::room()->stupasswdmap.value(QStringLiteral("s1")), QStringLiteral("pw"));
    }

    void testSectionTitle_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("points");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("title");
        QTest::newRow("single choice") << 1 << 2.0f << 5 << "<p>q</p>" << "单选题（每题2分，共10分）";
        QTest::newRow("type without name") << 6 << 2.0f << 1 << "<p>q</p>" << "（每题2分，共2分）";
        QTest::newRow("half points") << 3 << 2.5f << 4 << "<p>q</p>" << "判断题（每题2.5分，共10分）";
        QTest::newRow("no questions") << 3 << 2.5f << 0 << "<p>q</p>" << "判断题（每题2.5分，共0分）";
        QTest::newRow("six digits") << 1 << 1234567.0f << 1 << "<p>q</p>" << "单选题（每题1.23457e+06分，共1.23457e+06分）";
        QTest::newRow("empty section") << 2 << 1.0f << 3 << "" << "多选题（每题1分，共3分）";
    }

    void testSectionTitle()
    {
        QFETCH(int, type);
        QFETCH(float, points);
        QFETCH(int, count);
        QFETCH(QString, section);
        QFETCH(QString, title);
        tzvsyndata syndata;
        QByteArray page = "<body>";
        QByteArray part = section.toUtf8();
        syndata.Madesectiontitle(page, part, type, points, count);
        QVERIFY(part.isEmpty());
        QCOMPARE(QString::fromUtf8(page),
                 QStringLiteral("<body><div class=\"test-title\">") + title + QStringLiteral("</div>") + section);
    }

    void testItemMapLookup()
    {
        tzvsyndata syndata;
        QMap<QString, QMap<QString, QMap<QString, QVariant>>> maps;
        maps[QStringLiteral("k")][QStringLiteral("row")][QStringLiteral("col")] = 7;
        QCOMPARE(syndata.GetItemMapFromMap(maps, QStringLiteral("k")).value(QStringLiteral("row")).value(QStringLiteral("col")),
                 QVariant(7));
        QVERIFY(syndata.GetItemMapFromMap(maps, QStringLiteral("absent")).isEmpty());
    }

    void testSlotsWithoutWorkAnswerOk()
    {
        tzvsyndata syndata;
        const QStringList answers = {syndata.UpdateQuestionScore(), syndata.synbaseData(QString()),
                                     syndata.synExamPaperData(QString()), syndata.Downroomrecord(),
                                     syndata.Madesigstupaper(QString(), QString(), 0), syndata.DownQuestionList(),
                                     syndata.DownstufromMsg(), syndata.DownMaterialfromMsg(),
                                     syndata.commitpaper(QString()), syndata.UpdatestuState(QString())};
        for (const QString &answer : answers)
            QCOMPARE(answer, QStringLiteral("+OK"));
        // Reachable by name, as nothing in the server calls them directly.
        QString answer;
        QVERIFY(QMetaObject::invokeMethod(&syndata, "CheckPaperList", Q_RETURN_ARG(QString, answer)));
        QVERIFY(answer.startsWith(QStringLiteral("ERR")));
    }

    void testRequestHost()
    {
        tzvsyndata syndata;
        syndata.SaveHostfromHeader(QStringLiteral("Host: 127.0.0.1\r\n"));
        QCOMPARE(tzvsyndata::requesthost(), QString()); // "Host:" at 0 is not taken
        syndata.SaveHostfromHeader(QStringLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1 \r\n\r\n"));
        QCOMPARE(tzvsyndata::requesthost(), QStringLiteral("127.0.0.1"));
        syndata.SaveHostfromHeader(QStringLiteral("GET / HTTP/1.1\r\nHost: 10.0.0.8:80\r\n\r\n"));
        QCOMPARE(tzvsyndata::requesthost(), QStringLiteral("10.0.0.8:80"));
        syndata.SaveHostfromHeader(QStringLiteral("GET / HTTP/1.1\r\nHost: 10.0.0.9\r\n\r\n"));
        QCOMPARE(tzvsyndata::requesthost(), QStringLiteral("10.0.0.8:80")); // kept once set
    }

    void testRoomChecks_data()
    {
        QTest::addColumn<QString>("examstate");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("loaded"); // questions in the question map
        QTest::addColumn<QString>("answer");
        const QString paper = QStringLiteral(
            "insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid,Zizezizidi_Assessment_dbstate,"
            "Zizezizidi_Assessment_description) values('P1',1,'%1');");
        auto items = [](int n, const QString &paperGuid) {
            QString sql;
            for (int i = 0; i < n; ++i)
                sql += QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                                      "FK_Zizezizidi_Assessment_AssessmentItem_Guid) values('%1-%2','%1');")
                           .arg(paperGuid)
                           .arg(i);
            return sql;
        };
        QTest::newRow("batch asked for, none found") << "<e><BatchActive>1</BatchActive></e>" << QString() << 0
                                                     << "ERR请联系老师激活场次。";
        QTest::newRow("no active paper") << "<e/>" << QString() << 0 << "ERR请联系老师同步试卷,然后再进行登录。";
        QTest::newRow("downloads pending")
            << "<e/>"
            << paper.arg(2) + items(2, "P1")
                   + "insert into RuRA_Message_Message(RuRA_Message_Message_to) values('Zizezizidi_RUDMaterial');"
            << 2 << "ERR请联系老师确认同步消息数为0,然后再进行登录。";
        QTest::newRow("questions missing") << "<e/>" << paper.arg(3) + items(2, "P1") << 2
                                           << "ERR请联系老师清空数据重新同步,然后再进行登录。";
        QTest::newRow("count with a decimal part") << "<e/>" << paper.arg(QStringLiteral("2.0")) + items(2, "P1") << 2
                                                   << "ERR请联系老师清空数据重新同步,然后再进行登录。";
        QTest::newRow("not all loaded") << "<e/>" << paper.arg(40) + items(40, "P1") << 38
                                        << "ERR请联系老师加载学生数据,然后再进行登录。";
        QTest::newRow("two papers") << "<e/>"
                                    << paper.arg(20) + items(20, "P1")
                                           + "insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid,"
                                             "Zizezizidi_Assessment_dbstate,Zizezizidi_Assessment_description) "
                                             "values('P2',1,'25');"
                                           + items(25, "P2")
                                    << 45 << "+OK";
        QTest::newRow("ready, batch not asked for") << "<e/>" << paper.arg(2) + items(2, "P1") << 2 << "+OK";
    }

    void testRoomChecks()
    {
        QFETCH(QString, examstate);
        QFETCH(QString, sql);
        QFETCH(int, loaded);
        QFETCH(QString, answer);
        QVERIFY(ZvWebRoom::examslot().load({{QStringLiteral("examstate"), examstate}}).isEmpty());
        QVERIFY(sql.isEmpty() || fixture->exec(sql));
        QSharedPointer<ZvQuestionStore> store(new ZvQuestionStore);
        for (int i = 0; i < loaded; ++i)
            store->AssessmentguidItemmap.insert(QString::number(i), QVariantMap());
        ZvQuestionStore::publish(store);
        tzvsyndata syndata;
        QCOMPARE(syndata.CheckPaperList(), answer);
    }

    void testRecordPage()
    {
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_name) "
            "values('B1','第一场')")));
        QDir().mkpath(appdir + "zvproxydata");
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "zvproxydata/printrecord.html",
                                           QStringLiteral("<h1>schoolname schoolname</h1><p>machinename:machinecount</p>"
                                                          "<h2>batchname</h2><div>recordcontent</div>")));
        ZvWebRoom room;
        room.schoolname = QStringLiteral("一中batchname");
        room.roomname = QStringLiteral("301机房");
        room.machinecount = 40;
        ZvWebRoom::publish(room);
        ZvWebRoom::setServerTime(QDateTime(QDate(2026, 6, 20), QTime(9, 5, 7)));
        tzvRoomRecord record;
        record.SETFK_Examination_ExamBatch_RoomRecord_Guid(QStringLiteral("B1"));
        record.SETcontent(QStringLiteral("秩序良好"));
        tzvsyndata syndata;
        QCOMPARE(syndata.SaveExampaper(&record), QStringLiteral("+OK"));
        QString page;
        QVERIFY(ZvCommon::getStrFromFile(desktop.path() + QStringLiteral("/第一场考场记录20260620090507.html"), page));
        // The replacements run one after another on the whole page.
        QCOMPARE(page, QStringLiteral("<h1>一中第一场 一中第一场</h1><p>301机房:40</p><h2>第一场</h2><div>秩序良好</div>"));
        QVERIFY(host.takeMessages().isEmpty());
    }

    void testRecordPageNames_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("file");
        QTest::newRow("no such batch") << "B9" << "考场记录20260620090507.html";
        QTest::newRow("name with a slash") << "B2" << "a_b考场记录20260620090507.html";
        QTest::newRow("name of dots") << "B3" << "__考场记录20260620090507.html";
    }

    void testRecordPageNames()
    {
        QFETCH(QString, batch);
        QFETCH(QString, file);
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_name) "
            "values('B2','a/b'),('B3','..')")));
        ZvWebRoom::setServerTime(QDateTime(QDate(2026, 6, 20), QTime(9, 5, 7)));
        tzvRoomRecord record;
        record.SETFK_Examination_ExamBatch_RoomRecord_Guid(batch);
        tzvsyndata syndata;
        QCOMPARE(syndata.SaveExampaper(&record), QStringLiteral("+OK"));
        QCOMPARE(QDir(desktop.path()).entryList(QDir::Files), QStringList({file}));
        QFile::remove(desktop.path() + QLatin1Char('/') + file);
    }

    void testUnwritableRecordPageIsReported()
    {
        host.desktop = appdir + QStringLiteral("desktop-file");
        QVERIFY(ZvCommon::WriteStrFromFile(host.desktop, QByteArray("a file, not a folder")));
        ZvWebRoom::setServerTime(QDateTime(QDate(2026, 6, 20), QTime(9, 5, 7)));
        tzvRoomRecord record;
        tzvsyndata syndata;
        // The caller is told why, to tell the teacher.
        QCOMPARE(syndata.SaveExampaper(&record), QStringLiteral("ERR打印页未放到桌面,桌面文件夹不能写入。"));
        // The window names the folder that cannot be written.
        QCOMPARE(host.takeMessages(), QStringList({QStringLiteral("-1:桌面文件夹%1不能写入,考场记录20260620090507.html未保存。")
                                                       .arg(host.desktop)}));
    }
};

ZV_TEST(TstTzvsyndata)
#include "tst_tzvsyndata.moc"
