// The record of the task programs a client started: the processes recorded
// end (and only those very processes), every record goes.
#include "zvtasks.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class TstZvTasks : public QObject
{
    Q_OBJECT

    QTemporaryDir temp; // the session's temporary folder of these tests
    QByteArray savedTemp;

    QString records() const { return ZvTasks::folder(); }

private slots:
    void initTestCase()
    {
        savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }

    void cleanupTestCase() { qputenv("TMPDIR", savedTemp); }

    void endRecorded_data()
    {
        QTest::addColumn<QString>("record"); // "kept", "another start", "gone"
        QTest::addColumn<int>("ended");
        QTest::addColumn<bool>("running");
        QTest::newRow("the recorded program ends") << "kept" << 1 << false;
        QTest::newRow("another program under its id is left alone") << "another start" << 0 << true;
        QTest::newRow("a program gone already") << "gone" << 0 << false;
    }

    void endRecorded()
    {
        QFETCH(QString, record);
        QFETCH(int, ended);
        QFETCH(bool, running);
        QProcess program;
        program.start(ZvTest::built(ZV_SLEEPER), QStringList());
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        QVERIFY(ZvTasks::record(pid));
        QVERIFY(QFile::exists(records() + "/" + QString::number(pid)));
        if (record == "another start") {
            QFile file(records() + "/" + QString::number(pid));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1");
        } else if (record == "gone") {
            program.kill();
            QVERIFY(program.waitForFinished(10000));
        }
        QCOMPARE(ZvTasks::endRecorded(5000), ended);
        QCOMPARE(QDir(records()).entryList(QDir::Files), QStringList());
        if (running) {
            QCOMPARE(program.state(), QProcess::Running);
            program.kill();
            QVERIFY(program.waitForFinished(10000));
        } else if (ended == 1) {
            QVERIFY(program.waitForFinished(10000));
            QCOMPARE(program.exitStatus(), QProcess::CrashExit); // its SIGTERM
        }
    }

    // A program its starter ended itself leaves no record behind.
    void forgottenProgramIsNotEnded()
    {
        QProcess program;
        program.start(ZvTest::built(ZV_SLEEPER), QStringList());
        QVERIFY(program.waitForStarted());
        QVERIFY(ZvTasks::record(program.processId()));
        ZvTasks::forget(program.processId());
        QCOMPARE(ZvTasks::endRecorded(5000), 0);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished(10000));
    }
};

ZV_TEST(TstZvTasks)
#include "tst_zvtasks.moc"
