// The room server's rule-value conversion: a scoring result handed to the
// rule items (tzvRUDRuleItem::Updateargv) goes through the installed
// converter, and the stored argv gives the verdicts of the shared
// pseudo-evaluation table.
#include "tzvrudruleitem.h"
#include "zvmodelfixture.h"
#include "zvpseudoevaluationtable.h"
#include "zvrulevalueconvert.h"
#include "zvtest.h"

#include <QDomDocument>
#include <QtTest/QtTest>

namespace {

const char kUntouched[] = "untouched";

} // namespace

class TestRuleValueConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->makeDb(QStringLiteral("answers.db")));
        QVERIFY(fixture->exec(QStringLiteral("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,"
                                             "Zizezizidi_RUDRuleItem_argv) values ('R1','')"),
                              QStringLiteral("answers.db")));
        zvInstallRuleValueConvert();
    }

    void cleanupTestCase()
    {
        tzvRUDRuleItem::setValueConvert(nullptr);
        fixture.reset();
    }

    void testStoredVerdicts_data() { ZvTest::addPseudoEvaluationRows(); }

    // An empty verdict stores nothing: the rule keeps its argv.
    void testStoredVerdicts()
    {
        QFETCH(QString, expression);
        QFETCH(QString, found);
        QFETCH(QString, verdict);
        QFETCH(QString, locale);
        QVERIFY(fixture->exec(QStringLiteral("update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_argv='%1'")
                                  .arg(QLatin1String(kUntouched)),
                              QStringLiteral("answers.db")));
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("assess"));
        doc.appendChild(root);
        QDomElement kp = doc.createElement(QStringLiteral("kp"));
        kp.setAttribute(QStringLiteral("guid"), QStringLiteral("R1"));
        kp.setAttribute(QStringLiteral("pseudoevaluation"), expression);
        kp.setAttribute(QStringLiteral("value"), found);
        root.appendChild(kp);
        bool stored = false;
        {
            ZvTest::ScopedProcessLocale scoped(locale);
            tzvRUDRuleItem rules;
            rules.databasename = QStringLiteral("answers.db");
            stored = rules.Updateargv(doc.toString(1));
        }
        QVERIFY(stored);
        QCOMPARE(fixture->query(QStringLiteral("select Zizezizidi_RUDRuleItem_argv from Zizezizidi_RUDRuleItem"),
                                QStringLiteral("answers.db")),
                 verdict.isEmpty() ? QString::fromLatin1(kUntouched) : verdict);
    }

private:
    QScopedPointer<ZvModelFixture> fixture;
};

ZV_TEST(TestRuleValueConvert)
#include "tst_rulevalueconvert.moc"
