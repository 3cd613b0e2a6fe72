// The summing thread: its queue, the summing of one candidate (total,
// inceptASIRes 3 and the "uploadscore" outbox row together or not at all),
// and the running thread, which sums queued candidates, finds evaluated
// ones in proxy.db by itself, keeps its day log and stops when asked.
#include "tzvcommitstudentxml.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "zvdirdata.h"
#include "zvpaperfixture.h"
#include "zvscoringworkers.h"
#include "zvtest.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Candidates' guids in lower case, as the central service may write them.
const QString kG1 = QStringLiteral("a1b2c3d4-0001-4a00-8b00-00000000c0d1");
const QString kG2 = QStringLiteral("a1b2c3d4-0002-4a00-8b00-00000000c0d2");

bool loadStore()
{
    const bool saved = isbackserver;
    isbackserver = true;
    tzvsyndata syndata;
    const bool loaded = syndata.LoadQuestionToMap();
    isbackserver = saved;
    return loaded;
}

// One typing question of 10 marks in proxy.db; candidate guid's answer
// database with the exam client's packed answer and the typed share in
// percent the evaluation wrote; the candidate evaluated (inceptASIRes 2).
bool candidate(const QString &guid, const QString &percent)
{
    QTemporaryDir folder;
    QFile file(folder.path() + QStringLiteral("/answer.da"));
    if (!file.open(QIODevice::WriteOnly) || file.write("typed") != 5)
        return false;
    file.close();
    QByteArray packed;
    if (!ZvDirData::packFolder(folder.path(), &packed))
        return false;
    const QString answers = QStringLiteral("zvproxydata/db/") + guid.toUpper() + QStringLiteral(".db");
    const QString question = QStringLiteral(
        "insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,"
        "Zizezizidi_AssessmentItem_score,FK_Zizezizidi_Assessment_AssessmentItem_Guid) values ('T',25,10,'P1');");
    return ZvPaperFixture::exec(QStringLiteral("delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid='T';")
                                + question
                                + QStringLiteral("insert into Examination_Student(Examination_Student_guid,"
                                                 "Examination_Student_code,Examination_Student_inceptASIRes) values ('%1','%1',2)")
                                      .arg(guid))
           && ZvPaperFixture::makeDb(answers)
           && ZvPaperFixture::exec(question
                                       + QStringLiteral("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,"
                                                        "Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) "
                                                        "values ('R','%1','T');"
                                                        "insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,"
                                                        "Zizezizidi_RUDMaterial_content,"
                                                        "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values ('M','%2','T')")
                                             .arg(percent, QString::fromLatin1(packed)),
                                   answers);
}

QString studentRow(const QString &guid)
{
    return ZvPaperFixture::query(QStringLiteral("select Examination_Student_inceptASIRes,Examination_Student_score from "
                                                "Examination_Student where Examination_Student_guid='%1'")
                                     .arg(guid));
}

QString outboxRow(const QString &guid)
{
    return ZvPaperFixture::query(QStringLiteral("select RuRA_Message_Message_name,RuRA_Message_Message_from,"
                                                "RuRA_Message_Message_to,RuRA_Message_Message_dbstate from "
                                                "RuRA_Message_Message where RuRA_Message_Message_guid='%1'")
                                     .arg(guid));
}

} // namespace

class TestSumScore : public QObject
{
    Q_OBJECT

private slots:
    void testQueue()
    {
        tzvSumScoreThread thread;
        QCOMPARE(thread.takescoreguid(), QString());
        thread.addscoreguid(QStringLiteral("G1"));
        thread.addscoreguid(QStringLiteral("G2"));
        thread.addscoreguid(QStringLiteral("G1")); // queued already
        QCOMPARE(thread.takescoreguid(), QStringLiteral("G1"));
        QCOMPARE(thread.takescoreguid(), QStringLiteral("G2"));
        QCOMPARE(thread.takescoreguid(), QString());
    }

    void testSumOne_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("score"); // as stored
        QTest::newRow("a share") << "75" << "7.5";
        QTest::newRow("full marks") << "100" << "10";
        QTest::newRow("nothing") << "0" << "0";
    }

    void testSumOne()
    {
        QFETCH(QString, percent);
        QFETCH(QString, score);
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(candidate(kG1, percent));
        QVERIFY(loadStore());
        tzvSumScoreThread thread;
        tzvCommitStudentXml scorer;
        tzvStudent record;
        QVERIFY(thread.SumStudentScore(&scorer, &record, kG1));
        QCOMPARE(studentRow(kG1), QStringLiteral("3,") + score);
        QCOMPARE(outboxRow(kG1), QStringLiteral("Examination_Student,proxy,uploadscore,0"));
    }

    // The total and the outbox row go together: a refused row leaves the
    // candidate evaluated and unsummed, for a later try.
    void testFailedOutboxChangesNothing()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(candidate(kG1, QStringLiteral("75")));
        QVERIFY(loadStore());
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("create trigger refuse before insert on RuRA_Message_Message "
                                                    "begin select raise(abort,'refused'); end")));
        tzvSumScoreThread thread;
        tzvCommitStudentXml scorer;
        tzvStudent record;
        QVERIFY(!thread.SumStudentScore(&scorer, &record, kG1));
        QCOMPARE(thread.errortext, QStringLiteral("提交消息记录失败"));
        QCOMPARE(studentRow(kG1), QStringLiteral("2,0"));
        QCOMPARE(outboxRow(kG1), QString());
        // No answer database: nothing is written either.
        QVERIFY(!thread.SumStudentScore(&scorer, &record, QStringLiteral("a1b2c3d4-0000-4a00-8b00-000000000000")));
        QCOMPARE(thread.errortext, QStringLiteral("学生试题为空"));
    }

    // The running thread sums a queued candidate at once and finds another
    // evaluated one in proxy.db by itself; the day log has two entries per
    // candidate; a stop ends it at once.
    void testThreadSumsQueuedAndWaitingCandidates()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(candidate(kG1, QStringLiteral("75")));
        QVERIFY(candidate(kG2, QStringLiteral("50")));
        QVERIFY(loadStore());
        tzvSumScoreThread thread;
        thread.addscoreguid(kG1);
        thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(studentRow(kG1), QStringLiteral("3,7.5"), 10000);
        QCOMPARE(studentRow(kG2), QStringLiteral("2,0"));
        // More than 20 s after its last work it looks into proxy.db.
        QTRY_COMPARE_WITH_TIMEOUT(studentRow(kG2), QStringLiteral("3,5"), 60000);
        QElapsedTimer stopping;
        stopping.start();
        thread.stopandwait();
        QVERIFY(stopping.elapsed() < 10000);
        QFile log(thread.daylog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString entries = QString::fromUtf8(log.readAll());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{14}:开始测评%1---\\d{14}:测评结束%1------"
                                                   "\\d{14}:开始测评%2---\\d{14}:测评结束%2------$")
                                        .arg(kG1, kG2))
                     .match(entries)
                     .hasMatch(),
                 qPrintable(entries));
    }
};

ZV_TEST(TestSumScore)
#include "tst_sumscore.moc"
