// The room reloaded on a job thread while other connections are served
// pages of its candidates: every request reads one whole room and the
// candidates it holds stay alive until it ends. Run under AddressSanitizer
// and ThreadSanitizer by scripts/sanitize-web.sh.
#include "chttpiocontext.h"
#include "chttpsvriocontext.h"
#include "ciocp.h"
#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvsqlitectrol.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvpagecache.h"
#include "zvproxydb.h"
#include "zvtest.h"
#include "zvwebroom.h"
#include "zvwebtestclient.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <netinet/in.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(ZvTest::dataPath(QStringLiteral("web/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
}

struct Candidate
{
    const char *code;
    const char *password;
    const char *name;
};

const Candidate kCandidates[] = {
    {"s1", "Secret", "张三"},
    {"S5", "pw5", "孙七"},
    {"s6", "pw6", "周八"},
};

} // namespace

class TestRoomReload : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString savedDir;
    QByteArray savedEnv;
    CIOCP *engine = nullptr;
    CHttpSvrIoContext *listener = nullptr;
    quint16 port = 0;
    tzvsyndata syndata; // the room summary and the paper source of the logins

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        savedDir = appdir;
        savedEnv = qgetenv("ZV_APPDIR");
        appdir = dir.path() + QLatin1Char('/');
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        QVERIFY(ZvProxyDb::create(appdir + QStringLiteral("proxy.db")));
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = QStringLiteral("proxy.db");
        QVERIFY(sqlite.exectran(fixture(QStringLiteral("room.sql"))));
        QVERIFY(sqlite.execsql(QStringLiteral(
            "insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_name,"
            "Examination_ExamBatch_startTime,Examination_ExamBatch_activate) "
            "values('b1','第一场','2026-01-10T08:00:00',1)")));
        QVERIFY(sqlite.exectran(
            "update Examination_Student set Examination_Student_examBatchGuid='b1';"
            "insert into Examination_MachineRoom(Examination_MachineRoom_guid,Examination_MachineRoom_roomName,"
            "Examination_MachineRoom_machineCount) values('r1','一号机房',40);"
            "insert into Examination_School(Examination_School_guid,Examination_School_schoolCode,"
            "Examination_School_schoolName) values('k1','teacher','第一中学');"));
        tzvsyndata::setserverinstance(&syndata);
        ZvPageCache::clear();
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/studentindex.html"),
                            fixture(QStringLiteral("studentindex.html")));

        ZvRoomAccount account;
        account.username = QStringLiteral("teacher");
        account.passwd = QStringLiteral("tpw");
        tzvsyndata::setroomaccount(account);
        QVERIFY(syndata.initdata());
        QCOMPARE(ZvWebRoom::room()->roomstudentmap.size(), 6);
        QCOMPARE(int(batchrunning), 1);
        QCOMPARE(ZvWebRoom::room()->batchstart, QStringLiteral("2026-01-10 08:00:00"));
        // Every candidate has a paper of one question with the candidate's mark.
        QVERIFY(QDir().mkpath(appdir + QStringLiteral("zvproxydata/db")));
        for (const ZvRoomStudent &student : ZvWebRoom::room()->roomstudentmap) {
            tzvmodelparent table(nullptr);
            table.databasename = student->dbpath;
            QString question = QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid) "
                                              "values ('q1')");
            QVERIFY(ZvProxyDb::create(appdir + student->dbpath));
            QVERIFY(table.addsql(question));
            QCOMPARE(student->addstuguidtodb(&table), QStringLiteral("OK"));
        }

        // The reload runs where editbatch.ashx will run it: on a job thread.
        CHttpIoContext::setJobHandler([](CHttpIoContext *context, const QByteArray &request) {
            if (request.contains("/reload-room")) {
                // As editbatch.ashx runs it: the running server's object.
                const bool loaded = tzvsyndata::serverinstance()->initdata();
                const int size = ZvWebRoom::room()->roomstudentmap.size();
                context->HttpSendstr((loaded ? "+OK" : "ERR") + QByteArray::number(size), true);
            } else {
                context->HttpDispatch(request);
            }
        });
        engine = new CIOCP;
        listener = new CHttpSvrIoContext;
        listener->rootDir = appdir.toUtf8();
        QVERIFY(engine->Start());
        QVERIFY(listener->StartSvr(0, INADDR_LOOPBACK));
        port = listener->LocalPort();
    }

    void cleanupTestCase()
    {
        if (engine)
            engine->Stop();
        delete listener;
        delete engine;
        CHttpIoContext::setJobHandler(nullptr);
        tzvsyndata::setserverinstance(nullptr);
        tzvsyndata::setroomaccount(ZvRoomAccount());
        ZvWebRoom::publish(ZvWebRoom());
        batchrunning = 0;
        ZvPageCache::clear();
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
    }

    void testReloadKeepsTheAccountAndReplacesTheCandidates()
    {
        const ZvRoomStudent held = ZvWebRoom::room()->student(QStringLiteral("s1"));
        QVERIFY(held);
        ZvWebTestClient client(port);
        QVERIFY(client.send(get("/reload-room")));
        QCOMPARE(ZvWebTestClient::bodyOf(client.readReply()), QByteArray("+OK6"));
        const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
        QCOMPARE(room->teachercode, QStringLiteral("teacher"));
        QVERIFY(room->student(QStringLiteral("s1")) != held);
        // The candidate a caller still holds outlives the room it came from.
        QCOMPARE(held->name, QStringLiteral("张三"));
    }

    void testRequestsForCandidatesWhileTheRoomReloads()
    {
        constexpr int kRounds = 120;
        constexpr int kReloads = 40;
        std::atomic<int> wrong{0};
        std::atomic<int> served{0};
        std::atomic<int> reloads{0};
        std::vector<std::thread> threads;
        for (const Candidate &candidate : kCandidates) {
            threads.emplace_back([&, candidate] {
                ZvWebTestClient client(port);
                const QByteArray query = QByteArray("usercode=") + candidate.code + "&userpasswd=" + candidate.password;
                for (int round = 0; round < kRounds; ++round) {
                    const QByteArray target = round % 3 == 0 ? "/loginuser.ashx?" + query
                                                             : "/student/studentindex.html?" + query;
                    if (!client.send(get(target))) {
                        ++wrong;
                        return;
                    }
                    const QString body = QString::fromUtf8(ZvWebTestClient::bodyOf(client.readReply()));
                    const bool ok = round % 3 == 0 ? body == QLatin1String("+OK/student/studentindex.html")
                                                   : body.contains(QString::fromUtf8(candidate.name));
                    if (ok)
                        ++served;
                    else if (wrong++ == 0)
                        qWarning("%s: %s", target.constData(), qPrintable(body.left(200)));
                }
            });
        }
        threads.emplace_back([&] {
            ZvWebTestClient client(port);
            for (int i = 0; i < kReloads; ++i) {
                if (client.send(get("/reload-room")) && ZvWebTestClient::bodyOf(client.readReply()) == "+OK6")
                    ++reloads;
            }
        });
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(served.load(), int(std::size(kCandidates)) * kRounds);
        QCOMPARE(reloads.load(), kReloads);
    }
};

ZV_TEST(TestRoomReload)
#include "tst_roomreload.moc"
