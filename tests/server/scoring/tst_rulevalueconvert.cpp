// The room server's rule-value conversion: a scoring result handed to the
// rule items (tzvRUDRuleItem::Updateargv) goes through the installed
// converter, and the stored argv gives the verdicts of the shared
// pseudo-evaluation table.
#include "tzvrudruleitem.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvproxydb.h"
#include "zvpseudoevaluationtable.h"
#include "zvrulevalueconvert.h"
#include "zvtest.h"

#include <QDomDocument>
#include <QTemporaryDir>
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
        QVERIFY(dir.isValid());
        savedDir = appdir;
        savedEnv = qgetenv("ZV_APPDIR");
        appdir = dir.path() + QLatin1Char('/');
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        QVERIFY(ZvProxyDb::create(appdir + QStringLiteral("answers.db")));
        QVERIFY(sqlite().execsql(QStringLiteral("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,"
                                                "Zizezizidi_RUDRuleItem_argv) values ('R1','')")));
        zvInstallRuleValueConvert();
    }

    void cleanupTestCase()
    {
        tzvRUDRuleItem::setValueConvert(nullptr);
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
    }

    void testStoredVerdicts_data() { ZvTest::addPseudoEvaluationRows(); }

    // An empty verdict stores nothing: the rule keeps its argv.
    void testStoredVerdicts()
    {
        QFETCH(QString, expression);
        QFETCH(QString, found);
        QFETCH(QString, verdict);
        QFETCH(QString, locale);
        QVERIFY(sqlite().execsql(QStringLiteral("update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_argv='%1'")
                                     .arg(QLatin1String(kUntouched))));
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
        const QString argv = sqlite().readquery(
            QStringLiteral("select Zizezizidi_RUDRuleItem_argv from Zizezizidi_RUDRuleItem"), QStringLiteral(","),
            QStringLiteral("|"));
        QCOMPARE(argv, verdict.isEmpty() ? QString::fromLatin1(kUntouched) : verdict);
    }

private:
    TzvSqlitectrol &sqlite()
    {
        if (!db) {
            db.reset(new TzvSqlitectrol(TzvSqlitectrol::Form::Server, nullptr));
            db->databasename = QStringLiteral("answers.db");
        }
        return *db;
    }

    QTemporaryDir dir;
    QString savedDir;
    QByteArray savedEnv;
    QScopedPointer<TzvSqlitectrol> db;
};

ZV_TEST(TestRuleValueConvert)
#include "tst_rulevalueconvert.moc"
