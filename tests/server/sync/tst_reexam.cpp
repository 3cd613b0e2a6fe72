// The re-exam worker against the central stand-in: approved marked
// candidates move to the batch "重考" with their exam state reset, lose
// their answer databases, are published afresh, and only then is the list
// acknowledged; a failing write changes nothing and acknowledges nothing.
#include "tzvexamroomstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvsynctest.h"
#include "zvtestfiles.h"
#include "zvsyncworkers.h"
#include "zvwebroom.h"

namespace {

const char kSchool[] = "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10";
const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
const char kRetake[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09";
const char kFirst[] = "A1000001-3333-4C44-8D55-2E66F77A8B01";
const char kSecond[] = "A1000002-3333-4C44-8D55-2E66F77A8B02";
const char kThird[] = "A1000003-3333-4C44-8D55-2E66F77A8B03";

const char kState[] = "appcode/DownSchoolDate/GetReexamineState";
const char kBack[] = "appcode/DownSchoolDate/GetReexamineStateBack";

} // namespace

class TstReexam : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    std::unique_ptr<ZvModelFixture> fixture;
    ZvRecordingHost host;

    QString student(const char *guid)
    {
        return fixture->query(QStringLiteral("select Examination_Student_dbstate,Examination_Student_reExam,"
                                             "Examination_Student_examBatchGuid,Examination_Student_score from "
                                             "Examination_Student where Examination_Student_guid='")
                              + QLatin1String(guid) + QLatin1Char('\''));
    }

    // The answer database or its journal (which goes with the file).
    bool answerDb(const char *guid)
    {
        const QString file = appdir + "zvproxydata/db/" + QLatin1String(guid) + ".db";
        return QFile::exists(file) || QFile::exists(file + "-journal");
    }

