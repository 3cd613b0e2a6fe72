// The room synchronisation against the central stand-in: the steps A to G
// in order, a failure injected at each step and the call after it, which
// starts at the failed step without asking again what already went
// through; the activation checks, the monitor reports, the local batch
// activation by the server clock and the clearing of the exam tables.
#include "tzvexambatch.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvsynctest.h"
#include "zvwebroom.h"

#include <thread>

namespace {

const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
const char kBatch1[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02";

const char kActivate[] = "appcode/ExportExamBatch/Activate";
const char kStart[] = "appcode/Monitor/BatchStart";
const char kTimes[] = "appcode/ExportExamBatch";
const char kPaper[] = "appcode/ExportAssessment";
const char kSuccess[] = "appcode/Monitor/Success";

QStringList allSteps()
{
    return {kActivate, kStart, kTimes, kPaper, kSuccess};
}

} // namespace

class TstRoomSync : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    std::unique_ptr<ZvModelFixture> fixture;
    std::unique_ptr<tzvsyndata> syndata;
    ZvRecordingHost host;

    QString activeBatches()
    {
        return fixture->query(QStringLiteral("select Examination_ExamBatch_name,Examination_ExamBatch_dbstate from "
                                             "Examination_ExamBatch where Examination_ExamBatch_activate=1"));
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        QVERIFY(ZvSyncTest::resetCentral(central));
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("central_room.sql"))));
        ZvServerHost::install(&host);
        ZvRoomAccount account;
        account.username = QStringLiteral("100001");
        tzvsyndata::setroomaccount(account);
        ZvWebRoom::publish(ZvWebRoom());
        batchrunning = 0;
        syndata.reset(new tzvsyndata);
        syndata->setserverurl(central.url(QString()));
    }

    void cleanup()
    {
        syndata.reset();
        ZvServerHost::install(nullptr);
        tzvsyndata::setroomaccount(ZvRoomAccount());
        ZvWebRoom::publish(ZvWebRoom());
        batchrunning = 0;
        fixture.reset();
    }

    void testRoomSynchronisationRunsEveryStep()
    {
        QString answer;
        QVERIFY(QMetaObject::invokeMethod(syndata.get(), "synroomData", Q_RETURN_ARG(QString, answer),
                                          Q_ARG(QString, QStringLiteral("ROOM-301"))));
        QCOMPARE(answer, QStringLiteral("+OK"));
        QCOMPARE(syndata->fprocessnum, 0);
        QCOMPARE(ZvSyncTest::requestPaths(central), allSteps());
        const QJsonArray asked = ZvSyncTest::requests(central);
        const QString room = QString::fromLatin1(kRoom);
        const QString batch = QString::fromLatin1(kBatch1);
        QCOMPARE(asked.at(0).toObject().value("query").toString(), QStringLiteral("sign=ROOM-301"));
        QCOMPARE(asked.at(1).toObject().value("body").toString(),
                 "roomGuid=" + room + "&batchGuid=" + batch + "&type=1");
        QCOMPARE(asked.at(2).toObject().value("body").toString(), "guid=" + batch);
        QCOMPARE(asked.at(3).toObject().value("body").toString(), "roomGuid=" + room + "&batchGuid=" + batch);
        QCOMPARE(asked.at(4).toObject().value("body").toString(), "roomGuid=" + room + "&type=1&batchGuid=" + batch);

        // The batch is the room's only active one, its paper the active paper,
        // and the room summary has published it with its candidates.
        QCOMPARE(activeBatches(), QStringLiteral("第一场,3"));
        QCOMPARE(fixture->query(QStringLiteral("select Zizezizidi_Assessment_guid from Zizezizidi_Assessment where "
                                               "Zizezizidi_Assessment_dbstate=1")),
                 QStringLiteral("F0A1B2C3-5555-4E66-8F77-4A88B99C0D01"));
        const QSharedPointer<const ZvWebRoom> published = ZvWebRoom::room();
        QCOMPARE(published->roomguid, room);
        QCOMPARE(published->roomstudentmap.size(), 3);
        QCOMPARE(published->batchstart, QStringLiteral("2026-03-01 09:00:00"));
        QCOMPARE(batchrunning.load(), 1);
        QCOMPARE(syndata->exambatch().guid, batch);

        // A second run: the central service's batch is synchronised already.
        QVERIFY(ZvSyncTest::resetCentral(central));
        QCOMPARE(syndata->synroomData(QStringLiteral("ROOM-301")), QStringLiteral("已经同步"));
        QCOMPARE(ZvSyncTest::requestPaths(central), QStringList{kActivate});
        QCOMPARE(syndata->fprocessnum, 0);
    }

    void testResumesAtTheFailedStep_data()
    {
        QTest::addColumn<QString>("failing");  // the path that fails once; "local": the activation
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("answer");   // of the failing call
        QTest::addColumn<int>("counter");      // after it
        QTest::addColumn<int>("askedFirst");   // requests of the failing call
        QTest::newRow("A refused") << kActivate << "-ERR场次未开放" << "场次未开放" << 0 << 1;
        QTest::newRow("A error page") << kActivate << "<h1>500 /appcode</h1>" << "网络异常出错" << 0 << 1;
        QTest::newRow("A no reply") << kActivate << "" << "" << 0 << 1;
        QTest::newRow("B refused") << kStart << "+OK but busy" << "+OK but busy" << 2 << 2;
        QTest::newRow("C batch unknown") << kTimes << "-ERR场次不存在" << "网络异常场次下载失败" << 3 << 3;
        QTest::newRow("D no paper") << kPaper << "+OK<list/>" << "ERR写入数据库操作失败" << 4 << 4;
        QTest::newRow("G write fails") << "local" << "" << "更新数据库状态失败" << 7 << 4;
    }

    void testResumesAtTheFailedStep()
    {
        QFETCH(QString, failing);
        QFETCH(QString, reply);
        QFETCH(QString, answer);
        QFETCH(int, counter);
        QFETCH(int, askedFirst);
        if (failing == QLatin1String("local"))
            QVERIFY(fixture->exec(QStringLiteral("create trigger zvfail before update on Examination_ExamBatch "
                                                 "begin select raise(abort,'refused'); end")));
        else
            QVERIFY(ZvSyncTest::inject(central, failing, reply));
        QCOMPARE(syndata->synroomData(QStringLiteral("ROOM-301")), answer);
        QCOMPARE(syndata->fprocessnum, counter);
        QCOMPARE(ZvSyncTest::requestPaths(central), allSteps().mid(0, askedFirst));
        QCOMPARE(activeBatches(), QString());

        QVERIFY(fixture->exec(QStringLiteral("drop trigger if exists zvfail")));
        QVERIFY(ZvSyncTest::resetCentral(central));
        QCOMPARE(syndata->synroomData(QStringLiteral("ROOM-301")), QStringLiteral("+OK"));
        QCOMPARE(syndata->fprocessnum, 0);
        // The failed step and those after it, nothing before.
        const int from = failing == QLatin1String("local") ? 4 : askedFirst - 1;
        QCOMPARE(ZvSyncTest::requestPaths(central), allSteps().mid(from));
        QCOMPARE(activeBatches(), QStringLiteral("第一场,3"));
    }

    void testTwoCallersTakeTurns()
    {
        // Two threads start the synchronisation of one object at once: one
        // run goes through, the other finds the batch synchronised.
        QStringList answers;
        QMutex lock;
        auto run = [&] {
            const QString answer = syndata->synroomData(QStringLiteral("ROOM-301"));
            QMutexLocker locker(&lock);
            answers << answer;
        };
        std::thread first(run);
        std::thread second(run);
        first.join();
        second.join();
        answers.sort();
        QCOMPARE(answers, QStringList({QStringLiteral("+OK"), QStringLiteral("已经同步")}));
        QCOMPARE(ZvSyncTest::requestPaths(central).count(QString::fromLatin1(kStart)), 1);
        QCOMPARE(activeBatches(), QStringLiteral("第一场,3"));
    }

    void testStartReportIsTrimmed()
    {
        QVERIFY(ZvSyncTest::inject(central, kStart, QStringLiteral("+OK \r\n")));
        QCOMPARE(syndata->synroomData(QStringLiteral("ROOM-301")), QStringLiteral("+OK"));
    }

    void testActivationChecks_data()
    {
        QTest::addColumn<QString>("setup");  // statements before the call
        QTest::addColumn<bool>("current");   // a current batch is held
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("requests");
        const QString markers = QStringLiteral("insert into RuRA_Message_Message(RuRA_Message_Message_guid,"
                                               "RuRA_Message_Message_to) values ('s','Examination_Student')");
        QTest::newRow("markers wait") << markers << true << true << "基础数据未处理完成,请稍后重试。" << 0;
        QTest::newRow("markers without a current batch") << markers << false << true << "+OK" << 1;
        QTest::newRow("local check only") << "" << true << false << "+OK" << 0;
        QTest::newRow("no students") << "delete from Examination_Student" << false << true << "没有学生" << 1;
        QTest::newRow("students of a lower-case batch guid")
            << "update Examination_Student set Examination_Student_examBatchGuid=lower(Examination_Student_examBatchGuid)"
            << false << true << "+OK" << 1;
        QTest::newRow("already synchronised")
            << "update Examination_ExamBatch set Examination_ExamBatch_dbstate=3" << false << true << "已经同步" << 1;
    }

    void testActivationChecks()
    {
        QFETCH(QString, setup);
        QFETCH(bool, current);
        QFETCH(bool, remote);
        QFETCH(QString, answer);
        QFETCH(int, requests);
        if (current) {
            QCOMPARE(syndata->ExamBatchActive(QStringLiteral("ROOM-301"), true), QStringLiteral("+OK"));
            QCOMPARE(syndata->exambatch().guid, QString::fromLatin1(kBatch1));
            QVERIFY(ZvSyncTest::resetCentral(central));
        }
        if (!setup.isEmpty())
            QVERIFY(fixture->exec(setup));
        QCOMPARE(syndata->ExamBatchActive(QStringLiteral("ROOM-301"), remote), answer);
        QCOMPARE(ZvSyncTest::requestPaths(central).size(), requests);
    }

    void testMonitorReports_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // %1 room, %2 batch
        QTest::addColumn<QString>("firstReply");
        QTest::addColumn<int>("requests");
        QTest::newRow("success, room form") << "SendSuccessMonitorRoom" << "0" << kSuccess << "roomGuid=%1&type=0"
                                            << "" << 1;
        QTest::newRow("success, batch form, sent again") << "SendSuccessMonitorRoom" << "1" << kSuccess
                                                         << "roomGuid=%1&type=1&batchGuid=%2" << "-ERR忙" << 2;
        QTest::newRow("failure, other type text") << "SendfailMonitorRoom" << "x" << "appcode/Monitor/Fail"
                                                  << "roomGuid=%1&type=1&batchGuid=%2" << "" << 1;
        QTest::newRow("room start, not sent again") << "StartMonitorRoom" << "G1" << "appcode/Monitor/RoomStart"
                                                    << "guid=G1" << "-ERR忙" << 1;
        QTest::newRow("batch start") << "startsynmonitor" << "" << kStart << "roomGuid=%1&batchGuid=%2&type=1" << ""
                                     << 1;
    }

    void testMonitorReports()
    {
        QFETCH(QString, slot);
        QFETCH(QString, argument);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, firstReply);
        QFETCH(int, requests);
        tzvsyndata::publishroomguid(QString::fromLatin1(kRoom));
        QCOMPARE(syndata->ExamBatchActive(QStringLiteral("ROOM-301"), true), QStringLiteral("+OK"));
        QVERIFY(ZvSyncTest::resetCentral(central));
        if (!firstReply.isEmpty())
            QVERIFY(ZvSyncTest::inject(central, path, firstReply));
        QString answer;
        const bool called = argument.isEmpty()
                                ? QMetaObject::invokeMethod(syndata.get(), qPrintable(slot), Q_RETURN_ARG(QString, answer))
                                : QMetaObject::invokeMethod(syndata.get(), qPrintable(slot), Q_RETURN_ARG(QString, answer),
                                                            Q_ARG(QString, argument));
        QVERIFY(called);
        const QJsonArray asked = ZvSyncTest::requests(central);
        QCOMPARE(asked.size(), requests);
        for (const QJsonValue &request : asked) {
            QCOMPARE(request.toObject().value("path").toString(), path);
            QCOMPARE(request.toObject().value("body").toString(),
                     QString(body).replace("%1", kRoom).replace("%2", kBatch1));
        }
        QCOMPARE(answer, requests == 1 && !firstReply.isEmpty() ? firstReply : QStringLiteral("+OK"));
    }

    void testLocalActivationByServerTime_data()
    {
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("active");
        const QString markers = QStringLiteral("insert into RuRA_Message_Message(RuRA_Message_Message_guid,"
                                               "RuRA_Message_Message_to) values ('s','Zizezizidi_RUDMaterial')");
        QTest::newRow("ten minutes before the start") << "2026-03-01 08:55:00" << "" << "+OK" << "第一场,3";
        QTest::newRow("window over in ten minutes") << "2026-03-01 10:25:00" << ""
                                                    << "ERR考生在考期间无法激活场次，上下场次间隔时间可以激活场次。"
                                                    << "";
        QTest::newRow("end equals the time") << "2026-03-01 10:20:00" << ""
                                             << "ERR考生在考期间无法激活场次，上下场次间隔时间可以激活场次。"
                                             << "";
        QTest::newRow("overlapping: lower number wins")
            << "2026-03-01 09:30:00"
            << "update Examination_ExamBatch set Examination_ExamBatch_endTime='2026-03-01 18:00:00',"
               "Examination_ExamBatch_startTime='2026-03-01 08:00:00'"
            << "+OK" << "第一场,3";
        QTest::newRow("already active") << "2026-03-01 09:00:00"
                                        << "update Examination_ExamBatch set Examination_ExamBatch_activate=1 where "
                                           "Examination_ExamBatch_number=1"
                                        << "+OK" << "第一场,0";
        QTest::newRow("guid stored in lower case")
            << "2026-03-01 09:00:00"
            << "update Examination_ExamBatch set Examination_ExamBatch_guid=lower(Examination_ExamBatch_guid)"
            << "+OK" << "第一场,3";
        QTest::newRow("markers without a current batch") << "2026-03-01 09:00:00" << markers << "+OK" << "第一场,3";
    }

    void testLocalActivationByServerTime()
    {
        QFETCH(QString, clock);
        QFETCH(QString, setup);
        QFETCH(QString, answer);
        QFETCH(QString, active);
        if (!setup.isEmpty())
            QVERIFY(fixture->exec(setup));
        ZvWebRoom::setServerTime(QDateTime::fromString(clock, QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        QString result;
        QVERIFY(QMetaObject::invokeMethod(syndata.get(), "ActiveNextExamBatchdata", Q_RETURN_ARG(QString, result)));
        QCOMPARE(result, answer);
        QCOMPARE(activeBatches(), active);
        QVERIFY(ZvSyncTest::requests(central).isEmpty());
        if (active.endsWith(QLatin1String(",3")))
            QCOMPARE(syndata->exambatch().guid, QString::fromLatin1(kBatch1));
    }

    void testLocalActivationWaitsForPendingDownloads()
    {
        // A current batch and markers still waiting: nothing changes.
        QCOMPARE(syndata->synroomData(QStringLiteral("ROOM-301")), QStringLiteral("+OK"));
        QVERIFY(fixture->exec(QStringLiteral(
            "update Examination_ExamBatch set Examination_ExamBatch_activate=0;"
            "insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_to) values "
            "('s','Examination_Student')")));
        ZvWebRoom::setServerTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        QCOMPARE(syndata->ActiveNextExamBatchdata(), QStringLiteral("ERR基础数据未处理完成,请稍后重试。"));
        QCOMPARE(activeBatches(), QString());
    }

    void testClearingEmptiesEveryExamTableOrNone()
    {
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid) values ('p');"
            "insert into CMS_Image(CMS_Image_guid) values ('i');"
            "insert into Examination_Softcfg(Examination_Softcfg_guid) values ('s');"
            "insert into Examination_RoomRecord(Examination_RoomRecord_guid) values ('kept')")));
        QVERIFY(fixture->exec(QStringLiteral("create trigger zvfail before delete on Examination_Student "
                                             "begin select raise(abort,'refused'); end")));
        QString answer;
        QVERIFY(QMetaObject::invokeMethod(syndata.get(), "cleardatabase", Q_RETURN_ARG(QString, answer)));
        QCOMPARE(answer, QStringLiteral("删除数据失败"));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Zizezizidi_Assessment")), QStringLiteral("1"));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_ExamBatch")), QStringLiteral("3"));

        QVERIFY(fixture->exec(QStringLiteral("drop trigger zvfail")));
        QCOMPARE(syndata->cleardatabase(), QStringLiteral("OK+"));
        for (const char *table : {"Zizezizidi_Assessment", "CMS_Image", "Examination_Softcfg", "Examination_ExamBatch",
                                  "Examination_MachineRoom", "Examination_School", "Examination_Student",
                                  "Examination_examrtactics"})
            QCOMPARE(fixture->query(QStringLiteral("select count(1) from ") + QLatin1String(table)),
                     QStringLiteral("0"));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_RoomRecord")), QStringLiteral("1"));
        QCOMPARE(syndata->cleardatabase(), QStringLiteral("OK+"));
    }
};

ZV_TEST(TstRoomSync)
#include "tst_roomsync.moc"
