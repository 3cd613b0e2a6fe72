// The paper scorer on one-question papers (keys, full marks and rule
// weights in proxy.db, the candidate's answers and assessed values in the
// answer database): the choice types with trimming and case, multiple
// choice as sets, the typing percentage, operation questions by matched
// rule weight, the rounding of totals above ten full marks, the forced
// rule, and a failed write that leaves every score as it was.
#include "tzvcommitstudentxml.h"
#include "tzvsyndata.h"
#include "zvdirdata.h"
#include "zvpaperfixture.h"
#include "zvsqltext.h"
#include "zvtest.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// The candidate's guid in lower case names the upper-case answer database.
const char kStudent[] = "a0b1c2d3-ab12-4cd3-8e4f-50617283a4b5";
const QString kAnswers = QStringLiteral("zvproxydata/db/A0B1C2D3-AB12-4CD3-8E4F-50617283A4B5.db");

bool loadStore()
{
    const bool saved = isbackserver;
    isbackserver = true;
    tzvsyndata syndata;
    const bool loaded = syndata.LoadQuestionToMap();
    isbackserver = saved;
    return loaded;
}

// A question of the paper in proxy.db, and the candidate's copy of it.
struct Question
{
    QString guid;
    int type;
    QString key;
    QString full;
    QString answer;
};

QString questionRow(const Question &q, bool paper)
{
    return QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                          "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_answer,"
                          "Zizezizidi_AssessmentItem_score,FK_Zizezizidi_Assessment_AssessmentItem_Guid,"
                          "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid) values (%1,%2,%3,%4,'P1','');")
        .arg(zvSqlQuote(q.guid))
        .arg(q.type)
        .arg(zvSqlQuote(paper ? q.key : q.answer))
        .arg(paper ? q.full : QStringLiteral("-1"));
}

QString ruleRow(const QString &guid, const QString &question, const QString &weight, const QString &argv,
                int section = 1, int item = 1)
{
    return QStringLiteral("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_weight,"
                          "Zizezizidi_RUDRuleItem_argv,Zizezizidi_RUDRuleItem_rudSectionID,Zizezizidi_RUDRuleItem_rudItemID,"
                          "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values (%1,%2,%3,%4,%5,%6);")
        .arg(zvSqlQuote(guid), weight, zvSqlQuote(argv))
        .arg(section)
        .arg(item)
        .arg(zvSqlQuote(question));
}

// proxy.db holds the questions (and expected rules) and nothing else of
// the fixture paper; the answer database the candidate's side.
// A typing answer as the exam client uploads it: a packed folder, whose
// percentage the evaluation writes as the rule value.
QString packedTypingAnswer()
{
    QTemporaryDir folder;
    QFile file(folder.path() + QStringLiteral("/answer.da"));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("typed");
    file.close();
    QByteArray packed;
    return ZvDirData::packFolder(folder.path(), &packed) ? QString::fromLatin1(packed) : QString();
}

// typingAnswer: the stored answer of every typing question (by default the
// client's packed folder).
bool writePaper(const QList<Question> &questions, const QString &expectedRules, const QString &assessedRules,
                const QString &typingAnswer = packedTypingAnswer())
{
    QString paper = QStringLiteral("delete from Zizezizidi_AssessmentItem;delete from Zizezizidi_RUDRuleItem;");
    QString answers;
    for (const Question &q : questions) {
        paper += questionRow(q, true);
        answers += questionRow(q, false);
        if (q.type == 25) {
            answers += QStringLiteral("insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,"
                                      "Zizezizidi_RUDMaterial_content,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) "
                                      "values (%1,%2,%3);")
                           .arg(zvSqlQuote(q.guid + QStringLiteral("-M")), zvSqlQuote(typingAnswer), zvSqlQuote(q.guid));
        }
    }
    return ZvPaperFixture::exec(paper + expectedRules) && ZvPaperFixture::makeDb(kAnswers)
           && ZvPaperFixture::exec(answers + assessedRules + QStringLiteral("select 1"), kAnswers) && loadStore();
}

