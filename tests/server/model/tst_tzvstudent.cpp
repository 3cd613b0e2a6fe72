#include "tzvstudent.h"
#include "zvcentralprocess.h"
#include "zvmodelfixture.h"
#include "zvroomreader.h"

#include <QTcpServer>

namespace {

const char kDemoSchool[] = "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10";
const char kDemoRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";

} // namespace

// The student record, its reset statements, re-exam marking and extra time.
class TstTzvStudent : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->load(QStringLiteral("students.sql")));
    }

    void cleanup() { ZvRoomInfo::setReader(nullptr); }

    void newRecord()
    {
        tzvStudent student;
        QCOMPARE(student.tablename, QStringLiteral("Examination_Student"));
        QCOMPARE(student.GETelectiveid(), QStringLiteral("100"));
        QVERIFY(student.GETloginip().isEmpty() && student.GETstartTime().isEmpty() && student.GETsubmitTime().isEmpty()
                && student.GETasiresponseURL().isEmpty());
        QCOMPARE(student.GETsex() + student.GETexamType() + student.GETreExam() + student.GETinceptASIRes()
                     + student.GETaddTime() + student.GETremainstime() + student.GETdbstate(),
                 0);
        QCOMPARE(student.GETscore(), 0.0f);
        // The resit key has accessors but no column.
        student.SETFK_Examination_ResitRecord_Student_Guid(QStringLiteral("R"));
        QCOMPARE(student.GETFK_Examination_ResitRecord_Student_Guid(), QStringLiteral("R"));
        QVERIFY(!student.addsqlgroup().contains(QStringLiteral("ResitRecord")));
        QVERIFY(student.addsqlgroup().endsWith(QStringLiteral(",'','100')")));
    }

    void timesWithTReadWithABlank()
    {
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_startTime="
                                             "'2026-12-13T08:00:00',Examination_Student_submitTime='2026-12-13T09:00:00' "
                                             "where Examination_Student_code='20260001'")));
        tzvStudent student;
        student.Getobj(QStringLiteral("select * from Examination_Student where Examination_Student_code='20260001'"));
        QVERIFY(student.maptoobj());
        QCOMPARE(student.GETstartTime(), QStringLiteral("2026-12-13 08:00:00"));
        QCOMPARE(student.startTime, QStringLiteral("2026-12-13 08:00:00"));
        QCOMPARE(student.property("submitTime").toString(), QStringLiteral("2026-12-13 09:00:00"));
        QCOMPARE(student.GETname(), QStringLiteral("王小明"));
    }

    void resetStatements()
    {
        tzvStudent student;
        const QString head = QStringLiteral(
            "update Examination_Student set Examination_Student_dbstate=0,Examination_Student_identity='',"
            " Examination_Student_examType=0,Examination_Student_reExam=0,"
            " Examination_Student_inceptASIRes=0,Examination_Student_startTime='',Examination_Student_submitTime='',"
            " Examination_Student_addTime=0,Examination_Student_switcher=0,Examination_Student_switcherTime='',"
            " Examination_Student_asiresponseURL='',Examination_Student_score=0,Examination_Student_isCheated=0,"
            " Examination_Student_force=0, Examination_Student_loginip='',Examination_Student_remainstime=0,");
        QCOMPARE(student.Resetstubycode(QStringLiteral("'a','b'")),
                 head + QStringLiteral(" Examination_Student_electiveid='100' where Examination_Student_code in ('a','b')"));
        QCOMPARE(student.Resetstubyguid(QStringLiteral("'G'")),
                 head + QStringLiteral(" Examination_Student_electiveid='100' where Examination_Student_guid in ('G')"));
        QVERIFY(student.Insertstusql().endsWith(QStringLiteral("Examination_Student_RuRA_WEB_Security_User_dbstate")));

        // Only the marked candidates among the codes start again, in the batch.
        QVERIFY(fixture->exec(student.Resetrestusql(QStringLiteral("'20260006','20260007'"), QStringLiteral("RE"))));
        QCOMPARE(fixture->query(QStringLiteral("select Examination_Student_code,Examination_Student_dbstate,"
                                               "Examination_Student_examBatchGuid,Examination_Student_name "
                                               "from Examination_Student where Examination_Student_dbstate in (0,4) "
                                               "and Examination_Student_code like '2026000%' order by 1")),
                 QStringLiteral("20260001,0,BATCH-01,王小明|20260006,0,RE,孙六|20260007,4,BATCH-02,周七"));
    }

    void extraTime_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("row"); // addTime,remainstime afterwards
        QTest::newRow("over the limit") << "20260002" << 1 << 500 << 1000 << 10 << "120"
                                        << "ERR添加无效，时间不能超过10分钟！" << "500,1000";
        QTest::newRow("up to the limit") << "20260002" << 1 << 500 << 1000 << 10 << "100" << "+OK100" << "600,900";
        QTest::newRow("less than used") << "20260002" << 1 << 0 << 1000 << 30 << "300" << "+OK300" << "300,700";
        QTest::newRow("more than used") << "20260002" << 1 << 0 << 100 << 30 << "300" << "+OK100" << "100,0";
        QTest::newRow("just started, the step not come yet") << "20260002" << 1 << 0 << -12 << 30 << "300" << "+OK0"
                                                             << "0,-12";
        QTest::newRow("earlier grants count") << "20260002" << 1 << 500 << 550 << 20 << "100" << "+OK100" << "600,450";
        QTest::newRow("handed in") << "20260002" << 2 << 0 << 1000 << 30 << "300" << "ERR消息已发送。" << "0,1000";
        QTest::newRow("no number") << "20260002" << 1 << 0 << 1000 << 30 << "abc" << "+OK0" << "0,1000";
        QTest::newRow("unknown code") << "99" << 1 << 0 << 1000 << 30 << "300" << "+OK0" << "0,1000";
        QTest::newRow("quote in code") << "x' or '1'='1" << 1 << 0 << 1000 << 30 << "300" << "+OK0" << "0,1000";
    }

    void extraTime()
    {
        QFETCH(QString, code);
        QFETCH(int, state);
        QFETCH(int, added);
        QFETCH(int, used);
        QFETCH(int, limit);
        QFETCH(QString, amount);
        QFETCH(QString, reply);
        QFETCH(QString, row);
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_dbstate=%1,"
                                             "Examination_Student_addTime=%2,Examination_Student_remainstime=%3 "
                                             "where Examination_Student_code='20260002'")
                                  .arg(state)
                                  .arg(added)
                                  .arg(used)));
        tzvStudent student;
        student.maxAddMinutes = limit;
        QCOMPARE(student.AddtimeTostu(code, amount), reply);
        QCOMPARE(timeOf(QStringLiteral("20260002")), row);
    }

    void extraTimeWriteFailure()
    {
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_remainstime=600 "
                                             "where Examination_Student_code='20260002';"
                                             "create trigger refuse before update on Examination_Student "
                                             "begin select raise(abort,'refused'); end")));
        tzvStudent student;
        student.maxAddMinutes = 30;
        QCOMPARE(student.AddtimeTostu(QStringLiteral("20260002"), QStringLiteral("120")), QStringLiteral("加时失败请重试。"));
        QCOMPARE(timeOf(QStringLiteral("20260002")), QStringLiteral("0,600"));
    }

    void reexamIsReportedAndMarked_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("marked");
        QTest::newRow("accepted") << "20260001,20260002" << "+OK" << "20260001";
        QTest::newRow("accepted, percent-encoded") << "20260001%2C20260002" << "+OK" << "20260001";
        QTest::newRow("refused") << "20260001,99" << "ERR学生不存在:99" << "";
        QTest::newRow("quote in a code") << "20260001,x') or ('1'='1" << "ERR学生不存在:x') or ('1'='1" << "";
    }

    void reexamIsReportedAndMarked()
    {
        QFETCH(QString, codes);
        QFETCH(QString, reply);
        QFETCH(QString, marked);
        ZvCentralProcess central;
        QVERIFY(central.start());
        // 20260001 has handed in its paper; 20260002 is still answering.
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_dbstate=4 "
                                             "where Examination_Student_code='20260001'")));
        zvUseRoomInfo(room(central.url(QString())));
        tzvStudent student;
        student.mainwindow = zvTestWindow();
        QCOMPARE(student.SavaReexamine(codes), reply);
        QCOMPARE(fixture->query(QStringLiteral("select Examination_Student_code from Examination_Student "
                                               "where Examination_Student_reExam=1 and Examination_Student_code<>'20260006'")),
                 marked);
    }

    void reexamWithoutCentralServiceClearsTheMark()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_dbstate=4 "
                                             "where Examination_Student_code='20260001'")));
        zvUseRoomInfo(room(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        tzvStudent student;
        student.mainwindow = zvTestWindow();
        QCOMPARE(student.SavaReexamine(QStringLiteral("20260001")), QStringLiteral("ERR"));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_Student where Examination_Student_reExam=1")),
                 QStringLiteral("1"));
    }

    void failedMarkingMakesNoCentralCall()
    {
        QTcpServer central;
        QVERIFY(central.listen(QHostAddress::LocalHost));
        QVERIFY(fixture->exec(QStringLiteral("create trigger refuse before update on Examination_Student "
                                             "begin select raise(abort,'refused'); end")));
        zvUseRoomInfo(room(QStringLiteral("http://127.0.0.1:%1/").arg(central.serverPort())));
        tzvStudent student;
        student.mainwindow = zvTestWindow();
        QCOMPARE(student.SavaReexamine(QStringLiteral("20260006")), QStringLiteral("ERR数据库操作写入失败！"));
        QVERIFY(!central.waitForNewConnection(200));
    }

private:
    static ZvRoomInfo room(const QString &serverip)
    {
        ZvRoomInfo info;
        info.serverip = serverip;
        info.schoolguid = QString::fromLatin1(kDemoSchool);
        info.roomguid = QString::fromLatin1(kDemoRoom);
        return info;
    }

    QString timeOf(const QString &code)
    {
        return fixture->query(QStringLiteral("select Examination_Student_addTime,Examination_Student_remainstime "
                                             "from Examination_Student where Examination_Student_code='%1'")
                                  .arg(code));
    }

    QScopedPointer<ZvModelFixture> fixture;
};

ZV_TEST(TstTzvStudent)
#include "tst_tzvstudent.moc"
