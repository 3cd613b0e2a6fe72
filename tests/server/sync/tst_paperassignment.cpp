// Paper assignment at login and module choice on a fixture room: where a
// new answer database comes from under each paper method, what the pool
// looks like afterwards, concurrent logins, tampered and empty answer
// databases, and the narrowing to a module.
#include "tzvexamroomstudent.h"
#include "tzvsyndata.h"
#include "zvpaperfixture.h"
#include "zvtest.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString kPoolEmpty = QStringLiteral("ERR试卷正在生成请稍后。");
const QString kPoolUnreadable = QStringLiteral("ERR创建学生答卷失败请联系管理员重新启动考试代理。");
const QString kTampered = QStringLiteral("ERR学生答卷有篡改痕迹，请联系管理员。");

QString questionsOf(const ZvRoomStudent &student)
{
    return ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem "
                                                "order by Zizezizidi_AssessmentItem_guid"),
                                 student->dbpath);
}

QString marksOf(const ZvRoomStudent &student)
{
    return ZvPaperFixture::query(QStringLiteral("select Examination_Student_guid from Examination_Student"), student->dbpath);
}

// Files aside of an answer database: "<GUID>.db.<stamp>.bak".
QStringList asideOf(const ZvRoomStudent &student)
{
    const QFileInfo file(appdir + student->dbpath);
    return file.dir().entryList({file.fileName() + QStringLiteral(".*.bak")}, QDir::Files);
}

} // namespace

