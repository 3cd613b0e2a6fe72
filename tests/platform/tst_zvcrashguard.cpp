#include "zvcrashguard.h"
#include "zvtest.h"

#include <stdexcept>

namespace {
QStringList g_reports;
void recordReport(const QString &className, const QString &methodName)
{
    g_reports << className + "::" + methodName;
}
void throwingReport(const QString &, const QString &)
{
    throw std::runtime_error("reporter failed");
}
} // namespace

class TstZvCrashGuard : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        g_reports.clear();
        ZvCrashGuard::setReporter(&recordReport);
    }
    void cleanupTestCase() { ZvCrashGuard::setReporter(nullptr); }

    void testBodyResultPassesThrough()
    {
        QCOMPARE(zvGuarded("Cls", "method", QString("ERR"), [] { return QString("+OK"); }), QString("+OK"));
        QVERIFY(g_reports.isEmpty());
    }

    void testThrowReportsAndReturnsFailValue()
    {
        const QString result = zvGuarded("TzvSqlitectrol", "queryobjlist", QString("ERR"), []() -> QString {
            throw std::runtime_error("boom");
        });
        QCOMPARE(result, QString("ERR"));
        QCOMPARE(g_reports, QStringList{"TzvSqlitectrol::queryobjlist"});
    }

    void testNonStandardThrowIsCaught()
    {
        QCOMPARE(zvGuarded("ZvCommon", "deleteDir", false, []() -> bool { throw 42; }), false);
        QCOMPARE(g_reports, QStringList{"ZvCommon::deleteDir"});
    }

    void testVoidMethod()
    {
        bool ranAfter = false;
        zvGuardedVoid("Cls", "slot", [] { throw std::bad_alloc(); });
        ranAfter = true;
        QVERIFY(ranAfter);
        QCOMPARE(g_reports, QStringList{"Cls::slot"});
    }

    void testFailingReporterDoesNotEscape()
    {
        ZvCrashGuard::setReporter(&throwingReport);
        QCOMPARE(zvGuarded("C", "m", -1, []() -> int { throw 1; }), -1);
    }
};

ZV_TEST(TstZvCrashGuard)
#include "tst_zvcrashguard.moc"
