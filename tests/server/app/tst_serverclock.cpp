// The server clock and the student time: the clock set from a time text
// and carried forward by the tick, the student time step adding whole
// seconds to the candidates in the exam from the room's start to its stop,
// the sign-on's address and node
// list; on the running program, the clock taken from the central
// stand-in's time answer (or time.txt beside the program) and the time of
// logged-in candidates counted.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "zvcentrallogin.h"
#include "zvcentralprocess.h"
#include "zvhttpcall.h"
#include "zvserverclock.h"
#include "zvstudenttime.h"
#include "zvtick.h"
#include "zvwebroom.h"

#include "tzvexamroomstudent.h"

#include <QProcess>

#include <csignal>
#include <memory>

namespace {

using ZvTest::query;

bool exec(const QString &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = QStringLiteral("proxy.db");
    return sqlite.exectran(sql.toUtf8());
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString shown(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

class tst_ServerClock : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    ZvCentralProcess central;
    QProcess server;
    quint64 now = 0; // the fake tick

    QString remains(const QString &code)
    {
        return query("select Examination_Student_remainstime from Examination_Student where Examination_Student_code='"
                     + code + "'");
    }

private slots:
    void init()
    {
        env.reset(new ZvAppTestEnv);
        now = 5000;
    }

    void cleanup()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
        central.stop();
        ZvWebRoom::publish(ZvWebRoom());
        ZvWebRoom::setServerTime(QDateTime());
        ZvWebRoom::setTimeCountedUntil(0);
        env.reset();
    }

    // Steps at the given tick offsets (ms after the set) and the clock shown after the last.
    void testClockFollowsTheTick_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("elsewhere"); // set by the room load, not by the clock
        QTest::newRow("set") << "2015-5-29 8:0:0" << QList<int>{} << "2015-05-29 08:00:00" << false;
        QTest::newRow("below a second") << "2015-5-29 8:0:0" << QList<int>{999} << "2015-05-29 08:00:00" << false;
        QTest::newRow("one late step") << "2015-5-29 8:0:0" << QList<int>{10000} << "2015-05-29 08:00:10" << false;
        QTest::newRow("carried") << "2015-5-29 8:0:0" << QList<int>{1500, 3000} << "2015-05-29 08:00:03" << false;
        QTest::newRow("many steps") << "2015-5-29 23:59:59" << QList<int>{700, 1400, 2100, 2800} << "2015-05-30 00:00:01"
                                    << false;
        QTest::newRow("not a time") << "2015/05/29 08:00" << QList<int>{5000} << "" << false;
        QTest::newRow("set elsewhere: the first step moves it")
            << "2015-5-29 8:0:0" << QList<int>{1000} << "2015-05-29 08:00:01" << true;
        QTest::newRow("set elsewhere, carried")
            << "2015-5-29 8:0:0" << QList<int>{1500, 3000} << "2015-05-29 08:00:03" << true;
    }

