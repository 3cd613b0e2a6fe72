// The paper pool factory on the fixture room, on the test thread: the
// prepared question statements, the tick that tops the pool up, the
// builder (temporary file, one transaction, rename, copies), rule-drawn
// papers and their windows, the A and B variants of each batch.
#include "tzvassessmentitem.h"
#include "tzvpaperthread.h"
#include "tzvsyndata.h"
#include "zvpaperfixture.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

// A factory whose room counts the test sets.
class Factory : public tzvpaperFactory
{
public:
    explicit Factory(int method)
    {
        papermethod = method;
        examcode = QString::fromLatin1(ZvPaperFixture::kExamCode);
    }
    int waiting = 0;
    int students = 0;

protected:
    int waitingcount() const override { return waiting; }
    int roomcount() const override { return students; }
};

// The question store of the fixture's proxy.db, without a pool thread.
bool loadStore()
{
    const bool saved = isbackserver;
    isbackserver = true;
    tzvsyndata syndata;
    const bool loaded = syndata.LoadQuestionToMap();
    isbackserver = saved;
    return loaded;
}

bool setPaperinfo(const QString &json)
{
    return ZvPaperFixture::exec(QStringLiteral("delete from Examination_examrtactics;"
                                               "insert into Examination_examrtactics(examstate,paperinfo) values ('<examstate/>','")
                                + json + QStringLiteral("')"));
}

QStringList bakFiles()
{
    return QDir(appdir + QStringLiteral("zvproxydata/dbback")).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name);
}

QString paperQuestions(const QString &name)
{
    return ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem "
                                                "order by Zizezizidi_AssessmentItem_guid"),
                                 QStringLiteral("zvproxydata/dbback/") + name);
}

