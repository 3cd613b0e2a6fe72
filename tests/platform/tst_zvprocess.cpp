#include "zvprocess.h"
#include "zvtest.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

class TstZvProcess : public QObject
{
    Q_OBJECT
private:
    // A copy of the sleeper under a name no other process has.
    static QString uniqueSleeper(const QTemporaryDir &dir)
    {
        const QString name = QStringLiteral("zvSleep%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        const QString path = dir.path() + "/" + name;
        if (!QFile::copy(ZvTest::built(ZV_SLEEPER), path))
            return QString();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void testProgramName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::newRow("exe") << "ZVProxyZip.exe" << "ZVProxyZip";
        QTest::newRow("upper-case exe") << "JQ.EXE" << "JQ";
        QTest::newRow("no suffix") << "zvprocess" << "zvprocess";
        QTest::newRow("other suffix") << "a.exe.bak" << "a.exe.bak";
        QTest::newRow("path kept") << "/opt/zv/zvip.exe" << "/opt/zv/zvip";
    }
    void testProgramName()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QCOMPARE(ZvProcess::programName(name), program);
    }

    void testKillByNameInEndsOnlyTheFoldersProgram()
    {
        QTemporaryDir one, other;
        const QString path = uniqueSleeper(one);
        QVERIFY(!path.isEmpty());
        const QString name = QFileInfo(path).fileName();
        QVERIFY(QFile::copy(path, other.path() + "/" + name));
        QFile::setPermissions(other.path() + "/" + name, QFile::ReadOwner | QFile::ExeOwner);
        QProcess inside, outside;
        inside.start(path, QStringList());
        outside.start(other.path() + "/" + name, QStringList());
        QVERIFY(inside.waitForStarted() && outside.waitForStarted());

        QCOMPARE(ZvProcess::killByNameIn(name + ".exe", one.path() + "/"), 1);
        QVERIFY(inside.waitForFinished(5000));
        QCOMPARE(outside.state(), QProcess::Running);
        QCOMPARE(ZvProcess::killByNameIn(name, one.path() + "/missing"), 0);
        outside.kill();
        outside.waitForFinished(5000);
    }

    void testKillByExeNameInOtherCase()
    {
        QTemporaryDir dir;
        const QString path = uniqueSleeper(dir);
        QVERIFY(!path.isEmpty());
        const QString name = QFileInfo(path).fileName();
        QProcess first, second;
        first.start(path, QStringList());
        second.start(path, QStringList());
        QVERIFY(first.waitForStarted() && second.waitForStarted());
        QCOMPARE(ZvProcess::executableName(first.processId()), name);

        QCOMPARE(ZvProcess::killByName("other" + name + ".exe"), 0);
        QCOMPARE(ZvProcess::killByName(name.toUpper() + ".EXE"), 2);
        QVERIFY(first.waitForFinished(5000));
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    }

    void testKillEmptyNameKillsNothing()
    {
        QCOMPARE(ZvProcess::killByName(".exe"), 0);
        QCOMPARE(ZvProcess::killByName(QString()), 0);
    }

    void testStartDetachedAndWait()
    {
        QTemporaryDir dir;
        const QString path = uniqueSleeper(dir);
        qint64 pid = 0;
        QVERIFY(ZvProcess::startDetached(path + ".exe", {}, dir.path(), &pid));
        QVERIFY(pid > 0);
        QVERIFY(!ZvProcess::waitForExit(pid, 100));
        QCOMPARE(ZvProcess::killByName(QFileInfo(path).fileName()), 1);
        QVERIFY(ZvProcess::waitForExit(pid, 5000));
    }

    void testStartMissingProgramFails()
    {
        QVERIFY(!ZvProcess::startDetached("/nonexistent/zvnothing.exe", {}));
    }

    void testRunAndWait()
    {
        QCOMPARE(ZvProcess::runAndWait("sh", {"-c", "exit 3"}, 5000), 3);
        QCOMPARE(ZvProcess::runAndWait("sh", {"-c", "sleep 5"}, 200), -1);
        QCOMPARE(ZvProcess::runAndWait("/nonexistent/zvnothing", {}, 1000), -1);
    }
};

ZV_TEST(TstZvProcess)
#include "tst_zvprocess.moc"
