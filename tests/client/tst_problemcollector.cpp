// The problem-report uploader: reports go to the server named by the address
// page and are deleted on "OK+"; a refused report stays and is tried again
// after the pause; the loop ends when nothing is pending or on stop().
#include "zvclienttestenv.h"
#include "zvtest.h"

#include "tzvproblemcollector.h"

#include <QTemporaryDir>

class tst_ProblemCollector : public QObject
{
    Q_OBJECT

    static QList<QByteArray> matching(const QList<QByteArray> &requests, const QByteArray &part)
    {
        QList<QByteArray> found;
        for (const QByteArray &request : requests)
            if (request.contains(part))
                found << request;
        return found;
    }

    static bool writeReport(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(TZVProblemCollector::problemfolder());
        QFile file(TZVProblemCollector::problemfolder() + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private slots:
    void uploadsAndEnds()
    {
        QTemporaryDir folder;
        ZvClientTest::useFolder(folder.path() + "/");
        ZvClientTest::HttpServer server;
        server.answers.insert("address", {"200 OK", server.url().chopped(1).toUtf8() + "\n", false});
        server.answers.insert("problem.ashx?filename=a.txt", {"200 OK", "OK+", false});
        server.answers.insert("problem.ashx?filename=b.txt", {"200 OK", "ERR", false});
        QVERIFY(writeReport("a.txt", "report a"));
        QVERIFY(writeReport("b.txt", "report b"));
        TZVProblemCollector collector;
        collector.addresspage = server.url("address");
        collector.retryms = 200;
        collector.addproblem("a.txt");
        collector.addproblem("../b.txt"); // a name in the folder only
        collector.addproblem("missing.txt");
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(TZVProblemCollector::problemfolder() + "a.txt"), 20000);
        // b is refused: tried again after each pause, kept on disk.
        QTRY_VERIFY_WITH_TIMEOUT(matching(server.requests, "filename=b.txt").size() >= 3, 20000);
        QVERIFY(QFile::exists(TZVProblemCollector::problemfolder() + "b.txt"));
        QVERIFY(matching(server.requests, "filename=a.txt").first().endsWith("report a"));
        QVERIFY(matching(server.requests, "filename=a.txt").first().contains("application/octet-stream"));
        QCOMPARE(collector.state(), QString("startrun"));
        collector.stop();
        QVERIFY(collector.isFinished());
        QCOMPARE(collector.state(), QString("exitrun"));

        // With everything sent the loop ends by itself.
        server.answers.insert("problem.ashx?filename=c.txt", {"200 OK", "OK+", false});
        QVERIFY(writeReport("c.txt", "c"));
        TZVProblemCollector second;
        second.addresspage = server.url("address");
        second.addproblem("c.txt");
        QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 20000);
        QVERIFY(!QFile::exists(TZVProblemCollector::problemfolder() + "c.txt"));
        QCOMPARE(second.state(), QString("stoprun"));
    }

    // Without an address page nothing is sent and the loop ends.
    void noAddressEnds()
    {
        QTemporaryDir folder;
        ZvClientTest::useFolder(folder.path() + "/");
        QVERIFY(writeReport("d.txt", "d"));
        TZVProblemCollector collector;
        collector.queueexisting();
        QTRY_VERIFY_WITH_TIMEOUT(collector.isFinished(), 20000);
        QVERIFY(QFile::exists(TZVProblemCollector::problemfolder() + "d.txt"));
        QCOMPARE(collector.pending(), QString("d.txt"));
    }
};

ZV_TEST(tst_ProblemCollector)
#include "tst_problemcollector.moc"
