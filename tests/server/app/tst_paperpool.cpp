// The paper pool of the running program: started from its folder with the
// demo room under each paper method, the program fills zvproxydata/dbback/
// with complete papers of the exam before any candidate logs in: a paper
// for every waiting candidate (one build and its four copies at a time),
// one paper for everybody, or the A and B variants of the batch's paper.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvapptestenv.h"
#include "zvdemopaper.h"
#include "zvdemoroom.h"

#include "tzvsqlitectrol.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpSocket>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

using ZvTest::query;

// Start and stock took at most 7.6 s on two busy cores (6 spinning loops and
// 8 runs of this class at once); the bound leaves room for a far busier machine.
const int kStockMs = 150000;

bool run(const QString &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = "proxy.db";
    return sqlite.execsql(sql);
}

QStringList poolFiles()
{
    return QDir(appdir + "zvproxydata/dbback").entryList(QDir::Files, QDir::Name);
}

// The stock as the factory leaves it: papers files, each complete (a paper
// being built has a temporary name).
bool stocked(int papers)
{
    const QStringList files = poolFiles();
    return files.size() == papers
           && std::all_of(files.cbegin(), files.cend(), [](const QString &name) { return name.endsWith(".bak"); });
}

// What the pool folder and the program's log hold, for a wait that failed.
QString stockReport(const QProcess &server)
{
    QFile log(appdir + "log.txt");
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString("(no log.txt)");
    const QStringList files = poolFiles();
    return QString("pool, %1 files: [%2]; program %3; log.txt: %4")
        .arg(QString::number(files.size()), files.join(", "),
             server.state() == QProcess::NotRunning ? QString("ended (%1)").arg(server.exitCode()) : QString("running"),
             logged);
}

QByteArray bytesOf(const QString &name)
{
    QFile file(appdir + "zvproxydata/dbback/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_PaperPool : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    QProcess server;

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
        env.reset();
    }

    void testPoolAfterStart_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("added");  // candidates added to the demo's three
        QTest::addColumn<int>("papers"); // files in the pool once it is made
        QTest::addColumn<int>("questions"); // questions of each paper
        QTest::newRow("A and B variants") << 1 << 0 << 2 << 8;
        QTest::newRow("one rule-drawn paper for everybody") << 4 << 12 << 1 << 8;
        QTest::newRow("rule-drawn with copies") << 0 << 12 << 15 << 8;
        QTest::newRow("one-question papers, unshuffled") << 2 << 0 << 5 << 1;
        QTest::newRow("one-question papers, shuffled") << 5 << 12 << 15 << 1;
    }

    void testPoolAfterStart()
    {
        QFETCH(int, method);
        QFETCH(int, added);
        QFETCH(int, papers);
        QFETCH(int, questions);
        // The room's central service refuses at once (a port of this test, bound
        // and never listening): the start's login and update check do not wait
        // on whatever this machine serves on port 80.
        QTcpSocket noCentral;
        QVERIFY(noCentral.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QVERIFY(env->prepareServerFolder(true, QString("http://127.0.0.1:%1/").arg(noCentral.localPort())));
        QVERIFY(run(QString("update Examination_examrtactics set examstate=replace(examstate,"
                            "'<papermethod>1</papermethod>','<papermethod>%1</papermethod>')")
                        .arg(method)));
        const QString batch = query("select Examination_ExamBatch_guid from Examination_ExamBatch");
        for (int i = 0; i < added; ++i) {
            QVERIFY(run(QString("insert into Examination_Student(Examination_Student_guid,Examination_Student_code,"
                                "Examination_Student_pass,Examination_Student_examBatchGuid) values ('%1','x%2','1','%3')")
                            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                            .arg(i)
                            .arg(batch)));
        }
        const QString paper = query("select Examination_ExamBatch_assessmentguid from Examination_ExamBatch").toUpper();

        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM)));
        // The room counts its candidates before the pool starts, and the pool's
        // first tick makes the whole stock. The program says nothing when it is
        // done, so the files are watched against the clock (QTRY counts steps,
        // which a busy machine stretches, and after a miss waits twice as long).
        QDeadlineTimer deadline(kStockMs);
        while (!stocked(papers) && !deadline.hasExpired())
            QTest::qWait(50);
        QVERIFY2(stocked(papers), qPrintable(stockReport(server)));
        // One tick makes the stock; no more follow while nobody takes one.
        QTest::qWait(1000);
        const QStringList files = poolFiles();
        QCOMPARE(files.size(), papers);

        QSet<QByteArray> contents;
        for (const QString &name : files) {
            QVERIFY2(name.endsWith(".bak"), qPrintable(name)); // complete: no temporary name left
            const QString db = "zvproxydata/dbback/" + name;
            QCOMPARE(query("select Examination_ExamCode_guid from Examination_ExamCode", db), ZvDemoRoom::examCode());
            QCOMPARE(query("select count(1) from Zizezizidi_AssessmentItem", db), QString::number(questions));
            // The candidate's answers and the assessed values start empty.
            QCOMPARE(query("select count(1) from Zizezizidi_RUDRuleItem where Zizezizidi_RUDRuleItem_argv<>''", db),
                     QString("0"));
            contents.insert(bytesOf(name));
        }
        if (method == 1)
            QCOMPARE(files, (QStringList{paper + "1.bak", paper + "2.bak"}));
        if (method == 2)
            QCOMPARE(contents.size(), 1); // the copies are the paper itself
        QVERIFY(ZvTest::stopProxy(server));
        QCOMPARE(server.exitCode(), 0);
    }
};

ZV_TEST(tst_PaperPool)
#include "tst_paperpool.moc"
