// The answer-paper upload text: the whole text of a fixture paper against a
// golden file, and the answer list's rules case by case.
#include "zvsynctest.h"
#include "zvsyncworkers.h"

namespace {

const char kGuid[] = "C0FFEE00-1111-4222-8333-444455556666";

QString answerDb()
{
    return QStringLiteral("zvproxydata/db/") + QLatin1String(kGuid) + QStringLiteral(".db");
}

QString between(const QString &text, const QString &element)
{
    const QString open = QLatin1Char('<') + element + QLatin1Char('>');
    const int from = text.indexOf(open);
    const int to = text.indexOf(QStringLiteral("</") + element + QLatin1Char('>'));
    if (from < 0 || to < from)
        return QStringLiteral("<missing>");
    return text.mid(from + open.size(), to - from - open.size());
}

} // namespace

class TstUploadPaperText : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvModelFixture> fixture;

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
    }

    void cleanup() { fixture.reset(); }

    void testTextMatchesTheGoldenFile()
    {
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("paper_proxy.sql"))));
        QVERIFY(fixture->makeDb(answerDb()));
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("paper_answers.sql")), answerDb()));
        TZVUploadStuScore worker;
        const QByteArray text = worker.GetStupaperContent(QLatin1String(kGuid)).toUtf8();
        const QByteArray golden = ZvSyncTest::fixtureBytes(QStringLiteral("paper.golden.xml"));
        QVERIFY(!golden.isEmpty());
        if (text != golden)
            qWarning("%s", text.constData());
        QCOMPARE(text, golden);
    }

    void testAnswerList_data()
    {
        QTest::addColumn<QString>("items"); // type:answer;... in guid order a, b, c, ...
        QTest::addColumn<QString>("answers");
        const QString none = QStringLiteral("00000000-0000-0000-0000-000000000000");
        QTest::newRow("multiple choice") << "2:A,C" << "a|c";
        QTest::newRow("multiple choice with a slash") << "2:A/B" << "a,b";
        QTest::newRow("empty middle choice") << "1:B;1:;1:C" << "b," + none + ",c";
        QTest::newRow("empty first choice") << "1:;1:C" << none + ",c";
        QTest::newRow("comma in a single choice stays") << "1:B,D" << "b,d";
        QTest::newRow("empty operation answers stay") << "1:B;5:;7:X" << "b,,X";
        QTest::newRow("last choice empty, no operations") << "1:B;1:" << "b,";
        QTest::newRow("operation answers keep their case") << "1:B;5:AbC" << "b,AbC";
        QTest::newRow("no questions") << "" << "";
    }

    void testAnswerList()
    {
        QFETCH(QString, items);
        QFETCH(QString, answers);
        QVERIFY(fixture->makeDb(answerDb()));
        QString sql;
        const QStringList parts = items.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            const QString type = parts.at(i).section(QLatin1Char(':'), 0, 0);
            const QString answer = parts.at(i).section(QLatin1Char(':'), 1);
            sql += QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                                  "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_answer) "
                                  "values('Q%1',%2,'%3');")
                       .arg(QChar('a' + i))
                       .arg(type, answer);
        }
        QVERIFY(sql.isEmpty() || fixture->exec(sql, answerDb()));
        TZVUploadStuScore worker;
        const QString text = worker.GetStupaperContent(QLatin1String(kGuid));
        QCOMPARE(between(text, QStringLiteral("answerGuids")), answers);
        if (parts.isEmpty()) {
            QCOMPARE(between(text, QStringLiteral("assessmentItemGuid")), QStringLiteral("空的"));
            QVERIFY(text.contains(QStringLiteral("<ruleitem/>")));
        }
    }

    // A missing answer database and a candidate without a row give a text
    // all the same (the upload cycle decides what to do with it).
    void testMissingSourcesGiveEmptyValues()
    {
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("paper_proxy.sql"))));
        TZVUploadStuScore worker;
        QString text = worker.GetStupaperContent(QLatin1String(kGuid));
        QCOMPARE(between(text, QStringLiteral("assessmentItemGuid")), QStringLiteral("空的"));
        QCOMPARE(between(text, QStringLiteral("assessmentItemScore")), QString());
        QCOMPARE(between(text, QStringLiteral("score")), QStringLiteral("87.5"));
        QVERIFY(text.endsWith(QStringLiteral(" <ruleitem/>\n</doc>\n")));

        text = worker.GetStupaperContent(QStringLiteral("AAAAAAAA-0000-0000-0000-000000000000"));
        QCOMPARE(between(text, QStringLiteral("score")), QString());
        QCOMPARE(between(text, QStringLiteral("state")), QString());
    }
};

ZV_TEST(TstUploadPaperText)
#include "tst_uploadpaper.moc"