    QJsonObject reexamReceived()
    {
        return QJsonDocument::fromJson(
                   zvHttpCall(central.url(QStringLiteral("zvtest/reexam/received")), QString(), false, 10000))
            .object();
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        QVERIFY(ZvSyncTest::resetCentral(central));
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("central_room.sql"))));
        // All three handed in; the first two marked for a re-exam.
        QVERIFY(fixture->exec(QStringLiteral(
            "update Examination_ExamBatch set Examination_ExamBatch_activate=1 where Examination_ExamBatch_number=1;"
            "update Examination_Student set Examination_Student_dbstate=4,Examination_Student_score=80;"
            "update Examination_Student set Examination_Student_reExam=1 where Examination_Student_code in "
            "('20260001','20260002')")));
        for (const char *guid : {kFirst, kSecond, kThird}) {
            QVERIFY(fixture->makeDb("zvproxydata/db/" + QLatin1String(guid) + ".db"));
            QVERIFY(ZvTest::writeFile(appdir + "zvproxydata/db/" + QLatin1String(guid) + ".db-journal", QByteArray()));
        }
        ZvServerHost::install(&host);
        ZvRoomAccount account;
        account.username = QStringLiteral("100001");
        account.serverip = central.url(QString());
        tzvsyndata::setroomaccount(account);
        ZvWebRoom::publish(ZvWebRoom());
        tzvsyndata summary;
        QVERIFY(summary.initdata());
        QCOMPARE(ZvWebRoom::room()->roomstudentmap.size(), 3);
    }

    void cleanup()
    {
        ZvServerHost::install(nullptr);
        tzvsyndata::setroomaccount(ZvRoomAccount());
        ZvWebRoom::publish(ZvWebRoom());
        fixture.reset();
    }

    void testApprovedCandidatesMoveToTheRetakeBatch()
    {
        // The second asked too but is not approved yet; the third was never marked.
        QVERIFY(ZvSyncTest::centralPost(central, QStringLiteral("zvtest/reexam/approve"),
                                        {{QStringLiteral("stucodes"), QStringLiteral("20260001,20260003")}})
                    .startsWith("+OK"));
        const ZvRoomStudent before = ZvWebRoom::room()->roomstudentmap.value(QStringLiteral("20260001"));
        QCOMPARE(before->Getstate(), 4);

        tzvreExam worker;
        worker.synreExam();

        QCOMPARE(ZvSyncTest::requestPaths(central), QStringList({kState, kBack}));
        const QJsonArray asked = ZvSyncTest::requests(central);
        QCOMPARE(asked.at(0).toObject().value("body").toString(),
                 QStringLiteral("sid=%1&mid=%2").arg(kSchool, kRoom));
        QCOMPARE(asked.at(1).toObject().value("body").toString(), QStringLiteral("stucodes=20260001,20260003"));
        QCOMPARE(reexamReceived().value("approved").toArray().size(), 0);

        QCOMPARE(student(kFirst), QStringLiteral("0,0,%1,0").arg(kRetake));
        QCOMPARE(student(kSecond), QStringLiteral("4,1,B7E1C2D3-2222-4B33-9C44-1D55E66F7A02,80"));
        QCOMPARE(student(kThird), QStringLiteral("4,0,B7E1C2D3-2222-4B33-9C44-1D55E66F7A02,80"));
        QVERIFY(!answerDb(kFirst));
        QVERIFY(answerDb(kSecond));
        QVERIFY(answerDb(kThird));
        QCOMPARE(fixture->query(QStringLiteral("select Examination_ExamBatch_stucount from Examination_ExamBatch "
                                               "where Examination_ExamBatch_name='重考'")),
                 QStringLiteral("1"));
        QCOMPARE(tzvsyndata::stunotstarted(), 1);

        // Published afresh, and the entry a request may still hold is reset.
        const ZvRoomStudent after = ZvWebRoom::room()->roomstudentmap.value(QStringLiteral("20260001"));
        QVERIFY(after && after != before);
        QCOMPARE(after->Getstate(), 0);
        QCOMPARE(before->Getstate(), 0);
        QCOMPARE(ZvWebRoom::room()->stupasswdmap.value(QStringLiteral("20260001")), QStringLiteral("123456"));
        QCOMPARE(ZvWebRoom::room()->roomstudentmap.value(QStringLiteral("20260003"))->Getstate(), 4);

        // Nothing approved any more: the next pass asks and changes nothing.
        QVERIFY(ZvSyncTest::resetCentral(central));
        worker.synreExam();
        QCOMPARE(ZvSyncTest::requestPaths(central), QStringList{kState});
    }

    void testFailedWriteChangesNothingAndIsNotAcknowledged()
    {
        QVERIFY(ZvSyncTest::centralPost(central, QStringLiteral("zvtest/reexam/approve"),
                                        {{QStringLiteral("stucodes"), QStringLiteral("20260001")}})
                    .startsWith("+OK"));
        QVERIFY(fixture->exec(QStringLiteral("create trigger zvfail before update on Examination_ExamBatch "
                                             "begin select raise(abort,'refused'); end")));
        tzvreExam worker;
        worker.synreExam();
        QCOMPARE(ZvSyncTest::requestPaths(central), QStringList{kState});
        QCOMPARE(student(kFirst), QStringLiteral("4,1,B7E1C2D3-2222-4B33-9C44-1D55E66F7A02,80"));
        QVERIFY(answerDb(kFirst));
        QCOMPARE(ZvWebRoom::room()->roomstudentmap.value(QStringLiteral("20260001"))->Getstate(), 4);
        QCOMPARE(reexamReceived().value("approved").toArray().size(), 1);

        // The next pass, with the write possible again, moves and acknowledges.
        QVERIFY(fixture->exec(QStringLiteral("drop trigger zvfail")));
        worker.synreExam();
        QCOMPARE(student(kFirst), QStringLiteral("0,0,%1,0").arg(kRetake));
        QCOMPARE(reexamReceived().value("acked").toArray().size(), 1);
    }

    void testPassesThatAskNothing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("noroom");
        QTest::newRow("no retake batch") << "delete from Examination_ExamBatch where Examination_ExamBatch_name='重考'"
                                         << false;
        QTest::newRow("nobody marked") << "update Examination_Student set Examination_Student_reExam=0" << false;
        QTest::newRow("room not set up") << "" << true;
    }

    void testPassesThatAskNothing()
    {
        QFETCH(QString, setup);
        QFETCH(bool, noroom);
        if (!setup.isEmpty())
            QVERIFY(fixture->exec(setup));
        if (noroom)
            tzvsyndata::publishroomguid(QString());
        tzvreExam worker;
        worker.synreExam();
        QVERIFY(ZvSyncTest::requests(central).isEmpty());
    }

    void testRefusedOrEmptyAnswersChangeNothing_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("refused") << "-ERR学校不存在";
        QTest::newRow("nothing approved") << "+OK";
        QTest::newRow("no reply") << "";
    }

    void testRefusedOrEmptyAnswersChangeNothing()
    {
        QFETCH(QString, reply);
        QVERIFY(ZvSyncTest::inject(central, kState, reply));
        tzvreExam worker;
        worker.synreExam();
        QCOMPARE(ZvSyncTest::requestPaths(central), QStringList{kState});
        QCOMPARE(student(kFirst), QStringLiteral("4,1,B7E1C2D3-2222-4B33-9C44-1D55E66F7A02,80"));
    }

    void testCodesReachSqlBound()
    {
        QVERIFY(ZvSyncTest::inject(central, kState,
                                   QStringLiteral("+OK20260001') or 1=1 or ('x,20260002")));
        tzvreExam worker;
        worker.synreExam();
        QCOMPARE(student(kFirst), QStringLiteral("4,1,B7E1C2D3-2222-4B33-9C44-1D55E66F7A02,80"));
        QCOMPARE(student(kSecond), QStringLiteral("0,0,%1,0").arg(kRetake));
    }

    void testWorkerThreadRunsItsPasses()
    {
        QVERIFY(ZvSyncTest::centralPost(central, QStringLiteral("zvtest/reexam/approve"),
                                        {{QStringLiteral("stucodes"), QStringLiteral("20260002")}})
                    .startsWith("+OK"));
        tzvreExam worker;
        worker.cyclems = 100;
        worker.start();
        QTRY_COMPARE_WITH_TIMEOUT(reexamReceived().value("acked").toArray().size(), 1, 30000);
        worker.stopandwait();
        QCOMPARE(student(kSecond), QStringLiteral("0,0,%1,0").arg(kRetake));
    }
};

ZV_TEST(TstReexam)
#include "tst_reexam.moc"