QByteArray bytesOf(const QString &name)
{
    QFile file(appdir + QStringLiteral("zvproxydata/dbback/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPaperFactory : public QObject
{
    Q_OBJECT

private slots:
    // Each question's block: rules with empty values, the answer-file row
    // emptied, options numbered 1, the question row with the key in its
    // title; sub-questions under their parent.
    void testQuestionStatements()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(4));
        QVERIFY(ZvPaperFixture::exec(QStringLiteral(
            "insert into Zizezizidi_Option(Zizezizidi_Option_guid,Zizezizidi_Option_iD,Zizezizidi_Option_content,"
            "FK_Zizezizidi_AssessmentItem_Option_Guid) values ('o2f',6,'It''s F','Q2');"
            "insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,"
            "Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score,FK_Zizezizidi_Assessment_AssessmentItem_Guid,"
            "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid) values ('Q28',28,'x',2.9,'P1','')")));
        QVERIFY(loadStore());
        Factory factory(4);
        factory.LoadPaperinfo();
        QVERIFY(factory.questionsqlmap.contains(QStringLiteral("Q5")));
        QVERIFY(!factory.questionsqlmap.contains(QStringLiteral("Q5A"))); // with its parent
        const QString q5 = factory.questionsqlmap.value(QStringLiteral("Q5"));
        QVERIFY(q5.indexOf(QStringLiteral("'Q5A'")) < q5.indexOf(QStringLiteral("'字体'")));
        // Every insert names its columns.
        QVERIFY(factory.questionsqlmap.value(QStringLiteral("Q2")).contains(
            QStringLiteral("insert into Zizezizidi_Option(Zizezizidi_Option_guid,")));

        for (const char *question : {"Q2", "Q5", "Q28"}) {
            QByteArray sql;
            factory.questionobj->currentmap.insert(QStringLiteral("guid"), QString::fromLatin1(question));
            factory.AppendQuestionsql(factory.questionobj, sql);
            QVERIFY(factory.MadePaperdb(sql, QString::fromLatin1(question) + QStringLiteral(".bak")));
        }
        const QString q2 = QStringLiteral("zvproxydata/dbback/Q2.bak");
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_title,Zizezizidi_AssessmentItem_answer,"
                                                      "Zizezizidi_AssessmentItem_reuseable from Zizezizidi_AssessmentItem"),
                                       q2),
                 QStringLiteral("AB,,2"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_Option_guid,Zizezizidi_Option_iD,"
                                                      "Zizezizidi_Option_dbstate from Zizezizidi_Option order by 1"),
                                       q2),
                 QStringLiteral("o2a,1,1|o2b,1,1|o2c,1,1|o2d,1,1|o2e,1,1|o2f,1,1"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_Option_content from Zizezizidi_Option where "
                                                      "Zizezizidi_Option_guid='o2f'"),
                                       q2),
                 QStringLiteral("It's F"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Examination_ExamCode_guid from Examination_ExamCode"), q2),
                 QStringLiteral("EXAM1"));
        const QString q5db = QStringLiteral("zvproxydata/dbback/Q5.bak");
        QCOMPARE(paperQuestions(QStringLiteral("Q5.bak")), QStringLiteral("Q5|Q5A"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_title,Zizezizidi_AssessmentItem_answer "
                                                      "from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid='Q5'"),
                                       q5db),
                 QStringLiteral(",0"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_argv,"
                                                      "Zizezizidi_RUDRuleItem_weight from Zizezizidi_RUDRuleItem order by 1"),
                                       q5db),
                 QStringLiteral("R1,,1|R2,,1|R3,,2"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_fileName,"
                                                      "Zizezizidi_RUDMaterial_content,Zizezizidi_RUDMaterial_size "
                                                      "from Zizezizidi_RUDMaterial"),
                                       q5db),
                 QStringLiteral("M5,,,0"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_title,Zizezizidi_AssessmentItem_answer,"
                                                      "Zizezizidi_AssessmentItem_reuseable from Zizezizidi_AssessmentItem"),
                                       QStringLiteral("zvproxydata/dbback/Q28.bak")),
                 QStringLiteral(",10,2"));
        // Complete files only, each in the pool under its name.
        QCOMPARE(ZvPaperFixture::poolFiles(), (QStringList{"Q2.bak", "Q28.bak", "Q5.bak"}));
        QCOMPARE(ZvPaperFixture::poolKeys(), (QStringList{"Q2.bak", "Q28.bak", "Q5.bak"}));
    }

    void testTickTopsUpThePool_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("students");
        QTest::addColumn<int>("files");
        QTest::newRow("shuffled, 30 waiting") << 5 << 30 << 40 << 30;
        QTest::newRow("unshuffled, 3 waiting") << 2 << 3 << 40 << 5;
        QTest::newRow("nobody waiting") << 5 << 0 << 40 << 0;
        QTest::newRow("no students") << 5 << 30 << 0 << 0;
    }

    void testTickTopsUpThePool()
    {
        QFETCH(int, method);
        QFETCH(int, waiting);
        QFETCH(int, students);
        QFETCH(int, files);
        ZvPaperFixture room;
        QVERIFY(room.init(method));
        // Every drawn question makes a paper.
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("delete from Zizezizidi_AssessmentItem where "
                                                    "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid<>''")));
        QVERIFY(loadStore());
        Factory factory(method);
        factory.waiting = waiting;
        factory.students = students;
        factory.Startpaperfactory();
        QCOMPARE(bakFiles().size(), files);
        QCOMPARE(ZvPaperFixture::poolKeys(), bakFiles());
        QCOMPARE(factory.currentstate(), QStringLiteral("STOP"));
        if (method == 2 && files > 0) {
            QSet<QByteArray> contents;
            for (const QString &name : bakFiles())
                contents.insert(bytesOf(name));
            QCOMPARE(contents.size(), 1); // the copies keep the paper's order
        }
        // A tick while one runs does nothing.
        factory.waiting = waiting + 10;
        factory.setstate(QStringLiteral("START"));
        factory.dosomething();
        QCOMPARE(bakFiles().size(), files);
    }

    // The shuffled copies renumber the options and the top-level questions.
    void testCopiesAreShuffled()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(5));
        QVERIFY(loadStore());
        Factory factory(5);
        factory.LoadPaperinfo();
        QByteArray sql;
        factory.questionobj->currentmap.insert(QStringLiteral("guid"), QStringLiteral("Q2"));
        factory.AppendQuestionsql(factory.questionobj, sql);
        QVERIFY(factory.MadePaperdb(sql, QStringLiteral("FIRST.bak")));
        const QStringList names = bakFiles();
        QCOMPARE(names.size(), 5);
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select distinct Zizezizidi_Option_iD from Zizezizidi_Option"),
                                       QStringLiteral("zvproxydata/dbback/FIRST.bak")),
                 QStringLiteral("1"));
        int renumbered = 0;
        for (const QString &name : names) {
            QCOMPARE(paperQuestions(name), QStringLiteral("Q2"));
            const QString ids = ZvPaperFixture::query(
                QStringLiteral("select Zizezizidi_Option_iD from Zizezizidi_Option"), QStringLiteral("zvproxydata/dbback/") + name);
            if (name != QLatin1String("FIRST.bak") && ids != QStringLiteral("1|1|1|1|1"))
                ++renumbered;
        }
        QCOMPARE(renumbered, 4);
    }

    // A paper whose transaction fails leaves no file, and the statements are
    // prepared again from the store.
    void testFailedPaperLeavesNothing()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(5));
        QVERIFY(loadStore());
        Factory factory(5);
        factory.LoadPaperinfo();
        factory.questionsqlmap.insert(QStringLiteral("BROKEN"), QStringLiteral("insert into nosuchtable values (1);"));
        QByteArray sql = "insert into nosuchtable values (1);";
        QVERIFY(!factory.MadePaperdb(sql, QStringLiteral("BROKEN.bak")));
        QVERIFY(ZvPaperFixture::poolFiles().isEmpty());
        QVERIFY(ZvPaperFixture::poolKeys().isEmpty());
        QVERIFY(!factory.questionsqlmap.contains(QStringLiteral("BROKEN")));
        QVERIFY(factory.questionsqlmap.contains(QStringLiteral("Q2")));
    }

    // A build the program did not finish is removed at the next start.
    void testUnfinishedBuildIsRemovedAtStart()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(5));
        QVERIFY(room.poolPaper(QStringLiteral("READY.bak"), QStringLiteral("R"), false));
        QVERIFY(ZvPaperFixture::makeDb(QStringLiteral("zvproxydata/dbback/HALF.bak.part")));
        Factory factory(5);
        factory.CheckPaperPool();
        QCOMPARE(ZvPaperFixture::poolFiles(), QStringList{QStringLiteral("READY.bak")});
        QCOMPARE(ZvPaperFixture::poolKeys(), QStringList{QStringLiteral("READY.bak")});
    }

    void testRunWindows_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QStringList>("windows");
        QTest::newRow("two of five, four papers") << QList<int>{2, 2, 2, 2} << QList<int>{5, 5, 5, 5}
                                                  << QStringList{"1,2", "3,4", "5,1", "2,3"};
        // Two rules of one knowledge point share the cursor, each wrapped by its own n.
        QTest::newRow("shared cursor") << QList<int>{2, 1, 2} << QList<int>{5, 3, 5} << QStringList{"1,2", "3", "4,5"};
        QTest::newRow("wrap by the smaller n") << QList<int>{3, 1} << QList<int>{5, 2} << QStringList{"1,2,3", "1"};
        QTest::newRow("no questions asked") << QList<int>{0} << QList<int>{5} << QStringList{""};
    }

    void testRunWindows()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, sizes);
        QFETCH(QStringList, windows);
        Factory factory(0);
        for (int i = 0; i < counts.size(); ++i)
            QCOMPARE(factory.GetRunindex(counts.at(i), sizes.at(i), QStringLiteral("K")), windows.at(i));
    }

    // Rule-drawn papers take consecutive windows of the rule's questions.
    void testRuleDrawnPapersFollowTheirWindows()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(4));
        QString rows;
        for (int i = 1; i <= 5; ++i)
            rows += QStringLiteral("('W%1',1,'A',2,'KW','P1',''),").arg(i);
        rows.chop(1);
        QVERIFY(ZvPaperFixture::exec(
            QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                           "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_answer,"
                           "Zizezizidi_AssessmentItem_score,Zizezizidi_AssessmentItem_keys,"
                           "FK_Zizezizidi_Assessment_AssessmentItem_Guid,FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid) values ")
            + rows));
        QVERIFY(setPaperinfo(QStringLiteral("{\"paperrulelist\":[{\"interactiontype\":1,\"sigqcount\":2,"
                                            "\"knowledgeguid\":\"KW\"},{\"interactiontype\":5,\"sigqcount\":3}]}")));
        QVERIFY(loadStore());
        Factory factory(4); // no copies: one file per paper
        factory.LoadPaperinfo();
        for (int paper = 0; paper < 4; ++paper)
            factory.MadeRunpaper();
        QSet<QString> drawn;
        for (const QString &name : bakFiles()) {
            // The Word rule asks for more than its one question: it is always there.
            const QString questions = paperQuestions(name);
            QVERIFY2(questions.startsWith(QStringLiteral("Q5|Q5A|")), qPrintable(questions));
            drawn.insert(questions.mid(7));
        }
        QCOMPARE(drawn, (QSet<QString>{"W1|W2", "W3|W4", "W1|W5", "W2|W3"}));
    }

    // A rule that asks for no question while it has some makes no paper.
    void testRuleWithoutCountMakesNoPaper()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(4));
        QVERIFY(setPaperinfo(QStringLiteral("{\"paperrulelist\":[{\"interactiontype\":25,\"sigqcount\":1},"
                                            "{\"interactiontype\":12}]}")));
        QVERIFY(loadStore());
        Factory factory(4);
        factory.LoadPaperinfo();
        factory.MadeRunpaper();
        QVERIFY(bakFiles().isEmpty());
        const QStringList logs = QDir(appdir + QStringLiteral("log")).entryList(QDir::Files);
        QCOMPARE(logs.size(), 1);
        QFile log(appdir + QStringLiteral("log/") + logs.first());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()), QStringLiteral("抽不出题目"));
    }

    // Operation types with a rule without knowledge point are filed by
    // type; choice questions stay under their own knowledge points.
    void testRuleIndexKeys()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(setPaperinfo(QStringLiteral("{\"paperrulelist\":[{\"interactiontype\":5,\"knowledgeguid\":\"\"},"
                                            "{\"interactiontype\":5,\"knowledgeguid\":\"K1\"},"
                                            "{\"interactiontype\":2,\"knowledgeguid\":\"\"}]}")));
        QVERIFY(loadStore());
        Factory factory(0);
        factory.LoadPaperinfo();
        factory.MadeRunindex();
        QCOMPARE(factory.runquestionmap.value(QStringLiteral("5")).value(5).size(), 1); // Q5; Q5A is a sub-question
        QVERIFY(!factory.runquestionmap.value(QStringLiteral("K1")).contains(5));
        QCOMPARE(factory.runquestionmap.value(QStringLiteral("K2")).value(2).size(), 1);
        QVERIFY(!factory.runquestionmap.contains(QStringLiteral("2")));
    }

    // One rule-drawn paper for everybody: built once; the next tick stops.
    void testOnePaperForEverybody()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(4));
        QVERIFY(setPaperinfo(QStringLiteral("{\"paperrulelist\":[{\"interactiontype\":25,\"sigqcount\":1}]}")));
        QVERIFY(loadStore());
        Factory factory(4);
        factory.waiting = 30;
        factory.students = 30;
        factory.Startpaperfactory();
        QCOMPARE(bakFiles().size(), 1);
        QVERIFY(factory.timer->isActive());
        factory.dosomething();
        QCOMPARE(bakFiles().size(), 1);
        QVERIFY(!factory.timer->isActive());
    }

    // The A and B variants of each batch: A its own paper, B the next one of
    // the paper list (the last paper's B the first); then the timer stops.
    void testVariantsOfEachBatch()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(1));
        QString questions;
        for (const char *paper : {"PA", "PB", "PC"})
            questions += QStringLiteral("('%1-Q',1,'A',2,'%1','P1',''),").arg(QString::fromLatin1(paper));
        questions.chop(1);
        QVERIFY(ZvPaperFixture::exec(
            QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                           "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_answer,"
                           "Zizezizidi_AssessmentItem_score,Zizezizidi_AssessmentItem_metadataGuid,"
                           "FK_Zizezizidi_Assessment_AssessmentItem_Guid,FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid) values ")
            + questions
            + QStringLiteral(";insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_number,"
                             "Examination_ExamBatch_assessmentguid) values ('B2',2,'pb'),('B1',1,'PA'),('B3',3,'PC'),"
                             "('B4',4,'PX'),('B5',5,'')")));
        QVERIFY(setPaperinfo(QStringLiteral("{\"paperInfolist\":[{\"guid\":\"PA\"},{\"guid\":\"PB\"},{\"guid\":\"PC\"}]}")));
        QVERIFY(loadStore());
        Factory factory(1);
        factory.Startpaperfactory();
        // A batch whose paper is not in the list, or without one, gets none.
        QCOMPARE(bakFiles(), (QStringList{"PA1.bak", "PA2.bak", "PB1.bak", "PB2.bak", "PC1.bak", "PC2.bak"}));
        QCOMPARE(paperQuestions(QStringLiteral("PA1.bak")), QStringLiteral("PA-Q"));
        QCOMPARE(paperQuestions(QStringLiteral("PA2.bak")), QStringLiteral("PB-Q"));
        QCOMPARE(paperQuestions(QStringLiteral("PB1.bak")), QStringLiteral("PB-Q"));
        QCOMPARE(paperQuestions(QStringLiteral("PB2.bak")), QStringLiteral("PC-Q"));
        QCOMPARE(paperQuestions(QStringLiteral("PC2.bak")), QStringLiteral("PA-Q"));
        QCOMPARE(ZvPaperFixture::poolKeys(), bakFiles());
        // Five batches want ten files: the next tick builds nothing again.
        const QByteArray before = bytesOf(QStringLiteral("PA1.bak"));
        factory.dosomething();
        QCOMPARE(bytesOf(QStringLiteral("PA1.bak")), before);
        QVERIFY(factory.timer->isActive());
        // Without batches the timer stops at once.
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("delete from Examination_ExamBatch")));
        factory.dosomething();
        QVERIFY(!factory.timer->isActive());
        QCOMPARE(bakFiles().size(), 6);
    }
};

ZV_TEST(TestPaperFactory)
#include "tst_paperfactory.moc"
