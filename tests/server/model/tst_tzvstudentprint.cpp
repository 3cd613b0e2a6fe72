#include "tzvstudent.h"
#include "zvcentralprocess.h"
#include "zvmodelfixture.h"
#include "zvreadonlyquery.h"
#include "zvroomreader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const char kTicketBreak[] = "<div style=\"page-break-after: always;\"></div>";
const char kSheetBreak[] = "<div class=\"PageNext\"></div>";
const char kDemoAdmin[] = "7A3F0C11-2B44-4E55-8D66-9E7788AA0B01";
const char kDemoStudent[] = "a1000001-3333-4c44-8d55-2e66f77a8b01";
const char kDemoBatch[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02";

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// A ticket template of five parts; the ticket shows each row as [code|name].
QString ticketTemplate(const QString &select, const QString &fields, const QString &perPage,
                       const QString &ticket = QStringLiteral("[code替换|name替换|code相片]"))
{
    return QStringLiteral("<card><head>&lt;html&gt;&lt;body&gt;</head><ticket>") + ticket.toHtmlEscaped()
           + QStringLiteral("</ticket><select>") + base64(select) + QStringLiteral("</select><fields>") + fields
           + QStringLiteral("</fields><perpage>") + perPage + QStringLiteral("</perpage></card>");
}

QString batch3(int count)
{
    return QStringLiteral("select Examination_Student_code,Examination_Student_name from Examination_Student "
                          "where Examination_Student_examBatchGuid='BATCH-03' order by Examination_Student_code limit ")
           + QString::number(count);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The numbers of the tickets (1-based) that a page break follows.
QList<int> breaksAfter(const QString &page, const QString &breakText)
{
    QList<int> after;
    int tickets = 0;
    for (int at = 0; at < page.size();) {
        const int ticket = page.indexOf(QLatin1Char('['), at);
        const int pageBreak = page.indexOf(breakText, at);
        if (ticket < 0 && pageBreak < 0)
            break;
        if (ticket >= 0 && (pageBreak < 0 || ticket < pageBreak)) {
            ++tickets;
            at = ticket + 1;
        } else {
            after << tickets;
            at = pageBreak + breakText.size();
        }
    }
    return after;
}

} // namespace

// The admission tickets, the score confirmation sheet, the candidate
// download and the read-only query the templates' selects run through.
class TstTzvStudentPrint : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvModelFixture> fixture;

    // The demo batch 上午场 in proxy.db.
    bool addDemoBatch()
    {
        return fixture->exec(QStringLiteral("insert into Examination_ExamBatch(Examination_ExamBatch_guid,"
                                            "Examination_ExamBatch_name,Examination_ExamBatch_startTime) "
                                            "values('%1','上午场','2026-12-13 08:00:00');")
                                 .arg(QLatin1String(kDemoBatch)));
    }

    // The room's central service: the stand-in, with the demo admin guid.
    static void useCentral(const ZvCentralProcess &central)
    {
        ZvRoomInfo info;
        info.serverip = central.url(QString());
        info.adminguid = QString::fromLatin1(kDemoAdmin);
        zvUseRoomInfo(info);
    }

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->load(QStringLiteral("students.sql")));
    }

    void cleanup() { ZvRoomInfo::setReader(nullptr); }

    void testTicketPagesBreakAfterEveryKTickets_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<QList<int>>("breaks");
        QTest::newRow("seven by three") << 7 << 3 << QList<int>{3, 6};
        QTest::newRow("six by three") << 6 << 3 << QList<int>{3};
        QTest::newRow("five by two") << 5 << 2 << QList<int>{2, 4};
        QTest::newRow("three by one") << 3 << 1 << QList<int>{1, 2};
        QTest::newRow("one") << 1 << 4 << QList<int>{};
    }

    void testTicketPagesBreakAfterEveryKTickets()
    {
        QFETCH(int, students);
        QFETCH(int, perPage);
        QFETCH(QList<int>, breaks);
        tzvStudent student;
        QCOMPARE(student.Printadmissiontickets(ticketTemplate(batch3(students), "code,name", QString::number(perPage)),
                                               QStringLiteral("20261213080000")),
                 QStringLiteral("+OK"));
        const QString path = fixture->path(QStringLiteral("html/20261213080000准考证.html"));
        QCOMPARE(student.ticketpath, path);
        const QString page = readText(path);
        QVERIFY(page.startsWith(QStringLiteral("<html><body>[20269001|学生1|20269001.jpg]")));
        QVERIFY(page.endsWith(QStringLiteral("</body></html>")));
        QCOMPARE(page.count(QLatin1Char('[')), students);
        QCOMPARE(breaksAfter(page, QLatin1String(kTicketBreak)), breaks);
    }

    void testTicketTemplateIsRefused_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("reply");
        const QString ok = batch3(2);
        QTest::newRow("four parts") << "<card><a/><b/><c/><d/></card>" << "ERR模版文件不正确";
        QTest::newRow("no xml") << "tickets" << "ERR模版文件不正确";
        QTest::newRow("zero per page") << ticketTemplate(ok, "code", "0") << "ERR模版文件不正确";
        QTest::newRow("negative per page") << ticketTemplate(ok, "code", "-2") << "ERR模版文件不正确";
        QTest::newRow("per page no number") << ticketTemplate(ok, "code", "x") << "ERR模版文件不正确";
        QTest::newRow("no student") << ticketTemplate(batch3(0), "code", "2") << "ERR没有符合的学生";
        QTest::newRow("trailing comma") << ticketTemplate(ok, "code,name,", "2") << "ERR数据为空";
        QTest::newRow("unknown field") << ticketTemplate(ok, "code,photo", "2") << "ERR数据为空";
        QTest::newRow("delete")
            << ticketTemplate("delete from Examination_Student", "code", "2") << "ERR模版文件不正确";
        QTest::newRow("two statements")
            << ticketTemplate(ok + "; delete from Examination_Student", "code", "2") << "ERR模版文件不正确";
        QTest::newRow("update in a select")
            << ticketTemplate("update Examination_Student set Examination_Student_name='x' returning *", "code", "2")
            << "ERR模版文件不正确";
        QTest::newRow("attach") << ticketTemplate("attach database 'x.db' as x", "code", "2") << "ERR模版文件不正确";
        QTest::newRow("pragma") << ticketTemplate("pragma writable_schema=1", "code", "2") << "ERR模版文件不正确";
    }

    void testTicketTemplateIsRefused()
    {
        QFETCH(QString, templ);
        QFETCH(QString, reply);
        const QString before = fixture->query(QStringLiteral("select count(1) from Examination_Student"));
        tzvStudent student;
        QCOMPARE(student.Printadmissiontickets(templ, QStringLiteral("P")), reply);
        QVERIFY(!QFile::exists(fixture->path(QStringLiteral("html/P准考证.html"))));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_Student")), before);
    }

    void testLongerFieldListedFirstIsFilledWhole()
    {
        tzvStudent student;
        const QString select = QStringLiteral("select Examination_Student_code as username,Examination_Student_name "
                                              "from Examination_Student where Examination_Student_guid='S01'");
        QCOMPARE(student.Printadmissiontickets(ticketTemplate(select, "username,name", "1", "[username替换 name替换]"),
                                               QStringLiteral("A")),
                 QStringLiteral("+OK"));
        QVERIFY(readText(fixture->path(QStringLiteral("html/A准考证.html"))).contains("[20260001 王小明]"));
    }

    void testTicketFileNameStaysInHtmlFolder()
    {
        tzvStudent student;
        QCOMPARE(student.Printadmissiontickets(ticketTemplate(batch3(1), "code", "1"), QStringLiteral("../../x")),
                 QStringLiteral("+OK"));
        QVERIFY(student.ticketpath.startsWith(fixture->path(QStringLiteral("html/"))));
        QVERIFY(QFileInfo(student.ticketpath).dir() == QDir(fixture->path(QStringLiteral("html"))));
        QCOMPARE(tzvStudent::photoNameOf(QStringLiteral("../a b")), QStringLiteral("_._a_b.jpg"));
    }

    void testReadOnlyQueryBindsAndRefusesWrites()
    {
        QMap<int, QVariantMap> rows;
        QVERIFY(ZvReadOnlyQuery::run(fixture->path("proxy.db"),
                                     "select Examination_Student_name,FK_Examination_School_Student_Guid from "
                                     "Examination_Student where Examination_Student_code=?1",
                                     "Examination_Student", &rows, nullptr, {"20260003"}));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.value(1).value("name").toString(), QStringLiteral("O'Neil 张"));
        QVERIFY(rows.value(1).contains("FK_Examination_School_Student_Guid"));
        QString error;
        QVERIFY(!ZvReadOnlyQuery::run(fixture->path("proxy.db"), "insert into Examination_Student"
                                      "(Examination_Student_guid) values('Z')", "", &rows, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(rows.isEmpty());
    }

    void testScoreSheetFromCentralTemplate()
    {
        ZvCentralProcess central;
        QVERIFY(central.start());
        // Seven candidates of the demo batch, two of them not handed in.
        QString insert;
        for (int i = 1; i <= 7; ++i)
            insert += QStringLiteral("insert into Examination_Student(Examination_Student_guid,Examination_Student_code,"
                                     "Examination_Student_name,Examination_Student_score,Examination_Student_dbstate,"
                                     "Examination_Student_examBatchGuid) values('G%1','3000%1','考生%1',%2,%3,'%4');")
                          .arg(i)
                          .arg(80 + i)
                          .arg(i <= 2 ? 1 : 4)
                          .arg(QLatin1String(kDemoBatch));
        insert += QStringLiteral("insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_name,"
                                 "Examination_ExamBatch_startTime) values('%1','上午场','2026-12-13 08:00:00');")
                      .arg(QLatin1String(kDemoBatch));
        QVERIFY(fixture->exec(insert));
        ZvRoomInfo info;
        info.serverip = central.url(QString());
        info.adminguid = QString::fromLatin1(kDemoAdmin);
        info.schoolname = QStringLiteral("示范实验中学");
        info.roomname = QStringLiteral("一号/机房");
        zvUseRoomInfo(info);
        tzvStudent student;
        student.mainwindow = zvTestWindow();
        QString savedName, savedPage;
        QCOMPARE(student.Printscoresheet(QString::fromLatin1(kDemoBatch),
                                         [&](const QString &name, const QString &page, QString *) {
                                             savedName = name;
                                             savedPage = page;
                                             return true;
                                         }),
                 QStringLiteral("+OK"));
        QCOMPARE(savedName, QStringLiteral("一号/机房-上午场-考生成绩确认表"));
        QVERIFY(savedPage.contains(QStringLiteral("<h2>示范实验中学 一号/机房</h2>")));
        QVERIFY(savedPage.contains(QStringLiteral("场次：上午场 开始时间：2026-12-13 08:00:00")));
        QVERIFY(savedPage.contains(QStringLiteral("<tr><td>30001</td><td>考生1</td><td>未交卷</td>")));
        QVERIFY(savedPage.contains(QStringLiteral("<tr><td>30003</td><td>考生3</td><td>83</td>")));
        QVERIFY(!savedPage.contains(QStringLiteral("学生模版")));
        QCOMPARE(savedPage.count(QLatin1String(kSheetBreak)), 2);
        // Rows as tickets: the breaks follow rows 3 and 6.
        QString rows = savedPage;
        rows.replace(QStringLiteral("<tr><td>3000"), QStringLiteral("["));
        QCOMPARE(breaksAfter(rows, QLatin1String(kSheetBreak)), (QList<int>{3, 6}));
    }

    // The batch or its candidates cannot be read (an unreadable proxy.db,
    // a table the template's query cannot read): no sheet, and the reply
    // says why instead of an empty sheet reported as made.
    void testScoreSheetOfAFailedReadWritesNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reply");
        QTest::newRow("proxy.db unreadable") << "file" << "ERR读取场次信息失败,请稍后重试。";
        QTest::newRow("candidates unreadable") << "table" << "ERR读取考生成绩失败,请稍后重试。";
    }

    void testScoreSheetOfAFailedReadWritesNothing()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reply);
        ZvCentralProcess central;
        QVERIFY(central.start());
        QVERIFY(addDemoBatch());
        if (damage == "table") {
            QVERIFY(fixture->exec(QStringLiteral("alter table Examination_Student rename to Examination_Student_gone;")));
        } else {
            QFile file(fixture->path(QStringLiteral("proxy.db")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write(QByteArray(8192, 'x')) == 8192);
        }
        useCentral(central);
        tzvStudent student;
        student.mainwindow = zvTestWindow();
        bool saved = false;
        QCOMPARE(student.Printscoresheet(QString::fromLatin1(kDemoBatch),
                                         [&](const QString &, const QString &, QString *) { return saved = true; }),
                 reply);
        QVERIFY(!saved);
    }

    // A sheet the save could not write is no success: the reply says so,
    // with the save's reason when it gives one.
    void testScoreSheetNotSavedIsNoSuccess_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("reply");
        QTest::newRow("reason given") << "桌面文件夹不能写入。" << "ERR保存成绩确认表失败,桌面文件夹不能写入。";
        QTest::newRow("no reason") << QString() << "ERR保存成绩确认表失败,请稍后重试。";
    }

    void testScoreSheetNotSavedIsNoSuccess()
    {
        QFETCH(QString, why);
        QFETCH(QString, reply);
        ZvCentralProcess central;
        QVERIFY(central.start());
        QVERIFY(addDemoBatch());
        useCentral(central);
        tzvStudent student;
        student.mainwindow = zvTestWindow();
        int saves = 0;
        QCOMPARE(student.Printscoresheet(QString::fromLatin1(kDemoBatch),
                                         [&](const QString &, const QString &, QString *reason) {
                                             ++saves;
                                             *reason = why;
                                             return false;
                                         }),
                 reply);
        QCOMPARE(saves, 1);
    }

    void testScoreSheetWithoutTemplateWritesNothing()
    {
        ZvRoomInfo info;
        info.serverip = QStringLiteral("http://127.0.0.1:1/");
        zvUseRoomInfo(info);
        tzvStudent student;
        student.mainwindow = zvTestWindow();
        bool saved = false;
        QCOMPARE(student.Printscoresheet("B", [&](const QString &, const QString &, QString *) { return saved = true; }),
                 QStringLiteral("ERR下载成绩确认表模版失败"));
        QVERIFY(!saved);
    }

    void testCandidateDownloadInsertsAndRemovesOutboxRowTogether()
    {
        ZvCentralProcess central;
        QVERIFY(central.start());
        QVERIFY(fixture->exec(QStringLiteral("insert into RuRA_Message_Message(RuRA_Message_Message_guid,"
                                             "RuRA_Message_Message_name,RuRA_Message_Message_from,RuRA_Message_Message_to) "
                                             "values('A1000001-3333-4C44-8D55-2E66F77A8B01','download','network',"
                                             "'Examination_Student')")));
        // A main server that keeps the standby journal.
        const int savedFlag = backdataflag;
        backdataflag = 1;
        QVERIFY(QDir().mkpath(fixture->path(QStringLiteral("back"))));
        tzvStudent student;
        student.serveraddress = central.url(QString());
        const QString reply = student.addstu(QString::fromLatin1(kDemoStudent));
        backdataflag = savedFlag;
        QCOMPARE(reply, QStringLiteral("+OK"));
        QStringList journal;
        for (const QString &name : QDir(fixture->path(QStringLiteral("back"))).entryList(QDir::Files, QDir::Name))
            journal << readText(fixture->path(QStringLiteral("back/")) + name);
        QCOMPARE(journal.size(), 2);
        // The photo as a file entry (a standby copies it), then the insert and delete.
        QCOMPARE(journal.at(0), QStringLiteral("zvfile pic/20260001.jpg;"));
        QVERIFY(journal.at(1).contains(QStringLiteral("insert into Examination_Student")));
        QVERIFY(journal.at(1).contains(QStringLiteral("delete from RuRA_Message_Message")));
        QCOMPARE(fixture->query(QStringLiteral("select Examination_Student_code,Examination_Student_name,"
                                               "Examination_Student_examBatchGuid from Examination_Student where "
                                               "Examination_Student_guid='A1000001-3333-4C44-8D55-2E66F77A8B01'")),
                 QStringLiteral("20260001,王小明,") + QLatin1String(kDemoBatch));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from RuRA_Message_Message where "
                                               "RuRA_Message_Message_guid='A1000001-3333-4C44-8D55-2E66F77A8B01'")),
                 QStringLiteral("0"));
        QFile photo(fixture->path(QStringLiteral("zvproxydata/pic/20260001.jpg")));
        QVERIFY(photo.open(QIODevice::ReadOnly));
        QVERIFY(photo.readAll().startsWith("\xFF\xD8"));
        // The other outbox rows stay.
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from RuRA_Message_Message")), QStringLiteral("3"));
    }

    void testCandidateDownloadFailureKeepsBoth_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("reply");
        // The outbox table cannot take the delete: the insert goes too.
        QTest::newRow("delete fails") << "drop table RuRA_Message_Message;"
                                                  "create view RuRA_Message_Message as select 1 as RuRA_Message_Message_guid"
                                      << "数据库执行出错";
        QTest::newRow("no photo folder") << "" << "文件打开失败";
    }

    void testCandidateDownloadFailureKeepsBoth()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, reply);
        ZvCentralProcess central;
        QVERIFY(central.start());
        if (breakage.isEmpty())
            QVERIFY(QDir(fixture->path(QStringLiteral("zvproxydata/pic"))).removeRecursively());
        else
            QVERIFY(fixture->exec(breakage));
        tzvStudent student;
        student.serveraddress = central.url(QString());
        QCOMPARE(student.addstu(QString::fromLatin1(kDemoStudent)), reply);
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_Student where Examination_Student_guid="
                                               "'A1000001-3333-4C44-8D55-2E66F77A8B01'")),
                 QStringLiteral("0"));
    }

    void testCandidateDownloadReplies_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("startsWith");
        QTest::newRow("unknown student") << "nobody" << false << "网络异常数据出错-ERR";
        QTest::newRow("already present keeps the outbox row") << kDemoStudent << true << "+OK";
    }

    void testCandidateDownloadReplies()
    {
        QFETCH(QString, guid);
        QFETCH(bool, present);
        QFETCH(QString, startsWith);
        ZvCentralProcess central;
        QVERIFY(central.start());
        QVERIFY(fixture->exec(QStringLiteral("insert into RuRA_Message_Message(RuRA_Message_Message_guid,"
                                             "RuRA_Message_Message_to) values('A1000001-3333-4C44-8D55-2E66F77A8B01',"
                                             "'Examination_Student')")));
        if (present)
            QVERIFY(fixture->exec(QStringLiteral("insert into Examination_Student(Examination_Student_guid,"
                                                 "Examination_Student_code) values('A1000001-3333-4C44-8D55-2E66F77A8B01','old')")));
        tzvStudent student;
        student.serveraddress = central.url(QString());
        QVERIFY(student.addstu(guid).startsWith(startsWith));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from RuRA_Message_Message where RuRA_Message_Message_guid="
                                               "'A1000001-3333-4C44-8D55-2E66F77A8B01'")),
                 QStringLiteral("1"));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_Student where Examination_Student_code='old' "
                                               "and Examination_Student_guid='A1000001-3333-4C44-8D55-2E66F77A8B01'")),
                 present ? QStringLiteral("1") : QStringLiteral("0"));
        // The photo is rewritten for a present candidate as well.
        QCOMPARE(QFile::exists(fixture->path(QStringLiteral("zvproxydata/pic/20260001.jpg"))), present);
    }
};

ZV_TEST(TstTzvStudentPrint)
#include "tst_tzvstudentprint.moc"
