#include "zvprocess.h"
#include "zvtest.h"

#include <QDir>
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

    // A program whose file an update moved into a stage of the folder
    // (/proc then names it there, also once the stage is being removed or
    // the file is gone) is still the folder's; another subfolder's is not.
    void testKillByNameInFollowsTheFileIntoAStage_data()
    {
        QTest::addColumn<QString>("movedTo");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<int>("killed");
        QTest::newRow("in a stage") << "zvupdate-Q7wE2r/.old" << false << 1;
        QTest::newRow("in a stage being removed") << "zvupdate-Q7wE2r.removing/.old" << false << 1;
        QTest::newRow("removed from a stage") << "zvupdate-Q7wE2r/.old" << true << 1;
        QTest::newRow("in another subfolder") << "backup/.old" << false << 0;
    }
    void testKillByNameInFollowsTheFileIntoAStage()
    {
        QFETCH(QString, movedTo);
        QFETCH(bool, removed);
        QFETCH(int, killed);
        QTemporaryDir dir;
        const QString path = uniqueSleeper(dir);
        QVERIFY(!path.isEmpty());
        const QString name = QFileInfo(path).fileName();
        QProcess sleeper;
        sleeper.start(path, QStringList());
        QVERIFY(sleeper.waitForStarted());
        const QString moved = dir.path() + "/" + movedTo + "/" + name;
        QVERIFY(QDir().mkpath(QFileInfo(moved).path()));
        QVERIFY(QFile::rename(path, moved));
        if (removed)
            QVERIFY(QFile::remove(moved));

        QCOMPARE(ZvProcess::killByNameIn(name + ".exe", dir.path() + "/"), killed);
        if (killed)
            QVERIFY(sleeper.waitForFinished(10000));
        else
            QCOMPARE(sleeper.state(), QProcess::Running);
        sleeper.kill();
        sleeper.waitForFinished(5000);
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