QString storedScores()
{
    return ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_score from Zizezizidi_AssessmentItem "
                                                "order by Zizezizidi_AssessmentItem_guid"),
                                 kAnswers);
}

} // namespace

class TestCommitStudentXml : public QObject
{
    Q_OBJECT

private slots:
    void testOneQuestion_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("rules"); // assessed values: "weight=argv;..." for the rows of the question
        QTest::addColumn<QString>("stored");
        QTest::addColumn<float>("total");
        QTest::newRow("single, blanks and case") << 1 << "b" << "2" << " B " << "" << "2" << 2.0f;
        QTest::newRow("single, inner blank counts") << 1 << "bc" << "2" << "b c" << "" << "0" << 0.0f;
        QTest::newRow("single, separators in the answer") << 1 << "A#1|x" << "2" << "a#1|X" << "" << "2" << 2.0f;
        QTest::newRow("judgement") << 3 << "1" << "2" << "1" << "" << "2" << 2.0f;
        QTest::newRow("judgement wrong") << 3 << "1" << "2" << "0" << "" << "0" << 0.0f;
        QTest::newRow("multiple, blanks and case") << 2 << "A,C" << "2" << "a, c" << "" << "2" << 2.0f;
        QTest::newRow("multiple, any order") << 2 << "A,C" << "2" << "c,a" << "" << "2" << 2.0f;
        QTest::newRow("multiple, a choice twice") << 2 << "a,c" << "2" << "a,a" << "" << "0" << 0.0f;
        QTest::newRow("multiple, one missing") << 2 << "a,c" << "2" << "a" << "" << "0" << 0.0f;
        QTest::newRow("multiple, one too many") << 2 << "a,c" << "2" << "a,b,c" << "" << "0" << 0.0f;
        QTest::newRow("multiple, not separated") << 2 << "a,c" << "2" << "ac" << "" << "0" << 0.0f;
        QTest::newRow("multiple, both empty") << 2 << "" << "2" << "" << "" << "2" << 2.0f;
        QTest::newRow("typing share") << 25 << "" << "10" << "" << "1=85" << "8.5" << 8.5f;
        QTest::newRow("typing above full") << 25 << "" << "10" << "" << "1=120" << "10" << 10.0f;
        QTest::newRow("typing negative") << 25 << "" << "10" << "" << "1=-5" << "0" << 0.0f;
        QTest::newRow("typing no rule") << 25 << "" << "10" << "" << "" << "0" << 0.0f;
        QTest::newRow("typing two rules") << 25 << "" << "10" << "" << "1=50;1=50" << "0" << 0.0f;
        QTest::newRow("typing not a number") << 25 << "" << "10" << "" << "1=abc" << "0" << 0.0f;
        QTest::newRow("rules by weight") << 5 << "" << "10" << "" << "2=1;3=0;5= YES " << "7" << 7.0f;
        QTest::newRow("rules all fail") << 5 << "" << "10" << "" << "2=0;3=0;5=0" << "0" << 0.0f;
        QTest::newRow("rules weigh nothing") << 7 << "" << "10" << "" << "0=1" << "0" << 0.0f;
        QTest::newRow("type 28 never scored") << 28 << "" << "4" << "" << "" << "0" << 0.0f;
    }

    // The expected rule values are "1" (weight 2), "1" (weight 3) and "yes"
    // (weight 5); the answer database holds what the assessment wrote.
    void testOneQuestion()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QFETCH(QString, full);
        QFETCH(QString, answer);
        QFETCH(QString, rules);
        QFETCH(QString, stored);
        QFETCH(float, total);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QString expected;
        QString assessed;
        const QStringList pairs = rules.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (int i = 0; i < pairs.size(); ++i) {
            const QString weight = pairs.at(i).section(QLatin1Char('='), 0, 0);
            const QString value = pairs.at(i).section(QLatin1Char('='), 1);
            const QString guid = QStringLiteral("R%1").arg(i);
            expected += ruleRow(guid, QStringLiteral("Q"), weight, weight == QLatin1String("5") ? "yes" : "1");
            assessed += ruleRow(guid, QStringLiteral("Q"), QStringLiteral("99"), value);
        }
        QVERIFY(writePaper({{QStringLiteral("Q"), type, key, full, answer}}, expected, assessed));
        tzvCommitStudentXml scorer;
        float got = -1;
        QVERIFY(scorer.GetCommitPaperScore(QString::fromLatin1(kStudent), got));
        QCOMPARE(scorer.errtext, QString());
        QCOMPARE(got, total);
        QCOMPARE(storedScores(), stored);
    }

    // The paper page stores the typed text itself: the share is worked out
    // from it against the paper's rule text, whatever value was stored.
    void testTypingFromTheStoredText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("total");
        QTest::newRow("all typed") << QString("信息技术改变生活。") << 10.0f;
        QTest::newRow("a third") << QString("信息技") << 3.3f;
        QTest::newRow("one letter") << QString("信") << 1.1f;
        QTest::newRow("wrong places") << QString("息信技术") << 2.2f;
        QTest::newRow("typed beyond the text") << QString("信息技术改变生活。多余") << 10.0f;
        QTest::newRow("nothing typed") << QString() << 0.0f;
    }

    void testTypingFromTheStoredText()
    {
        QFETCH(QString, typed);
        QFETCH(float, total);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        const QString text = QStringLiteral("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,"
                                            "Zizezizidi_RUDRuleItem_weight,Zizezizidi_RUDRuleItem_args,"
                                            "Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) "
                                            "values ('R','1','信息技术改变生活。','1','Q');");
        // A forged value in the answer database counts for nothing.
        QVERIFY(writePaper({{QStringLiteral("Q"), 25, QString(), QStringLiteral("10"), QString()}}, text,
                           ruleRow(QStringLiteral("R"), QStringLiteral("Q"), QStringLiteral("1"), QStringLiteral("100")),
                           QString::fromLatin1(typed.toUtf8().toBase64())));
        tzvCommitStudentXml scorer;
        float got = -1;
        QVERIFY(scorer.GetCommitPaperScore(QString::fromLatin1(kStudent), got));
        QCOMPARE(got, total);
    }

    void testRounding_data()
    {
        QTest::addColumn<QString>("typed");     // percent of the 10-mark typing test
        QTest::addColumn<QString>("extraFull"); // full marks of an unscored question
        QTest::addColumn<float>("total");
        QTest::newRow("ten full marks stay as they are") << "75" << "0" << 7.5f;
        QTest::newRow("above ten: a half goes up") << "75" << "0.5" << 8.0f;
        QTest::newRow("above ten: below a half goes down") << "74.9" << "0.5" << 7.0f;
    }

    void testRounding()
    {
        QFETCH(QString, typed);
        QFETCH(QString, extraFull);
        QFETCH(float, total);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(writePaper({{QStringLiteral("Q1"), 25, QString(), QStringLiteral("10"), QString()},
                            {QStringLiteral("Q2"), 28, QString(), extraFull, QString()}},
                           QString(), ruleRow(QStringLiteral("R"), QStringLiteral("Q1"), QStringLiteral("1"), typed)));
        tzvCommitStudentXml scorer;
        float got = -1;
        QVERIFY(scorer.GetCommitPaperScore(QString::fromLatin1(kStudent), got));
        QCOMPARE(got, total);
    }

    // With the exam's forced rule the rule of section 9999, item 5 counts as
    // matched whatever the assessment wrote; without it, it does not.
    void testForcedRule()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(writePaper({{QStringLiteral("Q"), 5, QString(), QStringLiteral("10"), QString()}},
                           ruleRow(QStringLiteral("R1"), QStringLiteral("Q"), QStringLiteral("1"), QStringLiteral("1"))
                               + ruleRow(QStringLiteral("R2"), QStringLiteral("Q"), QStringLiteral("1"), QStringLiteral("1"),
                                         9999, 5),
                           ruleRow(QStringLiteral("R1"), QStringLiteral("Q"), QStringLiteral("1"), QStringLiteral("1"))
                               + ruleRow(QStringLiteral("R2"), QStringLiteral("Q"), QStringLiteral("1"), QStringLiteral("0"),
                                         9999, 5)));
        tzvCommitStudentXml scorer;
        float got = -1;
        QVERIFY(scorer.GetCommitPaperScore(QString::fromLatin1(kStudent), got));
        QCOMPARE(got, 5.0f);
        scorer.autoupdateitem = 1;
        QVERIFY(scorer.GetCommitPaperScore(QString::fromLatin1(kStudent), got));
        QCOMPARE(got, 10.0f);
    }

    // Questions stored in lower case are scored and stored under their own guid.
    void testLowerCaseGuids()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(writePaper({{QStringLiteral("q-low"), 1, QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("a")}},
                           QString(), QString()));
        tzvCommitStudentXml scorer;
        float got = -1;
        QVERIFY(scorer.GetCommitPaperScore(QString::fromLatin1(kStudent).toUpper(), got)); // the guid in either case
        QCOMPARE(got, 2.0f);
        QCOMPARE(storedScores(), QStringLiteral("2"));
    }

    // A write that fails leaves every score as it was.
    void testFailedWriteChangesNothing()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(writePaper({{QStringLiteral("Q1"), 1, QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("A")},
                            {QStringLiteral("Q2"), 1, QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("A")}},
                           QString(), QString()));
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("create trigger refuse before update on Zizezizidi_AssessmentItem "
                                                    "when new.Zizezizidi_AssessmentItem_guid='Q2' begin "
                                                    "select raise(abort,'refused'); end"),
                                     kAnswers));
        tzvCommitStudentXml scorer;
        float got = -1;
        QVERIFY(!scorer.GetCommitPaperScore(QString::fromLatin1(kStudent), got));
        QCOMPARE(scorer.errtext, QStringLiteral("更新成绩执行数据库操作失败"));
        QCOMPARE(storedScores(), QStringLiteral("-1|-1"));
    }

    void testNoQuestions()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(loadStore());
        tzvCommitStudentXml scorer;
        float got = -1;
        // No answer database.
        QVERIFY(!scorer.GetCommitPaperScore(QStringLiteral("0f1e2d3c-0000-4000-8000-000000000000"), got));
        QCOMPARE(scorer.errtext, QStringLiteral("学生试题为空"));
        QCOMPARE(got, 0.0f);
    }

    // A guid that is no guid names no answer database: a paper lying where
    // it would point is neither scored nor written.
    void testGuidThatIsNoGuidScoresNoFile_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("file");
        QTest::newRow("out of the folder") << "../OUT" << "zvproxydata/OUT.db";
        QTest::newRow("not of the guid's shape") << "ab12-cd" << "zvproxydata/db/AB12-CD.db";
    }

    void testGuidThatIsNoGuidScoresNoFile()
    {
        QFETCH(QString, guid);
        QFETCH(QString, file);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(writePaper({{QStringLiteral("Q1"), 1, QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("A")}},
                           QString(), QString()));
        QVERIFY(QFile::copy(appdir + kAnswers, appdir + file));
        tzvCommitStudentXml scorer;
        scorer.autoupdateitem = 1;
        float got = -1;
        QVERIFY(!scorer.GetCommitPaperScore(guid, got));
        QCOMPARE(scorer.errtext, QStringLiteral("学生答卷不存在"));
        QCOMPARE(got, 0.0f);
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_score from "
                                                      "Zizezizidi_AssessmentItem"),
                                       file),
                 QStringLiteral("-1"));
    }
};

ZV_TEST(TestCommitStudentXml)
#include "tst_commitstudentxml.moc"