class TestPaperAssignment : public QObject
{
    Q_OBJECT

private slots:
    void testPaperMethods_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");      // of the copied paper
        QTest::addColumn<QStringList>("keys");   // the pool afterwards
        QTest::addColumn<QStringList>("files");  // the pool folder afterwards
        const QStringList all = {QStringLiteral("A.bak"), QStringLiteral("B.bak"), QStringLiteral("P11.bak"),
                                 QStringLiteral("P12.bak")};
        QTest::newRow("0 takes the first pool paper and deletes it")
            << 0 << "s1" << "A" << QStringList{"B.bak", "P11.bak", "P12.bak"} << QStringList{"B.bak", "P11.bak", "P12.bak"};
        QTest::newRow("2 takes the first pool paper and deletes it")
            << 2 << "s1" << "A" << QStringList{"B.bak", "P11.bak", "P12.bak"} << QStringList{"B.bak", "P11.bak", "P12.bak"};
        QTest::newRow("4 copies the first pool paper and leaves it") << 4 << "s1" << "A" << all << all;
        QTest::newRow("1: a code ending in an odd digit gets variant 1") << 1 << "s7" << "V1" << all << all;
        QTest::newRow("1: a code ending in an even digit gets variant 2") << 1 << "s8" << "V2" << all << all;
        QTest::newRow("1: a code ending in 0 gets variant 2") << 1 << "s10" << "V2" << all << all;
        QTest::newRow("1: a code ending in a letter gets variant 2") << 1 << "sx" << "V2" << all << all;
    }

    void testPaperMethods()
    {
        QFETCH(int, method);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, files);
        ZvPaperFixture room;
        QVERIFY(room.init(method));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        QVERIFY(room.poolPaper(QStringLiteral("B.bak"), QStringLiteral("B")));
        // The variants of the batch paper P1, entered like every pool paper.
        QVERIFY(room.poolPaper(QStringLiteral("P11.bak"), QStringLiteral("V1")));
        QVERIFY(room.poolPaper(QStringLiteral("P12.bak"), QStringLiteral("V2")));
        tzvsyndata syndata;
        QVERIFY(room.summary(syndata)); // the batch paper P1
        const ZvRoomStudent student = room.candidate(code, QStringLiteral("c0ffee00-0000-0000-0000-00000000000a"));
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QVERIFY(student->dbpath.endsWith(QStringLiteral("/C0FFEE00-0000-0000-0000-00000000000A.db")));
        QCOMPARE(ZvPaperFixture::labelOf(student), label);
        QCOMPARE(marksOf(student), code);
        QCOMPARE(ZvPaperFixture::poolKeys(), keys);
        QCOMPARE(ZvPaperFixture::poolFiles(), files);
    }

    void testMethodFourGivesEveryoneTheSamePaper()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(4));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        tzvsyndata syndata;
        const ZvRoomStudent first = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        const ZvRoomStudent second = room.candidate(QStringLiteral("s2"), ZvPaperFixture::guid(2));
        QCOMPARE(syndata.Createpapertwo(first.data()), QStringLiteral("+OK"));
        QCOMPARE(syndata.Createpapertwo(second.data()), QStringLiteral("+OK"));
        QCOMPARE(ZvPaperFixture::labelOf(first), QStringLiteral("A"));
        QCOMPARE(ZvPaperFixture::labelOf(second), QStringLiteral("A"));
        QCOMPARE(marksOf(second), QStringLiteral("s2"));
        QCOMPARE(ZvPaperFixture::poolKeys(), QStringList{QStringLiteral("A.bak")});
    }

    void testMissingVariantWritesNoAnswerDatabase()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(1));
        QVERIFY(room.poolPaper(QStringLiteral("P11.bak"), QStringLiteral("V1")));
        tzvsyndata syndata;
        QVERIFY(room.summary(syndata));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s8"), ZvPaperFixture::guid(8));
        // Variant 2 is not made yet: the candidate waits for it.
        QCOMPARE(syndata.Createpapertwo(student.data()), kPoolEmpty);
        QVERIFY(!QFileInfo::exists(appdir + student->dbpath));
        // Entered, but its file is gone.
        ZvPaperPool::add(QStringLiteral("P12.bak"));
        QCOMPARE(syndata.Createpapertwo(student.data()), kPoolUnreadable);
        QVERIFY(!QFileInfo::exists(appdir + student->dbpath));
    }

    void testEmptyPool_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("4") << 4;
    }

    void testEmptyPool()
    {
        QFETCH(int, method);
        ZvPaperFixture room;
        QVERIFY(room.init(method));
        // Variant files alone do not make a pool: the factory enters them.
        QVERIFY(room.poolPaper(QStringLiteral("P11.bak"), QStringLiteral("V1"), false));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s7"), ZvPaperFixture::guid(7));
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpapertwo(student.data()), kPoolEmpty);
        QVERIFY(!QFileInfo::exists(appdir + student->dbpath));
    }

    void testKeysWithoutFilesAreDropped()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        ZvPaperPool::add(QStringLiteral("0GONE.bak"));
        QVERIFY(room.poolPaper(QStringLiteral("1READY.bak"), QStringLiteral("R")));
        ZvPaperPool::add(QStringLiteral("2GONE.bak"));
        tzvsyndata syndata;
        const ZvRoomStudent first = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        QCOMPARE(syndata.Createpapertwo(first.data()), QStringLiteral("+OK"));
        QCOMPARE(ZvPaperFixture::labelOf(first), QStringLiteral("R"));
        QCOMPARE(ZvPaperFixture::poolKeys(), QStringList{QStringLiteral("2GONE.bak")});
        // Only names without files are left: all go, and the pool is empty.
        const ZvRoomStudent second = room.candidate(QStringLiteral("s2"), ZvPaperFixture::guid(2));
        QCOMPARE(syndata.Createpapertwo(second.data()), kPoolEmpty);
        QVERIFY(ZvPaperFixture::poolKeys().isEmpty());
    }

    void testConcurrentLoginsGetDistinctPapers()
    {
        constexpr int kCandidates = 16;
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVector<ZvRoomStudent> students;
        for (int i = 0; i < kCandidates; ++i) {
            QVERIFY(room.poolPaper(QStringLiteral("POOL%1.bak").arg(i, 2, 10, QLatin1Char('0')), QString::number(i)));
            students << room.candidate(QStringLiteral("c%1").arg(i), ZvPaperFixture::guid(i));
        }
        tzvsyndata syndata;
        std::atomic<int> ok{0};
        std::vector<std::thread> threads;
        // Every candidate logs in twice at once: one paper each all the same.
        for (int round = 0; round < 2; ++round) {
            for (const ZvRoomStudent &student : qAsConst(students)) {
                threads.emplace_back([&, student] {
                    if (syndata.Createpapertwo(student.data()) == QLatin1String("+OK"))
                        ++ok;
                });
            }
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(ok.load(), 2 * kCandidates);
        QSet<QString> labels;
        for (const ZvRoomStudent &student : qAsConst(students)) {
            labels.insert(ZvPaperFixture::labelOf(student));
            QCOMPARE(marksOf(student), student->usercode);
        }
        QCOMPARE(labels.size(), kCandidates);
        QVERIFY(ZvPaperFixture::poolKeys().isEmpty());
        QVERIFY(ZvPaperFixture::poolFiles().isEmpty());
    }

    void testSecondLoginKeepsTheAnswerDatabase()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        QVERIFY(room.poolPaper(QStringLiteral("B.bak"), QStringLiteral("B")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer='C' "
                                                    "where Zizezizidi_AssessmentItem_guid='Q1'"),
                                     student->dbpath));
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QCOMPARE(ZvPaperFixture::poolKeys(), QStringList{QStringLiteral("B.bak")});
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_answer from "
                                                      "Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid='Q1'"),
                                       student->dbpath),
                 QStringLiteral("C"));
    }

    void testAnswerDatabaseWithoutQuestionsIsReplaced()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        QVERIFY(ZvPaperFixture::makeDb(student->dbpath));
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("insert into Examination_Student(Examination_Student_guid) values ('s1')"),
                                     student->dbpath));
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QCOMPARE(ZvPaperFixture::labelOf(student), QStringLiteral("A"));
        QVERIFY(questionsOf(student).contains(QStringLiteral("Q1")));
    }

    void testTamperedAnswerDatabaseIsMovedAside_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::newRow("another candidate's mark") << QStringLiteral("('s2')");
        QTest::newRow("two marks") << QStringLiteral("('s1'),('s2')");
        QTest::newRow("no mark") << QString();
    }

    void testTamperedAnswerDatabaseIsMovedAside()
    {
        QFETCH(QString, marks);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        QVERIFY(room.poolPaper(QStringLiteral("B.bak"), QStringLiteral("B")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        QVERIFY(ZvPaperFixture::makeDb(student->dbpath));
        QString sql = ZvPaperFixture::paperSql();
        if (!marks.isEmpty())
            sql += QStringLiteral(";insert into Examination_Student(Examination_Student_guid) values ") + marks;
        QVERIFY(ZvPaperFixture::exec(sql, student->dbpath));
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpapertwo(student.data()), kTampered);
        QVERIFY(!QFileInfo::exists(appdir + student->dbpath));
        QCOMPARE(asideOf(student).size(), 1);
        QCOMPARE(ZvPaperFixture::poolKeys().size(), 2); // the pool was not touched
        // The next login gets a fresh paper, and a later tamper is moved aside again.
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QCOMPARE(ZvPaperFixture::labelOf(student), QStringLiteral("A"));
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Examination_Student set Examination_Student_guid='s9'"),
                                     student->dbpath));
        QCOMPARE(syndata.Createpapertwo(student.data()), kTampered);
        QCOMPARE(asideOf(student).size(), 2);
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QCOMPARE(ZvPaperFixture::labelOf(student), QStringLiteral("B"));
    }

    // The mark is checked on the new answer database itself: a pool paper
    // that already carries a mark other than the candidate's code alone
    // gives a database that is moved aside; the candidate's own mark is kept.
    void testPoolPaperWithMarksIsCheckedAtLogin_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("taken");
        QTest::newRow("another candidate's mark") << QStringLiteral("('s2')") << false;
        QTest::newRow("own and another mark") << QStringLiteral("('s1'),('s2')") << false;
        QTest::newRow("own mark already") << QStringLiteral("('s1')") << true;
        QTest::newRow("own mark in other case") << QStringLiteral("('S1')") << false;
    }

    void testPoolPaperWithMarksIsCheckedAtLogin()
    {
        QFETCH(QString, marks);
        QFETCH(bool, taken);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("insert into Examination_Student(Examination_Student_guid) values ")
                                         + marks,
                                     ZvPaperPool::folder() + QStringLiteral("A.bak")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        tzvsyndata syndata;
        if (taken) {
            QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
            QCOMPARE(marksOf(student), QStringLiteral("s1"));
            QVERIFY(asideOf(student).isEmpty());
        } else {
            QCOMPARE(syndata.Createpapertwo(student.data()), kTampered);
            QVERIFY(!QFileInfo::exists(appdir + student->dbpath));
            QCOMPARE(asideOf(student).size(), 1);
        }
        QVERIFY(ZvPaperFixture::poolKeys().isEmpty());
    }

    // The answer database appears only whole and marked: a pool paper that
    // takes no mark leaves nothing at the candidate's path, nor a copy
    // aside; a good one leaves no copy aside either.
    void testUnmarkablePaperLeavesNoAnswerDatabase()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(4));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("drop table Examination_Student"),
                                     ZvPaperPool::folder() + QStringLiteral("A.bak")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("u1"), ZvPaperFixture::guid(1));
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpapertwo(student.data()),
                 QStringLiteral("ERR创建学生答卷失败,答卷有被使用过的痕迹，请重新操作。"));
        QVERIFY(!QFileInfo::exists(appdir + student->dbpath));
        QVERIFY(!QFileInfo::exists(appdir + student->dbpath + QStringLiteral(".part")));

        QVERIFY(QFile::remove(appdir + ZvPaperPool::folder() + QStringLiteral("A.bak")));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A"), false)); // good again
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QCOMPARE(marksOf(student), QStringLiteral("u1"));
        QVERIFY(!QFileInfo::exists(appdir + student->dbpath + QStringLiteral(".part")));
    }

    void testCodeWithQuoteMarksTheDatabase()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(4));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("o1"), ZvPaperFixture::guid(1));
        student->usercode = QStringLiteral("o'1");
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QCOMPARE(marksOf(student), QStringLiteral("o'1"));
    }

    void testModuleChoice_data()
    {
        QTest::addColumn<QString>("electiveid");
        QTest::addColumn<QString>("modules");   // papermodule.xml
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("questions"); // left in the answer database
        QTest::addColumn<QString>("elective");  // the candidate's module afterwards
        QTest::addColumn<QString>("stored");    // Examination_Student_electiveid of proxy.db
        QTest::addColumn<bool>("groupless");    // the paper has no module groups, its rules name none
        const QString all = QStringLiteral("Q1,Q12,Q1B,Q2,Q25,Q3,Q5,Q5A,Q7,Q7A").replace(QLatin1Char(','), QLatin1Char('|'));
        const QString ok = QStringLiteral("+OK");
        QTest::newRow("100 changes nothing") << "100" << QString() << ok << all << "100" << "100" << false;
        QTest::newRow("empty clears the module, runs nothing") << "" << QString() << ok << all << "" << "100" << false;
        QTest::newRow("Word keeps types 1 and 5 and their own sub-questions")
            << "Word" << QString() << ok << "Q1|Q1B|Q5|Q5A" << "Word" << "Word" << false;
        QTest::newRow("Excel keeps type 7; a sub-question of type 5 goes")
            << "Excel" << QString() << ok << "Q7" << "Excel" << "Excel" << false;
        QTest::newRow("knowledge points narrow the top-level choice questions")
            << "Word" << "<modules><m attrname=\"Word\" knowledgeguid=\"K1\"/><m attrname=\"Excel\" knowledgeguid=\"K2\"/></modules>"
            << ok << "Q1|Q5|Q5A" << "Word" << "Word" << false;
        QTest::newRow("a module of no group changes nothing")
            << "Nothing" << QString() << QStringLiteral("ERR所选模块没有试题，请重新选择。") << all << "100" << "100" << false;
        QTest::newRow("a group without paper rules changes nothing")
            << "Flash" << QString() << QStringLiteral("ERR所选模块没有试题，请重新选择。") << all << "100" << "100" << false;
        QTest::newRow("quotes in the module reach SQL as text")
            << "Word' or '1'='1" << QString() << ok << "Q1|Q1B|Q5|Q5A" << "Word' or '1'='1" << "Word' or '1'='1" << false;
        QTest::newRow("a module of a paper without groups changes nothing")
            << "Word" << QString() << QStringLiteral("ERR所选模块没有试题，请重新选择。") << all << "100" << "100" << true;
    }

    void testModuleChoice()
    {
        QFETCH(QString, electiveid);
        QFETCH(QString, modules);
        QFETCH(QString, reply);
        QFETCH(QString, questions);
        QFETCH(QString, elective);
        QFETCH(QString, stored);
        QFETCH(bool, groupless);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        tzvsyndata syndata;
        QVERIFY(room.summary(syndata, modules));
        if (groupless) { // as the central service sends a paper drawn without modules
            QVariantMap row = ZvPaperFixture::settingsRow(0);
            row.insert(QStringLiteral("paperinfo"),
                       QStringLiteral("{\"papermodulegrouplist\":[],\"paperrulelist\":[{\"interactiontype\":1},"
                                      "{\"interactiontype\":5},{\"interactiontype\":7}]}"));
            ZvWebRoom::examslot().load(row);
        }
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), QStringLiteral("aBcDeF01-0000-4000-8000-000000000001"));
        // Without an answer database the module choice makes one first.
        QCOMPARE(syndata.Createpaper(student.data(), electiveid), reply);
        QCOMPARE(ZvPaperFixture::labelOf(student), QStringLiteral("A"));
        QCOMPARE(questionsOf(student), questions);
        QCOMPARE(student->electiveid, elective);
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Examination_Student_electiveid from Examination_Student "
                                                      "where Examination_Student_code='s1'")),
                 stored);
    }

    void testModuleChoiceOnlyNarrows()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpaper(student.data(), QStringLiteral("Excel")), QStringLiteral("+OK"));
        QCOMPARE(syndata.Createpaper(student.data(), QStringLiteral("Word")), QStringLiteral("+OK"));
        QCOMPARE(questionsOf(student), QString());
        QCOMPARE(ZvPaperFixture::poolKeys(), QStringList());
    }

    void testModuleChoiceRefusedWhilePoolIsEmpty()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpaper(student.data(), QStringLiteral("Word")), kPoolEmpty);
        QCOMPARE(student->electiveid, QStringLiteral("100"));
    }
};

ZV_TEST(TestPaperAssignment)
#include "tst_paperassignment.moc"