    void testClockFollowsTheTick()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, steps);
        QFETCH(QString, expected);
        QFETCH(bool, elsewhere);
        ZvServerClock clock([this] { return now; });
        QDateTime time;
        if (elsewhere) { // the fake tick counts from the set, as the real one
            ZvWebRoom::setServerTime(QDateTime::fromString(text, "yyyy-M-d h:m:s"));
            now = ZvTick::count64();
        } else {
            time = clock.set(text);
        }
        const quint64 start = now;
        for (int at : steps) {
            now = start + quint64(at);
            time = clock.step();
        }
        QCOMPARE(shown(time), expected);
        QCOMPARE(shown(ZvWebRoom::serverTime()), expected);
    }

    void testTimeFileIsReadWhole()
    {
        QString text;
        QVERIFY(!ZvServerClock::readTimeFile(appdir, &text));
        QVERIFY(writeText(appdir + "time.txt", "2016-6-1 9:0:0\r\n"));
        QVERIFY(ZvServerClock::readTimeFile(appdir, &text));
        QCOMPARE(text, QString("2016-6-1 9:0:0\r\n"));
    }

    // Every 30 s the candidates in the exam (state 1, started, logged in) get 30 s more;
    // a failed write keeps its seconds for the next step; an empty room counts nothing.
    void testStudentTimeStep()
    {
        QVERIFY(env->prepareServerFolder(true));
        const QList<ZvDemoRoom::Candidate> candidates = ZvDemoRoom::candidates();
        QVERIFY(candidates.size() >= 3);
        const QString in = candidates.at(0).code, notStarted = candidates.at(1).code, away = candidates.at(2).code;
        QVERIFY(exec("update Examination_Student set Examination_Student_remainstime=0,Examination_Student_dbstate=1,"
                     "Examination_Student_startTime='2015-05-29 08:00:00',Examination_Student_loginip='10.0.0.5'"));
        QVERIFY(exec("update Examination_Student set Examination_Student_startTime='' where Examination_Student_code='"
                     + notStarted + "'"));
        QVERIFY(exec("update Examination_Student set Examination_Student_loginip='' where Examination_Student_code='"
                     + away + "'"));

        ZvStudentTime time([this] { return now; });
        time.start();
        // No candidates in the room yet: the minutes before do not count.
        now += 600000;
        qint64 seconds = -1;
        QCOMPARE(time.step(&seconds), ZvStudentTime::Idle);
        QCOMPARE(remains(in), QString("0"));

        ZvWebRoom room;
        room.roomstudentmap.insert(in, ZvRoomStudent(new tzvexamroomstudent));
        ZvWebRoom::publish(room);
        now += 30000;
        QCOMPARE(time.step(&seconds), ZvStudentTime::Added);
        QCOMPARE(seconds, qint64(30));
        QCOMPARE(remains(in), QString("30"));
        QCOMPARE(remains(notStarted), QString("0"));
        QCOMPARE(remains(away), QString("0"));
        // A late step with the parts of a second carried.
        now += 30600;
        QCOMPARE(time.step(&seconds), ZvStudentTime::Added);
        QCOMPARE(remains(in), QString("60"));
        now += 29400;
        QCOMPARE(time.step(&seconds), ZvStudentTime::Added);
        QCOMPARE(remains(in), QString("90"));

        // The database away for one step: its seconds come with the next.
        QVERIFY(QFile::rename(appdir + "proxy.db", appdir + "proxy.away"));
        now += 30000;
        QCOMPARE(time.step(&seconds), ZvStudentTime::Failed);
        QFile::remove(appdir + "proxy.db");
        QVERIFY(QFile::rename(appdir + "proxy.away", appdir + "proxy.db"));
        now += 30000;
        QCOMPARE(time.step(&seconds), ZvStudentTime::Added);
        QCOMPARE(seconds, qint64(60));
        QCOMPARE(remains(in), QString("150"));
    }

    // The count runs from the room's start to the clean stop: a step before
    // or after counts nothing; the stop counts the seconds since the last
    // step (with the part of a second it carried, rounded), also when its
    // write fails the count ends; the time answers' mark follows it.
    void testCountRunsFromTheStartToTheStop_data()
    {
        QTest::addColumn<int>("pauseMs");     // before the last step
        QTest::addColumn<int>("sinceStepMs"); // from the last step to the stop
        QTest::addColumn<bool>("away");       // proxy.db cannot be written at the stop
        QTest::addColumn<int>("counted");     // seconds the stop adds
        QTest::newRow("right after a step") << 30000 << 0 << false << 0;
        QTest::newRow("below half a second") << 30000 << 499 << false << 0;
        QTest::newRow("half a second") << 30000 << 500 << false << 1;
        QTest::newRow("late in the pause") << 30000 << 21400 << false << 21;
        QTest::newRow("with the part the step carried") << 30600 << 21000 << false << 22;
        QTest::newRow("proxy.db away at the stop") << 30000 << 21400 << true << 0;
    }

    void testCountRunsFromTheStartToTheStop()
    {
        QFETCH(int, pauseMs);
        QFETCH(int, sinceStepMs);
        QFETCH(bool, away);
        QFETCH(int, counted);
        QVERIFY(env->prepareServerFolder(true));
        const QString in = ZvDemoRoom::candidates().at(0).code;
        QVERIFY(exec("update Examination_Student set Examination_Student_remainstime=0,Examination_Student_dbstate=1,"
                     "Examination_Student_startTime='2015-05-29 08:00:00',Examination_Student_loginip='10.0.0.5' "
                     "where Examination_Student_code='" + in + "'"));
        ZvWebRoom room;
        room.roomstudentmap.insert(in, ZvRoomStudent(new tzvexamroomstudent));
        ZvWebRoom::publish(room);

        ZvStudentTime time([this] { return now; });
        // The server starting, the room loading: nobody's time.
        now += 600000;
        qint64 seconds = -1;
        QCOMPARE(time.step(&seconds), ZvStudentTime::Idle);
        QCOMPARE(seconds, qint64(0));
        QCOMPARE(ZvWebRoom::timeCountedUntil(), quint64(0));
        QCOMPARE(time.stop(&seconds), ZvStudentTime::Idle);
        QCOMPARE(remains(in), QString("0"));

        time.start();
        QVERIFY(time.counting());
        QCOMPARE(ZvWebRoom::timeCountedUntil(), now);
        now += quint64(pauseMs);
        QCOMPARE(time.step(&seconds), ZvStudentTime::Added);
        QCOMPARE(seconds, qint64(30));
        QCOMPARE(ZvWebRoom::timeCountedUntil(), now - quint64(pauseMs - 30000));
        now += quint64(sinceStepMs);
        if (away)
            QVERIFY(QFile::rename(appdir + "proxy.db", appdir + "proxy.away"));
        QCOMPARE(time.stop(&seconds), away ? ZvStudentTime::Failed : ZvStudentTime::Added);
        if (away) {
            QFile::remove(appdir + "proxy.db");
            QVERIFY(QFile::rename(appdir + "proxy.away", appdir + "proxy.db"));
        }
        QVERIFY(!time.counting());
        QCOMPARE(ZvWebRoom::timeCountedUntil(), quint64(0));
        QCOMPARE(remains(in), QString::number(30 + counted));

        // Stopped: nothing more counts.
        now += 60000;
        QCOMPARE(time.step(&seconds), ZvStudentTime::Idle);
        QCOMPARE(time.stop(&seconds), ZvStudentTime::Idle);
        QCOMPARE(remains(in), QString::number(30 + counted));
    }

    // A count below 0 is a start whose step never came: one an earlier run
    // left (a kill) is 0 when the room starts counting again, and the step
    // adds from there; one of this run's own starts is kept.
    void testStartLeavesNoCountBelowZeroOfAnEarlierRun_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("started"); // after the start
        QTest::addColumn<int>("stepped"); // after a step of 30 s
        QTest::newRow("in the exam, below 0") << 1 << -25 << 0 << 30;
        QTest::newRow("in the exam") << 1 << 40 << 40 << 70;
        QTest::newRow("handed in, below 0") << 2 << -25 << -25 << -25;
    }

    void testStartLeavesNoCountBelowZeroOfAnEarlierRun()
    {
        QFETCH(int, state);
        QFETCH(int, stored);
        QFETCH(int, started);
        QFETCH(int, stepped);
        QVERIFY(env->prepareServerFolder(true));
        const QString code = ZvDemoRoom::candidates().at(0).code;
        QVERIFY(exec(QString("update Examination_Student set Examination_Student_remainstime=%1,"
                             "Examination_Student_dbstate=%2,Examination_Student_startTime='2015-05-29 08:00:00',"
                             "Examination_Student_loginip='10.0.0.5' where Examination_Student_code='")
                         .arg(stored)
                         .arg(state)
                     + code + "'"));
        ZvWebRoom room;
        room.roomstudentmap.insert(code, ZvRoomStudent(new tzvexamroomstudent));
        ZvWebRoom::publish(room);
        ZvStudentTime time([this] { return now; });
        time.start();
        QCOMPARE(remains(code), QString::number(started));
        now += 30000;
        QCOMPARE(time.step(), ZvStudentTime::Added);
        QCOMPARE(remains(code), QString::number(stepped));

        // A start in this run, in the step's pause: the room counting already keeps it.
        QVERIFY(exec("update Examination_Student set Examination_Student_remainstime=-7 where "
                     "Examination_Student_code='" + code + "'"));
        time.start();
        QCOMPARE(remains(code), QString("-7"));
    }

    void testAddressIsNormalised_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host") << "central.example" << "http://central.example/";
        QTest::newRow("with slash") << "http://central.example/" << "http://central.example/";
        QTest::newRow("path") << "http://10.0.0.1:8080/exam" << "http://10.0.0.1:8080/exam/";
        QTest::newRow("bare address") << "10.0.0.1" << "http://10.0.0.1/";
        QTest::newRow("http:// not in front") << "gw/http://10.0.0.1" << "gw/http://10.0.0.1/";
    }

    void testAddressIsNormalised()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(ZvCentralLogin::normaliseAddress(address), expected);
    }

    // The nodes in the order drawn; backurls after their node; contained values left out.
    void testNodeList_data()
    {
        QTest::addColumn<QString>("nodes");
        QTest::addColumn<QList<int>>("draws");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three nodes, seven draws")
            << "<n><a value='http://b/' backurl='http://b2/'/><a value='http://a/'/><a value='http://c/' backurl='http://c/'/></n>"
            << QList<int>{1, 1, 2, 0, 2, 1, 0} << QStringList{"http://a/", "http://c/", "http://b/", "http://b2/"};
        QTest::newRow("one never drawn") << "<n><a value='http://a/'/><a value='http://b/'/></n>"
                                         << QList<int>{0, 0, 0, 0, 0} << QStringList{"http://a/"};
        QTest::newRow("contained value") << "<n><a value='http://a' backurl='http://x/'/><a value='http://a/'/></n>"
                                         << QList<int>{1, 0, 0, 0, 0} << QStringList{"http://a/"};
        QTest::newRow("empty value") << "<n><a value='' backurl='http://x/'/></n>" << QList<int>{0, 0, 0}
                                     << QStringList{};
        QTest::newRow("no nodes") << "<n/>" << QList<int>{} << QStringList{};
        QTest::newRow("not XML") << "nodes" << QList<int>{} << QStringList{};
    }

    void testNodeList()
    {
        QFETCH(QString, nodes);
        QFETCH(QList<int>, draws);
        QFETCH(QStringList, expected);
        QStringList list;
        int drawn = 0;
        ZvCentralLogin::appendNodes(ZvCentralLogin::nodeListText(QString::fromLatin1(nodes.toUtf8().toBase64())), list,
                                    [&](int) { return drawn < draws.size() ? draws.at(drawn++) : 0; });
        QCOMPARE(list, expected);
        QCOMPARE(drawn, draws.size());
    }

    void testRefusedSignOn()
    {
        TZVProxyBaseNetWorkInfo record;
        QCOMPARE(ZvCentralLogin::readAnswer(QString::fromLatin1(QByteArray("ERR").toBase64()), "{u}", &record),
                 QString("网络繁忙，请稍后重试。"));
        QCOMPARE(ZvCentralLogin::readAnswer(QString(), "{u}", &record), QString("网络繁忙，请稍后重试。"));
    }

    // The node choice probes the seed, then the nodes of the last answer;
    // the first with the marker is kept. Without any answering node it fails.
    // The list's nodes are drawn at random and one may never be drawn (see
    // testNodeList), so an answering node here is the list's only one.
    void testNodeChoice_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("found");
        QTest::newRow("node of the list") << "" << QStringList{"central"} << true;
        QTest::newRow("node after a closed seed") << "closed" << QStringList{"central"} << true;
        QTest::newRow("seed") << "central" << QStringList{"closed"} << true;
        QTest::newRow("none answers") << "closed" << QStringList{"closed"} << false;
        QTest::newRow("no nodes") << "" << QStringList{} << false;
    }

    void testNodeChoice()
    {
        QFETCH(QString, seed);
        QFETCH(QStringList, nodes);
        QFETCH(bool, found);
        QVERIFY(central.start());
        const QString closed = QString("http://127.0.0.1:%1/").arg(ZvAppTestEnv::freePort());
        auto address = [&](const QString &name) { return name == "central" ? central.url(QString()) : closed; };
        QString list = "<nodes>";
        for (const QString &node : nodes)
            list += "<node value='" + address(node) + "' backurl=''/>";
        list += "</nodes>";
        MainWindow w;
        w.netinfo->setAgentUrl(QString::fromLatin1(list.toUtf8().toBase64()));
        QCOMPARE(w.getagenturl(seed.isEmpty() ? QString() : address(seed)), found);
        QCOMPARE(w.agenturl, found ? central.url(QString()) : QString());
    }

    // The program started from its folder signs on at the central stand-in:
    // its clock runs from the stand-in's time (time.txt, when there, wins)
    // and the exam-time check of the student endpoints reads it: before the
    // batch the candidate may not begin; within it, the start time stored is
    // that clock and the logged-in candidate's time counts. The demo batch
    // runs from an hour ago for seven hours; times are hours from now.
    void testProgramClockFollowsTheCentralService_data()
    {
        QTest::addColumn<int>("centralHours");
        QTest::addColumn<int>("timeFileHours"); // 0: no time.txt
        QTest::addColumn<int>("clockHours");
        QTest::newRow("central time") << 3 << 0 << 3;
        QTest::newRow("time.txt") << 3 << 5 << 5;
        QTest::newRow("before the batch") << -48 << 0 << -48;
    }

    void testProgramClockFollowsTheCentralService()
    {
        QFETCH(int, centralHours);
        QFETCH(int, timeFileHours);
        QFETCH(int, clockHours);
        const QString format = "yyyy-M-d h:m:s";
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(central.start());
        QCOMPARE(zvHttpCall(central.url("zvtest/time"), "set=" + now.addSecs(centralHours * 3600).toString(format), true,
                            10000),
                 QByteArray("+OK"));
        QVERIFY(env->prepareServerFolder(true));
        TZVProxyBaseNetWorkInfo settings;
        QCOMPARE(settings.Readclientxml(appdir + "client.xml"), QString("+OK"));
        // The room's account at the stand-in (tools/central/demo/school.json),
        // whose answer the program takes: the school's code in proxy.db too.
        QVERIFY(exec("update Examination_School set Examination_School_schoolCode='100001'"));
        settings.setusername("100001");
        settings.setpasswd("demo301");
        settings.setserverip(central.url(QString()));
        QVERIFY(settings.Writeclientxml(appdir + "client.xml"));
        // The assessment component beside the program encrypts the sign-on.
        QVERIFY(QFile::copy(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).path() + "/libProjectzvass.so",
                            appdir + "libProjectzvass.so"));
        if (timeFileHours)
            QVERIFY(writeText(appdir + "time.txt", now.addSecs(timeFileHours * 3600).toString(format).toUtf8()));

        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM), {{"ZV_STUDENT_STEP_MS", "1000"}}));

        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString other = ZvDemoRoom::candidates().at(1).code;
        const QString who = "usercode=" + candidate.code + "&userpasswd=" + candidate.password;
        const QString base = QString("http://127.0.0.1:%1").arg(env->httpPort);
        QTRY_COMPARE_WITH_TIMEOUT(zvHttpCall(base + "/loginuser.ashx?" + who, QString(), false, 10000),
                                  QByteArray("+OK/student/studentindex.html"), 30000);
        QCOMPARE(zvHttpCall(central.url("zvtest/time/requests"), QString(), false, 10000), QByteArray("+OK1"));
        if (timeFileHours)
            QVERIFY(readText(appdir + "log.txt").contains("time.txt替换考务中心时间"));
        QCOMPARE(zvHttpCall(base + "/student/createpaper.ashx?" + who, QString(), false, 10000), QByteArray("+OK"));
        const QByteArray left = zvHttpCall(base + "/student/Getstudenttime.ashx?" + who, QString(), false, 10000);
        const QString started = query("select Examination_Student_startTime from Examination_Student where "
                                      "Examination_Student_code='" + candidate.code + "'");
        if (clockHours < 0) {
            QVERIFY2(left.startsWith("ERR") && QString::fromUtf8(left).contains("未到开考时间"), left.constData());
            QCOMPARE(started, QString());
        } else {
            QVERIFY2(left.startsWith("+OK"), left.constData());
            // The clock as set, give or take the minutes the test took.
            const QDateTime clock = QDateTime::fromString(started, "yyyy-MM-dd hh:mm:ss");
            QVERIFY2(qAbs(now.addSecs(clockHours * 3600).secsTo(clock)) < 300, qPrintable(started));
            // The logged-in candidate's time counts; the other's does not.
            QTRY_VERIFY_WITH_TIMEOUT(remains(candidate.code).toInt() >= 2, 30000);
            QCOMPARE(remains(other), QString("0"));
        }

        QVERIFY(ZvTest::stopProxy(server));
        QCOMPARE(server.exitCode(), 0);
    }
};

ZV_TEST(tst_ServerClock)
#include "tst_serverclock.moc"
