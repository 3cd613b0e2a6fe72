#include "tzvmessage.h"
#include "tzvroomrecord.h"
#include "zvmodelfixture.h"

namespace {

// The queue's rows as "guid,name,from,to,dbstate", in guid order.
const char kQueue[] = "select RuRA_Message_Message_guid,RuRA_Message_Message_name,RuRA_Message_Message_from,"
                      "RuRA_Message_Message_to,RuRA_Message_Message_dbstate from RuRA_Message_Message "
                      "order by RuRA_Message_Message_guid,RuRA_Message_Message_to";

bool queue(const QString &guid, const QString &name, const QString &from, const QString &to)
{
    tzvMessage message;
    message.setguid(guid);
    message.SETNAME(name);
    message.SETfrom(from);
    message.SETTO(to);
    QString sql;
    return message.addsql(sql);
}

bool run(tzvMessage &runner, QString sql)
{
    QString where;
    return runner.updatesql(sql, where);
}

} // namespace

// The outbox of uploads and downloads, and the proctors' room records.
class TstTzvMessage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
    }

    // Rows built from the record land in the column the hand-written
    // statements read as RuRA_Message_Message_to.
    void uploadRowGoesThroughItsCycle()
    {
        QVERIFY(queue(QStringLiteral("S2"), QStringLiteral("Examination_Student"), QStringLiteral("proxy"),
                      QStringLiteral("uploadscore")));
        tzvMessage runner;
        QVERIFY(run(runner, QStringLiteral("insert into RuRA_Message_Message(RuRA_Message_Message_guid,"
                                           "RuRA_Message_Message_name,RuRA_Message_Message_from,"
                                           "RuRA_Message_Message_to,RuRA_Message_Message_dbstate) values('S1',"
                                           "'Examination_Student','proxy','uploadscore',0)")));
        QCOMPARE(fixture->query(QString::fromLatin1(kQueue)),
                 QStringLiteral("S1,Examination_Student,proxy,uploadscore,0|S2,Examination_Student,proxy,uploadscore,0"));
        QCOMPARE(runner.Getcount(QStringLiteral("select count(1) from RuRA_Message_Message where "
                                                "RuRA_Message_Message_to='uploadscore' and RuRA_Message_Message_dbstate=0")),
                 2.0f);

        QVERIFY(run(runner, QStringLiteral("update RuRA_Message_Message set RuRA_Message_Message_dbstate=1 where "
                                           "RuRA_Message_Message_guid='S2' and RuRA_Message_Message_to='uploadscore';")));
        QCOMPARE(fixture->query(QString::fromLatin1(kQueue)),
                 QStringLiteral("S1,Examination_Student,proxy,uploadscore,0|S2,Examination_Student,proxy,uploadscore,1"));
        QVERIFY(run(runner, QStringLiteral("delete from RuRA_Message_Message where RuRA_Message_Message_guid='S2'")));
        QCOMPARE(fixture->query(QString::fromLatin1(kQueue)),
                 QStringLiteral("S1,Examination_Student,proxy,uploadscore,0"));
    }

    void downloadRowsAreCountedAndReplaced()
    {
        for (const char *guid : {"A", "B"})
            QVERIFY(queue(QString::fromLatin1(guid), QStringLiteral("download"), QStringLiteral("network"),
                          QStringLiteral("Examination_Student")));
        QVERIFY(queue(QStringLiteral("M1"), QStringLiteral("download"), QStringLiteral("network"),
                      QStringLiteral("Zizezizidi_RUDMaterial")));
        QVERIFY(queue(QStringLiteral("S1"), QStringLiteral("Examination_Student"), QStringLiteral("proxy"),
                      QStringLiteral("uploadscore")));
        tzvMessage runner;
        const QString pending = QStringLiteral(
            "select count(1) from RuRA_Message_Message where RuRA_Message_Message_to='Examination_Student' "
            "or RuRA_Message_Message_to='Zizezizidi_RUDMaterial'");
        QCOMPARE(runner.Getcount(pending), 3.0f);
        // The next student-list download replaces only its own rows.
        QVERIFY(run(runner, QStringLiteral("delete from RuRA_Message_Message where "
                                           "RuRA_Message_Message_to='Examination_Student'")));
        QCOMPARE(runner.Getcount(pending), 1.0f);
        QCOMPARE(fixture->query(QString::fromLatin1(kQueue)),
                 QStringLiteral("M1,download,network,Zizezizidi_RUDMaterial,0|S1,Examination_Student,proxy,uploadscore,0"));
    }

    void clearingEmptiesTheQueue()
    {
        QVERIFY(queue(QStringLiteral("S1"), QStringLiteral("Examination_Student"), QStringLiteral("proxy"),
                      QStringLiteral("uploadscore")));
        QVERIFY(fixture->exec(QStringLiteral("update RuRA_Message_Message set RuRA_Message_Message_dbstate=1")));
        QVERIFY(queue(QStringLiteral("A"), QStringLiteral("download"), QStringLiteral("network"),
                      QStringLiteral("Examination_Student")));
        tzvMessage runner;
        QVERIFY(run(runner, QStringLiteral(" delete from RuRA_Message_Message;")));
        QCOMPARE(runner.Getcount(QStringLiteral("select count(1) from RuRA_Message_Message")), 0.0f);
    }

    void roomRecordsStoreAndList()
    {
        for (int i = 1; i <= 2; ++i) {
            tzvRoomRecord record;
            record.setguid(record.Createguid());
            record.SETproctorNames(QStringLiteral("张三,O'Neil"));
            record.SETcontent(QStringLiteral("第%1场 'ok'").arg(i));
            record.SETFK_Examination_ExamBatch_RoomRecord_Guid(QStringLiteral("B%1").arg(i));
            record.SETFK_Examination_MachineRoom_RoomRecord_Guid(QStringLiteral("ROOM"));
            record.SETFK_Examination_School_RoomRecord_Guid(QStringLiteral("SCHOOL"));
            QString sql;
            QVERIFY(record.addsql(sql));
        }
        tzvRoomRecord list;
        list.Getobjectlist(QStringLiteral("select * from Examination_RoomRecord where "
                                          "FK_Examination_MachineRoom_RoomRecord_Guid='ROOM' order by "
                                          "FK_Examination_ExamBatch_RoomRecord_Guid"));
        QCOMPARE(list.resultlist.size(), 2);
        for (int row = 1; row <= 2; ++row) {
            list.currentmap = list.resultlist.value(row);
            QVERIFY(list.maptoobj());
            QCOMPARE(list.GETproctorNames(), QStringLiteral("张三,O'Neil"));
            QCOMPARE(list.GETcontent(), QStringLiteral("第%1场 'ok'").arg(row));
            QCOMPARE(list.GETFK_Examination_ExamBatch_RoomRecord_Guid(), QStringLiteral("B%1").arg(row));
            QCOMPARE(list.GETresit(), 0);
            QVERIFY(list.GETstucontent().isEmpty());
            QVERIFY(list.GETexplain().isEmpty());
            QCOMPARE(list.GETguid().size(), 36);
        }
    }

private:
    QScopedPointer<ZvModelFixture> fixture;
};

ZV_TEST(TstTzvMessage)
#include "tst_tzvmessage.moc"
