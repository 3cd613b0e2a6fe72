// A room synchronised from the central stand-in and a re-exam on the
// running program: the room's base data, exam-control settings, batch,
// paper and questions come over the central downloads and the room
// synchronisation (as the set-up wizard would run them); the program
// started from its folder serves that room; a handed-in candidate whose
// re-exam the central service approved is moved into the batch "重考" by
// the program's re-exam worker and logs in again with a paper the pool
// factory makes for it, while one whose request is still open cannot.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvapptestenv.h"

#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "tzvsyndata.h"
#include "zvcentralprocess.h"
#include "zvhttpcall.h"
#include "zvproxydb.h"
#include "zvwebroom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <memory>

namespace {

const char kSchool[] = "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10";
const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
const char kAdmin[] = "7A3F0C11-2B44-4E55-8D66-9E7788AA0B01";
const char kBatch[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02";
const char kRetake[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09";

using ZvTest::query;

bool exec(const QString &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = QStringLiteral("proxy.db");
    return sqlite.exectran(sql.toUtf8());
}

} // namespace

class tst_SyncFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    ZvCentralProcess central;
    QProcess server;

    QByteArray centralPost(const QString &path, const QString &body)
    {
        return zvHttpCall(central.url(path), body, true, 10000);
    }

    QByteArray login(const QString &code, const QString &password)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1/loginuser.ashx?usercode=%2&userpasswd=%3")
                              .arg(env->httpPort)
                              .arg(code, password),
                          QString(), false, 10000);
    }

    void startServer()
    {
        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM), {{"ZV_REEXAM_CYCLE_MS", "2000"}}));
    }

    void stopServer()
    {
        QVERIFY(ZvTest::stopProxy(server));
        QCOMPARE(server.exitCode(), 0);
    }

    // The program folder with the stand-in's school, and proxy.db filled
    // from the stand-in the way the set-up wizard's synchronisation would.
    void synchroniseRoomFromCentral()
    {
        QVERIFY(env->prepareServerFolder(true));
        TZVProxyBaseNetWorkInfo settings;
        QCOMPARE(settings.Readclientxml(appdir + "client.xml"), QString("+OK"));
        settings.setusername("100001");
        settings.setserverip(central.url(QString()));
        settings.setexamcode("KS2026-0301");
        settings.setadminguid(kAdmin);
        settings.setroomguid(kRoom);
        QVERIFY(settings.Writeclientxml(appdir + "client.xml"));
        QVERIFY(ZvProxyDb::create(appdir + "proxy.db"));
        // The folders the program makes at start-up, before any synchronisation.
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/pic"));

        ZvRoomAccount account;
        account.username = "100001";
        account.serverip = central.url(QString());
        tzvsyndata::setroomaccount(account);
        tzvsyndata sync;
        sync.setserverurl(central.url(QString()));
        QCOMPARE(sync.writeMachineRoom("ROOM-301"), QString("+OK"));
        QCOMPARE(sync.DownSchoolInformation(), QString("+OK"));
        QCOMPARE(sync.DownExportExamBatch(), QString("+OK"));
        QCOMPARE(sync.DownExamCode(), QString("+OK"));
        QCOMPARE(sync.DownEnvirConfig(), QString("+OK"));
        QCOMPARE(sync.Getexamstate("proxy.db", kAdmin), QString("+OK"));
        // The candidates themselves come with the candidate download; here
        // they are written as it leaves them, already handed in.
        QVERIFY(exec(QStringLiteral(
            "insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_pass,"
            "Examination_Student_name,Examination_Student_sex,Examination_Student_dbstate,Examination_Student_score,"
            "Examination_Student_examBatchGuid) values "
            "('A1000001-3333-4C44-8D55-2E66F77A8B01','20260001','123456','王小明',1,4,80,'%1'),"
            "('A1000002-3333-4C44-8D55-2E66F77A8B02','20260002','234567','李华',2,4,75,'%1'),"
            "('A1000003-3333-4C44-8D55-2E66F77A8B03','20260003','345678','O''Neil 张',1,4,90,'%1')")
                         .arg(kBatch)));
        QCOMPARE(sync.synroomData("ROOM-301"), QString("+OK"));
        for (const char *question : {"A0B1C2D3-8888-4B99-8C00-7D11E22F3A01", "A0B1C2D3-8888-4B99-8C00-7D11E22F3A02",
                                     "A0B1C2D3-8888-4B99-8C00-7D11E22F3A03", "A0B1C2D3-8888-4B99-8C00-7D11E22F3A04"})
            QCOMPARE(sync.DownSigleQuestion(question), QString("+OK"));
        tzvsyndata::setroomaccount(ZvRoomAccount());
        ZvWebRoom::publish(ZvWebRoom());

        QCOMPARE(query("select Examination_ExamBatch_name from Examination_ExamBatch where "
                       "Examination_ExamBatch_activate=1"),
                 QString("第一场"));
        QCOMPARE(query("select count(1) from Zizezizidi_AssessmentItem"), QString("4"));
        QCOMPARE(query("select count(1) from Zizezizidi_Option"), QString("8"));
        QVERIFY(QFile::exists(appdir + "zvproxydata/pic/91E2F3A4-9999-4C00-9D11-8E22F33A4B01.png"));
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        env.reset(new ZvAppTestEnv);
        for (const char *reset : {"zvtest/requests/reset", "zvtest/inject/reset", "zvtest/reexam/reset"})
            QVERIFY(centralPost(reset, QString()).startsWith("+OK"));
    }

    void cleanup()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
        env.reset();
    }

    void testApprovedRetakeCandidateLogsInAgain()
    {
        synchroniseRoomFromCentral();
        if (QTest::currentTestFailed())
            return;
        // The teacher's re-exam request as the teacher page leaves it: the
        // candidates marked here and reported to the central service, which
        // approves the first at once and the second not yet.
        QVERIFY(exec("update Examination_Student set Examination_Student_reExam=1 where "
                     "Examination_Student_code in ('20260001','20260002')"));
        QCOMPARE(centralPost("AppCode/DownSchoolDate/SavaReexamine",
                             QString("sid=%1&stucodes=20260001&mid=%2").arg(kSchool, kRoom)),
                 QByteArray("+OK"));

        startServer();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(login("20260003", "345678"), QByteArray("ERR你已经交卷"), 20000);
        // The worker's passes come every 2 seconds here (120 in a school).
        QTRY_COMPARE_WITH_TIMEOUT(
            QJsonDocument::fromJson(zvHttpCall(central.url("zvtest/reexam/received"), QString(), false, 10000))
                .object()
                .value("acked")
                .toArray()
                .size(),
            1, 60000);
        QCOMPARE(query("select Examination_Student_dbstate,Examination_Student_reExam,Examination_Student_examBatchGuid "
                       "from Examination_Student where Examination_Student_code='20260001'"),
                 QString("0,0,%1").arg(kRetake));
        // Admitted again: every candidate had handed in, so the pool was
        // left empty; the recount of the candidates who have not started
        // lets the pool factory's next tick (60 s apart) make this one a
        // paper, which the login copies into the answer database.
        QByteArray again;
        const bool admitted = QTest::qWaitFor(
            [&] {
                again = login("20260001", "123456");
                return again == "+OK/student/studentindex.html";
            },
            90000);
        QVERIFY2(admitted, again.constData());
        TzvSqlitectrol answers(TzvSqlitectrol::Form::Server, nullptr);
        answers.databasename = QStringLiteral("zvproxydata/db/A1000001-3333-4C44-8D55-2E66F77A8B01.db");
        QCOMPARE(answers.readquery("select Examination_Student_guid from Examination_Student", ",", "|"),
                 QString("20260001"));
        QVERIFY(answers.readquery("select count(1) from Zizezizidi_AssessmentItem", ",", "|").toInt() >= 1);
        QCOMPARE(login("20260002", "234567"), QByteArray("ERR你已经交卷"));
        stopServer();
    }
};

ZV_TEST(tst_SyncFlow)
#include "tst_syncflow.moc"
