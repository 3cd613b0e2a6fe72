// 生成标准库 on the central databases of the fixture tool (test MariaDB) with
// the exam-control files served by the central stand-in: the base database
// proxybase.db and its copy paper.db for an administrator, with pictures
// inlined and scores spread over sub-questions; the runs that stop early,
// a central read that fails among them; the school files of 生成试卷 with
// the central database cut off in the middle; the student import.
#include "zvtest.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "tzvcustomservicedialog.h"
#include "tzvcustomservicedialogform.h"
#include "tzvsqlitectrol.h"
#include "zvcentralprocess.h"
#include "zvcentralsite.h"
#include "zvproxytest.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

const QString kPrefix = QStringLiteral("zvtest_b%1_").arg(QCoreApplication::applicationPid());
// A user of its own, whose access a test cuts off in the middle of a run.
const QString kUser = QStringLiteral("zvcut_b%1").arg(QCoreApplication::applicationPid());
const QString kUserPassword = QStringLiteral("Cut-41=x");

QString odbc(const QString &database, bool own = false)
{
    return own ? ZvCentralSite::odbc(kPrefix + database, kUser, kUserPassword) : ZvCentralSite::odbc(kPrefix + database);
}

QSqlDatabase central()
{
    return ZvCentralSite::fixtureDb();
}

// "%1" in sql stands for the prefix; each row's columns joined by "|".
QStringList centralRows(const QString &sql)
{
    QSqlQuery query(central());
    QStringList rows;
    if (!query.exec(sql.arg(kPrefix)))
        return {"error: " + query.lastQuery()};
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i).toString();
        rows << row.join('|');
    }
    return rows;
}

// One text column "v" per row of the keyed file in the program folder.
QStringList localRows(const QString &file, const QString &sql)
{
    TzvSqlitectrol reader(nullptr);
    reader.databasename = file;
    QMap<int, QVariantMap> rows;
    if (!reader.queryobjlist(sql, {}, rows))
        return {"error"};
    QStringList out;
    for (const QVariantMap &row : rows)
        out << row.value("v").toString();
    return out;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_ZvBaseDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    QTemporaryDir site;
    ZvCentralProcess stand;
    QStringList boxes; // title|text of each message box shown
    bool own = false;  // the tool connects as kUser
    std::function<void(const QString &)> watch; // sees each line the tool logs

    // The tool of a room server window on the fixture and the stand-in.
    void connectTool(TZVCustomServiceDialog &tool, MainWindow &window)
    {
        tool.mainwindow = &window;
        tool.initmenu();
        tool.ui->sqllineEdit->setText(odbc("jc", own));
        tool.ui->dclineEdit->setText(odbc("dc", own));
        tool.ui->tikulineEdit->setText(odbc("tk", own));
        tool.ui->kaowu_lineEdit->setText(stand.url(QString()));
        QTextEdit *log = tool.ui->textEdit;
        connect(log, &QTextEdit::textChanged, log, [this, log] {
            if (watch)
                watch(log->document()->lastBlock().text());
        });
    }

    // Runs 生成标准库 (action empty) or a 生成试卷 action for the account.
    QStringList run(const QString &account, bool standard = true, const QString &action = QString(),
                    bool keepstate = false)
    {
        MainWindow window;
        TZVCustomServiceDialog tool;
        connectTool(tool, window);
        tool.ui->checkBox_stustate->setChecked(keepstate);
        tool.ui->xuehaolineEdit->setText(account);
        tool.ui->checkBox_stard->setChecked(standard);
        tool.ui->textEdit->clear();
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, [this] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(top))
                    if (box->isVisible()) {
                        boxes << box->windowTitle() + "|" + box->text();
                        box->done(0);
                    }
        });
        probe.start();
        if (action.isEmpty())
            tool.ui->pushbtn_stardpaper->click();
        for (QAction *a : tool.madepapermenu->actions())
            if (a->text() == action)
                a->trigger();
        return tool.ui->textEdit->toPlainText().split('\n');
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server");
        QVERIFY(ZvCentralSite::copyDemo(site.path()));
        QProcess fixture;
        fixture.start(ZvTest::built(ZV_CENTRALDB_PROGRAM),
                      {"--prefix", kPrefix, "--students", "24", "--first-school", "999", "--papers", "4",
                       "--site", site.path()});
        QVERIFY(fixture.waitForFinished(120000));
        QVERIFY2(fixture.exitCode() == 0, fixture.readAllStandardError().constData());
        QVERIFY2(stand.start({"--data", site.path()}), stand.process.readAllStandardError().constData());
        // Three candidates of the first school have handed in.
        QVERIFY(QSqlQuery(central()).exec(
            QString("update %1dc.Examination_Student set Examination_Student_RuRA_WEB_Security_User_dbstate=4 where "
                    "Examination_Student_RuRA_WEB_Security_User_code in ('0000000001','0000000002','0000000003')")
                .arg(kPrefix)));
        QVERIFY2(ZvCentralSite::addUser(kUser, kUserPassword, kPrefix),
                 qPrintable(ZvCentralSite::rootDb().lastError().text()));
    }
    void cleanupTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            return;
        ZvCentralSite::dropUser(kUser);
        ZvCentralSite::dropDatabases(kPrefix);
    }
    void init()
    {
        env.reset(new ZvAppTestEnv);
        boxes.clear();
        own = false;
        watch = nullptr;
    }
    void cleanup()
    {
        if (own)
            QVERIFY(ZvCentralSite::cutOff(kUser, false));
        env.reset();
    }

    void testStandardBaseDatabaseOfAnAdministrator()
    {
        const QStringList log = run("01");
        QCOMPARE(log.mid(log.size() - 3), QStringList({"标准库流程结束", "生成成功", "结束"}));
        QCOMPARE(log.first(), QString("开始生成"));
        QVERIFY(boxes.isEmpty());
        const QByteArray base = fileBytes(appdir + "proxybase.db");
        QVERIFY(!base.isEmpty());
        QCOMPARE(fileBytes(appdir + "paper.db"), base);

        QCOMPARE(localRows("paper.db", "select count(*) as v from Examination_Softcfg"), QStringList({"2"}));
        // Three batches bound to the papers of Examination_Paper, the re-exam
        // batch to the one paper left; BatchActive 1 leaves every batch off.
        const QStringList bound = centralRows("select Examination_Paper_assessmentGuid from %1dc.Examination_Paper "
                                              "order by Examination_Paper_examBatchGuid");
        QCOMPARE(bound.size(), 3);
        const QStringList batches = localRows(
            "paper.db", "select Examination_ExamBatch_name||'|'||Examination_ExamBatch_number||'|'||"
                        "Examination_ExamBatch_dbstate||Examination_ExamBatch_activate as v from Examination_ExamBatch "
                        "order by Examination_ExamBatch_number");
        QCOMPARE(batches, QStringList({"第1场|1|00", "第2场|2|00", "第3场|3|00", "重考|999|00"}));
        const QStringList papers = localRows("paper.db", "select lower(Examination_ExamBatch_assessmentguid) as v from "
                                                         "Examination_ExamBatch order by Examination_ExamBatch_guid");
        QStringList admin1 = centralRows("select Zizezizidi_Assessment_guid from %1tk.Zizezizidi_Assessment a join "
                                         "%1jc.RuRA_WEB_Security_User u on u.RuRA_WEB_Security_User_guid="
                                         "a.FK_RuRA_WEB_Security_User_Assessment_Guid where RuRA_WEB_Security_User_code='01'");
        QCOMPARE(admin1.size(), 4);
        QStringList spare = admin1;
        for (const QString &p : bound)
            spare.removeAll(p);
        QCOMPARE(spare.size(), 1);
        QStringList expected = bound + spare;
        expected.sort();
        QStringList got = papers;
        got.sort();
        QCOMPARE(got, expected);
        QCOMPARE(localRows("paper.db", "select lower(Examination_ExamBatch_assessmentguid) as v from Examination_ExamBatch "
                                       "where Examination_ExamBatch_guid='57FA5ED8-30A1-490D-A2EE-340A542F6558'"),
                 spare);

        QVERIFY(localRows("paper.db", "select paperinfo as v from Examination_examrtactics").value(0).contains(
            "\"papermechanism\":1"));
        QCOMPARE(localRows("paper.db", "select lower(Examination_ExamCode_guid) as v from Examination_ExamCode"),
                 centralRows("select Examination_ExamCode_guid from %1dc.Examination_ExamCode where "
                             "Examination_ExamCode_code='20140001'"));
        // Four papers of 5 questions, an operation and its 4 sub-questions.
        QCOMPARE(localRows("paper.db", "select Zizezizidi_Assessment_description as v from Zizezizidi_Assessment"),
                 QStringList({"10", "10", "10", "10"}));
        QCOMPARE(localRows("paper.db", "select count(*)||'|'||(select count(*) from Zizezizidi_Option)||'|'||"
                                       "(select count(*) from Zizezizidi_RUDMaterial)||'|'||"
                                       "(select count(*) from Zizezizidi_RUDRuleItem) as v from Zizezizidi_AssessmentItem"),
                 QStringList({"40|80|4|8"}));
        // Scores by type: 1 from the settings, 2 and 3 as stored, the
        // operation question (type 26 in the fixture, sorted as text after
        // 1) from the settings and 10 over 4 for its type-7 sub-questions.
        QCOMPARE(localRows("paper.db", "select Zizezizidi_AssessmentItem_interactionType||':'||"
                                       "printf('%g',Zizezizidi_AssessmentItem_score)||':'||count(*) as v from Zizezizidi_AssessmentItem "
                                       "group by Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_score order by 1"),
                 QStringList({"1:3:12", "26:10:4", "2:2:4", "3:2:4", "7:2.5:16"}));

        // Pictures: pic/<guid>.jpg holds the decoded central content and the
        // texts hold its Base64 in place of each reference.
        const QStringList pictures = centralRows(
            "select CMS_Image_guid,CMS_Image_content,FK_Zizezizidi_Option_Image_Guid from %1tk.CMS_Image i join "
            "%1tk.Zizezizidi_AssessmentItem q on q.Zizezizidi_AssessmentItem_guid=i.FK_Zizezizidi_Option_Image_Guid or "
            "q.Zizezizidi_AssessmentItem_guid=(select FK_Zizezizidi_AssessmentItem_Option_Guid from %1tk.Zizezizidi_Option "
            "where Zizezizidi_Option_guid=i.FK_Zizezizidi_Option_Image_Guid) where "
            "q.FK_Zizezizidi_Assessment_AssessmentItem_Guid in (" + [&] {
                QStringList quoted;
                for (const QString &p : admin1)
                    quoted << "'" + p + "'";
                return quoted.join(',');
            }() + ")");
        QCOMPARE(pictures.size(), 8);
        for (const QString &picture : pictures) {
            const QStringList parts = picture.split('|');
            const QByteArray bytes = QByteArray::fromBase64(parts.at(1).toLatin1());
            QVERIFY(bytes.startsWith("\xff\xd8"));
            QCOMPARE(fileBytes(appdir + "pic/" + parts.at(0) + ".jpg"), bytes);
            const QString tag = "<img src=\"data:image/jpeg;base64," + QString::fromLatin1(bytes.toBase64()) + "\"/>";
            const QStringList item = localRows(
                "paper.db", "select Zizezizidi_AssessmentItem_content as v from Zizezizidi_AssessmentItem where "
                            "upper(Zizezizidi_AssessmentItem_guid)='" + parts.at(2).toUpper() + "'");
            const QStringList option = localRows(
                "paper.db", "select Zizezizidi_Option_content as v from Zizezizidi_Option where "
                            "upper(Zizezizidi_Option_guid)='" + parts.at(2).toUpper() + "'");
            QVERIFY(item.size() + option.size() == 1);
            if (item.size() == 1)
                QCOMPARE(item.first(), "第2题：下列说法正确的是？" + tag + tag);
            else
                QCOMPARE(option.first(), "选项A" + tag);
        }
        // Each name is logged per reference: the option's without ".jpg" twice.
        QCOMPARE(log.filter(QRegularExpression("^[0-9a-f-]{36}\\.jpg$")).size(), 4 * 2 + 4);
    }

    void testRunsThatStopEarly_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QStringList>("damage"); // statements on the fixture, "%1" = prefix
        QTest::addColumn<QStringList>("repair");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("box");
        QTest::newRow("unknown account") << "9'9" << true << QStringList() << QStringList()
                                         << "请确认输入的管理员帐号正确" << "";
        QTest::newRow("no batches") << "02" << true << QStringList() << QStringList() << "场次为空" << "";
        QTest::newRow("no exam code")
            << "01" << true
            << QStringList({"create table %1dc.ExamCode_kept as select * from %1dc.Examination_ExamCode",
                            "delete from %1dc.Examination_ExamCode"})
            << QStringList({"insert into %1dc.Examination_ExamCode select * from %1dc.ExamCode_kept",
                            "drop table %1dc.ExamCode_kept"})
            << "试卷编码未找到" << "";
        // A query that fails is not one that found nothing ("*": any driver text).
        QTest::newRow("exam code query fails")
            << "01" << true << QStringList({"rename table %1dc.Examination_ExamCode to %1dc.ExamCode_off"})
            << QStringList({"rename table %1dc.ExamCode_off to %1dc.Examination_ExamCode"})
            << "中心数据库查询失败:*----select * from Examination_ExamCode where "
               "FK_Examination_AdminUser_ExamCode_Guid=? limit 1"
            << "";
        QTest::newRow("batch query fails")
            << "01" << true << QStringList({"rename table %1jc.Examination_ExamBatch to %1jc.ExamBatch_off"})
            << QStringList({"rename table %1jc.ExamBatch_off to %1jc.Examination_ExamBatch"})
            << "中心数据库查询失败:*----select * from Examination_ExamBatch where FK_Examination_AdminUser_ExamBatch_Guid=?"
            << "";
        QTest::newRow("option query fails")
            << "01" << true << QStringList({"rename table %1tk.Zizezizidi_Option to %1tk.Option_off"})
            << QStringList({"rename table %1tk.Option_off to %1tk.Zizezizidi_Option"})
            << "中心数据库查询失败:*----select * from Zizezizidi_Option where FK_Zizezizidi_AssessmentItem_Option_Guid in (?,?,?"
               "*"
            << "";
        QTest::newRow("no papers")
            << "01" << true << QStringList({"update %1tk.Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=0"})
            << QStringList({"update %1tk.Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=1"})
            << "试卷未查询到select * from Zizezizidi_Assessment where Zizezizidi_Assessment_dbstate=1 and "
               "FK_RuRA_WEB_Security_User_Assessment_Guid=?"
            << "";
        QTest::newRow("no re-exam paper")
            << "01" << true
            << QStringList({"update %1tk.Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=0 where "
                            "Zizezizidi_Assessment_guid not in (select Examination_Paper_assessmentGuid from "
                            "%1dc.Examination_Paper)"})
            << QStringList({"update %1tk.Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=1"})
            << "重考场次试卷未分配----------------" << "提示|重考场次试卷未分配:";
    }
    void testRunsThatStopEarly()
    {
        QFETCH(QString, account);
        QFETCH(bool, standard);
        QFETCH(QStringList, damage);
        QFETCH(QStringList, repair);
        QFETCH(QString, message);
        QFETCH(QString, box);
        for (const QString &sql : damage)
            QVERIFY(QSqlQuery(central()).exec(sql.arg(kPrefix)));
        const QStringList log = run(account, standard);
        for (const QString &sql : repair)
            QVERIFY(QSqlQuery(central()).exec(sql.arg(kPrefix)));
        if (message == "请确认输入的管理员帐号正确") {
            QCOMPARE(log, QStringList({message}));
        } else {
            QCOMPARE(log.first(), QString("开始生成"));
            QCOMPARE(log.mid(log.size() - 2), QStringList({"生成失败", "结束"}));
            const QString said = log.value(log.size() - 3);
            QVERIFY2(message.contains('*') ? said.startsWith(message.section('*', 0, 0))
                                                 && said.contains(message.section('*', 1, 1))
                                           : said == message,
                     qPrintable(said));
        }
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList({box}));
        QVERIFY(!QFile::exists(appdir + "paper.db"));
    }

    void testWithoutStandardDataTheFileIsTheEmptyLayout()
    {
        const QStringList log = run("01", false);
        QCOMPARE(log, QStringList({"开始生成", "生成成功", "结束"}));
        QCOMPARE(fileBytes(appdir + "paper.db"), fileBytes(appdir + "proxybase.db"));
        QCOMPARE(localRows("proxybase.db", "select count(*) as v from Examination_ExamBatch"), QStringList({"0"}));
        QVERIFY(!QFile::exists(appdir + "pic"));
    }

    // A paper.db that cannot be replaced is no "生成成功".
    void testPaperDbThatIsNotWrittenFailsTheRun()
    {
        QVERIFY(QDir().mkpath(appdir + "paper.db/kept"));
        const QStringList log = run("01");
        QCOMPARE(log.mid(log.size() - 4),
                 QStringList({"标准库流程结束", appdir + "paper.db写入失败", "生成失败", "结束"}));
        QVERIFY(!log.contains("生成成功"));
        QVERIFY(QFileInfo(appdir + "paper.db/kept").isDir());
    }

    // The city's six schools, each with its own file; the first school has
    // 1,001 candidates and a borrower with 2.
    void testCityGivesOneDatabasePerSchool_data()
    {
        QTest::addColumn<bool>("keepstate");
        QTest::newRow("states reset") << false;
        QTest::newRow("handed-in kept") << true;
    }
    void testCityGivesOneDatabasePerSchool()
    {
        QFETCH(bool, keepstate);
        QVERIFY(env->prepareServerFolder(true));
        const QStringList schools = centralRows("select Examination_School_schoolCode,Examination_School_schoolName,"
                                                "Examination_School_guid from %1jc.Examination_School where "
                                                "Examination_School_schoolCode like '01%' order by 1");
        QCOMPARE(schools.size(), 6);
        QStringList log = run("01", true, "按地市生成", keepstate);
        QCOMPARE(log.filter("标准库流程结束").size(), 1);
        for (const QString &school : schools) {
            const QStringList parts = school.split('|');
            const QString name = parts.at(1);
            const int started = log.indexOf("开始生成:" + name, 0);
            QVERIFY2(started > 0, qPrintable(school));
            QVERIFY2(log.mid(started).contains("生成成功:" + name), qPrintable(school));
            const QString file = parts.at(0) + ".db";
            QVERIFY(QFile::exists(appdir + file));
            QVERIFY(!QFile::exists(appdir + file + ".tmp"));
            // The custom time of SchoolTime.xml beside the common row.
            const QStringList times = localRows(file, "select examstate as v from Examination_examrtactics "
                                                      "where examstate like '<doc>%'");
            QCOMPARE(times.size(), 1);
            QVERIFY(times.first().contains("guid=\"" + parts.at(2).toUpper() + "\""));
            QVERIFY(times.first().contains("<starttime>2014-05-21 09:00:00</starttime>"));
        }
        const QString first = schools.first().split('|').at(2);
        const QString borrower = schools.at(1).split('|').at(2);
        const QString file = schools.first().split('|').at(0) + ".db";
        QCOMPARE(localRows(file, "select count(*)||'|'||(select count(*) from Examination_SchoolUser)||'|'||"
                                 "(select count(*) from Examination_MachineRoom) as v from Examination_School"),
                 QStringList({"2|2|4"}));
        // Candidates with the codes, names and passwords of the central database.
        const QString students = "from %1dc.Examination_Student where FK_Examination_School_Student_Guid in ('" + first
                                 + "','" + borrower + "')";
        const QStringList codes = centralRows("select Examination_Student_RuRA_WEB_Security_User_code,"
                                              "Examination_Student_RuRA_WEB_Security_User_name,"
                                              "Examination_Student_RuRA_WEB_Security_User_pass " + students
                                              + " order by 1");
        QCOMPARE(codes.size(), 1003);
        QCOMPARE(localRows(file, "select Examination_Student_code||'|'||Examination_Student_name||'|'||"
                                 "Examination_Student_pass as v from Examination_Student order by 1"),
                 codes);
        QCOMPARE(localRows(file, "select count(*) as v from Examination_Student where Examination_Student_dbstate=4"),
                 QStringList({keepstate ? "3" : "0"}));
        // A sex the central row leaves unknown stays unknown (2), never 男 (0).
        QVERIFY(centralRows("select count(*) " + students + " and Examination_Student_sex is null").value(0).toInt() > 100);
        QCOMPARE(localRows(file, "select Examination_Student_code||'|'||Examination_Student_sex as v from "
                                 "Examination_Student order by 1"),
                 centralRows("select Examination_Student_RuRA_WEB_Security_User_code,"
                             "coalesce(Examination_Student_sex,2) " + students + " order by 1"));
        QCOMPARE(localRows(file, "select count(*) as v from Examination_Student where Examination_Student_dbstate=0 "
                                 "and Examination_Student_electiveid='100'"),
                 QStringList({QString::number(keepstate ? 1000 : 1003)}));
        // Photos as blobs of the central Base64 text; the missing ones logged.
        const QStringList photos = centralRows("select CMS_Image_guid,CMS_Image_content from %1dc.CMS_Image where "
                                               "CMS_Image_guid in (select Examination_Student_pictureGuid "
                                               + students + ") order by 1");
        QVERIFY(photos.size() > 850 && photos.size() < 1003);
        QCOMPARE(localRows(file, "select CMS_Image_guid||'|'||CMS_Image_content as v from CMS_Image order by 1"),
                 photos);
        const QStringList missing = centralRows("select Examination_Student_pictureGuid " + students
                                                + " and Examination_Student_pictureGuid not in (select CMS_Image_guid "
                                                  "from %1dc.CMS_Image)");
        QCOMPARE(missing.size(), 1003 - photos.size());
        for (const QString &guid : missing)
            QVERIFY(log.contains("找不到学生照片" + guid));
        QCOMPARE(log.filter("相片生成结束").size(), 6);
        TzvSqlitectrol pages(nullptr);
        pages.databasename = file;
        QMap<int, QVariantMap> free;
        QVERIFY(pages.queryobjlist("PRAGMA freelist_count", {}, free));
        QVERIFY(free.value(1).contains("freelist_count"));
        QCOMPARE(free.value(1).value("freelist_count").toInt(), 0);

        // A second run makes nothing again.
        log = run("01", true, "按地市生成", keepstate);
        QCOMPARE(log.filter("数据库已存在,未重新生成").size(), 6);
        QCOMPARE(log.filter("开始生成:").size(), 0);
    }

    // The central database cut off while 按地市生成 reads the second school's
    // photos: no school is reported made without them and no file is kept
    // for it or the schools after it; the next run makes each of them whole.
    void testCutOffDuringCityKeepsNoHalfSchool()
    {
        QVERIFY(env->prepareServerFolder(true));
        own = true;
        int counted = 0;
        watch = [&](const QString &line) {
            if (line.startsWith("学生总人数:") && ++counted == 2)
                QVERIFY(ZvCentralSite::cutOff(kUser, true));
        };
        QStringList log = run("01", true, "按地市生成");
        watch = nullptr;
        QVERIFY(ZvCentralSite::cutOff(kUser, false));
        const QStringList schools = centralRows("select Examination_School_schoolCode from %1jc.Examination_School "
                                                "where Examination_School_schoolCode like '01%' order by 1");
        QCOMPARE(schools.size(), 6);
        QCOMPARE(log.filter("生成成功:").size(), 1);
        QCOMPARE(log.filter("生成失败:").size(), 5);
        QVERIFY2(log.filter("中心数据库查询失败:").value(0).contains(
                     "----select CMS_Image_guid,CMS_Image_fileName,CMS_Image_content from CMS_Image where"),
                 qPrintable(log.filter("中心数据库查询失败:").value(0)));
        QCOMPARE(QDir(appdir).entryList({"0*.db*"}, QDir::Files | QDir::Dirs), QStringList({schools.first() + ".db"}));

        log = run("01", true, "按地市生成");
        QCOMPARE(log.filter("数据库已存在,未重新生成"), QStringList({schools.first() + "数据库已存在,未重新生成"}));
        QCOMPARE(log.filter("生成成功:").size(), 5);
        QVERIFY(!log.join('\n').contains("中心数据库查询失败"));
        // Every file holds all candidates of its schools and every photo
        // the central database has of them.
        for (const QString &code : schools) {
            const QString file = code + ".db";
            QStringList guids;
            for (const QString &guid : localRows(file, "select Examination_School_guid as v from Examination_School"))
                guids << "'" + guid + "'";
            QVERIFY(!guids.isEmpty());
            const QString of = "from %1dc.Examination_Student where FK_Examination_School_Student_Guid in (" + guids.join(',') + ")";
            QCOMPARE(localRows(file, "select count(*) as v from Examination_Student"),
                     centralRows("select count(*) " + of));
            QCOMPARE(localRows(file, "select CMS_Image_guid as v from CMS_Image order by 1"),
                     centralRows("select CMS_Image_guid from %1dc.CMS_Image where CMS_Image_guid in (select "
                                 "Examination_Student_pictureGuid " + of + ") order by 1"));
        }
    }

    // A school whose data fails leaves no file and is made by the next run;
    // a school whose copy fails is left out.
    void testFailedSchoolLeavesNoFile()
    {
        QVERIFY(env->prepareServerFolder(true));
        const QStringList last = centralRows("select Examination_School_guid,Examination_School_schoolName from "
                                             "%1jc.Examination_School where Examination_School_schoolCode='0102000003'");
        QCOMPARE(last.size(), 1);
        const QString guid = last.first().split('|').at(0);
        const QString name = last.first().split('|').at(1);
        const QString moved = "update %1dc.Examination_Student set FK_Examination_School_Student_Guid='%2' where "
                              "FK_Examination_School_Student_Guid='%3'";
        QVERIFY(QSqlQuery(central()).exec(moved.arg(kPrefix, "00000000-0000-0000-0000-000000000000", guid)));
        QVERIFY(QDir().mkpath(appdir + "0102000002.db.tmp/x"));
        QStringList log = run("0102", true, "按区县生成");
        QVERIFY(QSqlQuery(central()).exec(moved.arg(kPrefix, guid, "00000000-0000-0000-0000-000000000000")));
        QVERIFY(log.contains("学生数据为0"));
        QVERIFY(log.contains("生成失败:" + name));
        QVERIFY(log.filter("拷贝数据库出错:").value(0).endsWith(",0102000002"));
        QVERIFY(!QFile::exists(appdir + "0102000003.db"));
        QVERIFY(!QFile::exists(appdir + "0102000003.db.tmp"));
        QVERIFY(!QFile::exists(appdir + "0102000002.db"));
        QVERIFY(QFile::exists(appdir + "0102000001.db"));

        QVERIFY(QDir(appdir + "0102000002.db.tmp").removeRecursively());
        log = run("0102", true, "按区县生成");
        QCOMPARE(log.filter("数据库已存在,未重新生成"), QStringList({"0102000001数据库已存在,未重新生成"}));
        QVERIFY(log.contains("生成成功:" + name));
        QCOMPARE(log.filter("生成成功:").size(), 2);
        QVERIFY(QFile::exists(appdir + "0102000003.db") && QFile::exists(appdir + "0102000002.db"));
    }

    // A school's file as proxy.db of a room folder whose client.xml names
    // one of the school's rooms and the school user's account: the room
    // server's teacher page lists the candidates of the central database.
    void testSchoolFileServedByTheRoomServer()
    {
        QVERIFY(env->prepareServerFolder(true));
        const QStringList log = run("0102000001", true, "按学校生成");
        QVERIFY(log.contains("下载验证信息结束"));
        QVERIFY(QFile::remove(appdir + "proxy.db") && QFile::rename(appdir + "0102000001.db", appdir + "proxy.db"));
        const QStringList account = centralRows(
            "select Examination_SchoolUser_RuRA_WEB_Security_User_code,Examination_SchoolUser_RuRA_WEB_Security_User_pass,"
            "Examination_MachineRoom_guid,Examination_MachineRoom_roomName,Examination_School_guid from %1jc.Examination_School "
            "join %1jc.Examination_SchoolUser on FK_Examination_School_SchoolUser_Guid=Examination_School_guid join "
            "%1jc.Examination_MachineRoom on FK_Examination_School_MachineRoom_Guid=Examination_School_guid where "
            "Examination_School_schoolCode='0102000001' order by Examination_MachineRoom_roomName limit 1");
        QCOMPARE(account.size(), 1);
        const QStringList parts = account.first().split('|');
        QFile xml(appdir + "client.xml");
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(xml.readAll());
        xml.close();
        const QList<QPair<QString, QString>> fields = {
            {"username", parts.at(0)}, {"passwd", parts.at(1)}, {"roomguid", parts.at(2)}, {"roomname", parts.at(3)},
            {"examcode", localRows("proxy.db", "select Examination_ExamCode_guid as v from Examination_ExamCode").value(0)}};
        for (const auto &field : fields)
            text.replace(QRegularExpression("<" + field.first + ">[^<]*</" + field.first + ">"),
                         "<" + field.first + ">" + field.second + "</" + field.first + ">");
        QVERIFY(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
        xml.write(text.toUtf8());
        xml.close();

        QProcess server;
        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM),
                                   {{"ZV_APPDIR", env->programDir.path()}, {"TMPDIR", env->socketDir.path()}}));
        const QStringList codes = centralRows(
            "select Examination_Student_RuRA_WEB_Security_User_code,Examination_Student_RuRA_WEB_Security_User_name from "
            "%1dc.Examination_Student where FK_Examination_MachineRoom_Student_Guid='" + parts.at(2) + "' order by 1");
        QVERIFY(!codes.isEmpty());
        QJsonObject page;
        QNetworkAccessManager manager;
        for (int i = 0; i < 100 && page.value("totalItems").toInt() == 0; ++i) {
            QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/teacher/pagedata.ashx").arg(env->httpPort)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            std::unique_ptr<QNetworkReply> reply(manager.post(
                request, "usercode=" + parts.at(0).toUtf8() + "&userpasswd=" + parts.at(1).toUtf8() + "&htmlid=3&page=1"));
            QSignalSpy done(reply.get(), &QNetworkReply::finished);
            done.wait(5000);
            const QByteArray raw = reply->readAll();
            page = QJsonDocument::fromJson(raw).object();
            if (page.value("totalItems").toInt() == 0)
                QTest::qWait(200);
        }
        ZvTest::stopProxy(server, 15000);
        const QByteArray body = QJsonDocument(page).toJson(QJsonDocument::Compact);
        for (const QString &code : codes)
            QVERIFY2(body.contains(code.section('|', 0, 0).toUtf8()) && body.contains(code.section('|', 1, 1).toUtf8()),
                     body.left(400).constData());
    }

    void testAreaChoosesTheSchools_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("message");
        QTest::newRow("province") << "按省份生成" << "01"
                                  << QStringList({"0101000001.db", "0101000002.db", "0101000003.db", "0102000001.db",
                                                  "0102000002.db", "0102000003.db"})
                                  << "";
        QTest::newRow("province without batches") << "按省份生成" << "02" << QStringList() << "场次为空";
        QTest::newRow("county") << "按区县生成" << "0102"
                                << QStringList({"0102000001.db", "0102000002.db", "0102000003.db"}) << "";
        QTest::newRow("school") << "按学校生成" << "0101000002" << QStringList({"0101000002.db"}) << "";
        QTest::newRow("unknown province") << "按省份生成" << "09" << QStringList() << "请确认输入的超级管理员帐号正确";
        QTest::newRow("unknown city") << "按地市生成" << "0'1" << QStringList() << "请确认输入的地市帐号正确";
        QTest::newRow("unknown county") << "按区县生成" << "0109" << QStringList() << "请确认输入的区县帐号正确";
        QTest::newRow("unknown school") << "按学校生成" << "01" << QStringList() << "请确认输入的学校帐号正确";
    }
    void testAreaChoosesTheSchools()
    {
        QFETCH(QString, action);
        QFETCH(QString, account);
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        QVERIFY(env->prepareServerFolder(true));
        const QStringList log = run(account, true, action);
        const QStringList made = QDir(appdir).entryList({"0*.db"}, QDir::Files, QDir::Name);
        if (message == "场次为空") {
            // The second city's administrator has no batches: nothing is made.
            QCOMPARE(log.mid(log.size() - 2), QStringList({"场次为空", "生成基础库失败"}));
            QCOMPARE(made, QStringList());
            QCOMPARE(log.first(), QString("select Examination_School_guid,Examination_School_schoolCode,"
                                          "Examination_School_schoolName from Examination_School where  "
                                          "FK_Examination_City_School_Guid in (select Examination_City_guid from "
                                          "Examination_City where FK_Examination_AdminUser_City_Guid in (?)) order by "
                                          "Examination_School_schoolCode"));
            return;
        }
        QCOMPARE(made, files);
        if (!message.isEmpty())
            QCOMPARE(log, QStringList({message}));
        else
            QCOMPARE(log.filter("生成成功:").size(), files.size());
    }

    // 导入学生 with a sheet of each writer, after 生成标准库 chose the
    // administrator; the file dialogs answer in turn ("" cancels).
    void testStudentImport_data()
    {
        QTest::addColumn<QString>("sheet"); // under tests/data/maintenance, or a case
        QTest::addColumn<QString>("saveas");
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<bool>("down"); // the central database cut off once the sheet is read
        QTest::newRow("xlwt") << "students-xlwt.xls" << "copy.db"
                              << QStringList({"开始时间2014-05-20 09:00:00", "结束时间2014-05-20 10:00:00", "操作完成",
                                              "保存文件成功"})
                              << false;
        QTest::newRow("WriteExcel") << "students-writeexcel.xls" << "copy.db"
                                    << QStringList({"操作完成", "保存文件成功"}) << false;
        QTest::newRow("save cancelled") << "students-xlwt.xls" << ""
                                        << QStringList({"结束时间2014-05-20 10:00:00", "操作完成"}) << false;
        QTest::newRow("save over a file") << "students-xlwt.xls" << "proxy.db"
                                          << QStringList({"操作完成", "保存文件失败数据文件位置为:%1proxybase.db"})
                                          << false;
        QTest::newRow("open cancelled") << "" << "" << QStringList({"开始加载EXCEL数据"}) << false;
        QTest::newRow("missing file") << "nofile.xls" << "" << QStringList({"开始加载EXCEL数据", "excel 文件不存在"})
                                      << false;
        QTest::newRow("no workbook") << "students.txt" << "" << QStringList({"开始加载EXCEL数据", "excel 文件不存在"})
                                     << false;
        // Students without papers are no import: nothing is offered for saving.
        QTest::newRow("central database down")
            << "students-xlwt.xls" << "copy.db" << QStringList({"生成基础库失败", "导入失败,未保存文件"}) << true;
        // A guid names the candidate's answer database: a sheet with one that
        // is not of the guid's shape, or repeats one, is refused whole.
        QTest::newRow("guids refused")
            << "students-guids.xls" << "copy.db"
            << QStringList({"开始加载EXCEL数据", "第4行学生GUID格式不正确", "第5行学生GUID与第3行重复",
                            "第6行学生GUID格式不正确", "第7行学生GUID格式不正确", "第9行学生GUID与第8行重复",
                            "导入失败,未保存文件"})
            << false;
    }
    void testStudentImport()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, saveas);
        QFETCH(QStringList, tail);
        QFETCH(bool, down);
        QVERIFY(env->prepareServerFolder(true));
        own = down;
        QString path = sheet.isEmpty() ? QString() : ZvTest::dataPath("maintenance/" + sheet);
        if (sheet == "students.txt" || sheet == "nofile.xls") {
            path = appdir + (sheet == "students.txt" ? "students.xls" : sheet);
            if (sheet == "students.txt")
                QVERIFY(QFile(path).open(QIODevice::WriteOnly) && QFile(path).exists());
        }
        MainWindow window;
        TZVCustomServiceDialog tool;
        connectTool(tool, window);
        tool.ui->xuehaolineEdit->setText("01");
        tool.ui->checkBox_stard->setChecked(true);
        tool.ui->pushbtn_stardpaper->click();
        QVERIFY(tool.ui->textEdit->toPlainText().endsWith("生成成功\n结束"));
        QVERIFY(QFile::remove(appdir + "proxybase.db"));

        QStringList answers{path, saveas.isEmpty() ? QString() : appdir + saveas};
        QStringList captions;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *files = qobject_cast<QFileDialog *>(top))
                    if (files->isVisible() && !answers.isEmpty()) {
                        // The answer typed as a full path, then accepted.
                        const QString answer = answers.takeFirst();
                        captions << files->windowTitle() + " " + files->nameFilters().join(',');
                        if (answer.isEmpty()) {
                            files->reject();
                        } else {
                            auto *name = files->findChild<QLineEdit *>("fileNameEdit");
                            name->setText(answer);
                            static_cast<QDialog *>(files)->done(QDialog::Accepted);
                        }
                    }
        });
        probe.start();
        if (down)
            watch = [](const QString &line) {
                if (line == "开始加载试卷数据")
                    QVERIFY(ZvCentralSite::cutOff(kUser, true));
            };
        tool.ui->xuehaolineEdit->setText(" 0109000009 ");
        tool.ui->passwdlineEdit->setText("O'Neil学校 ");
        for (QAction *a : tool.stumenu->actions())
            if (a->text() == "导入学生")
                a->trigger();
        probe.stop();
        const QStringList log = tool.ui->textEdit->toPlainText().split('\n');
        QVERIFY2(log.mid(log.size() - tail.size()) == QStringList(tail).replaceInStrings("%1", appdir), qPrintable(log.join(" / ").right(600)));
        QVERIFY(!tool.ui->InputExcelbtn->isEnabled());
        QCOMPARE(captions.value(0), QString("打开对话框 *.xls"));
        if (!tail.contains("操作完成")) {
            QCOMPARE(captions.size(), 1);
            QVERIFY(!QFile::exists(appdir + "copy.db"));
            // Rebuilt to the bare base before the central reads failed.
            QCOMPARE(QFile::exists(appdir + "proxybase.db"), down);
            QVERIFY(!log.contains("操作完成") && !log.contains("保存文件成功"));
            return;
        }
        QCOMPARE(captions.value(1), QString("保存对话框 *.db"));
        QVERIFY(log.contains("标准库流程结束"));
        if (saveas == "copy.db")
            QCOMPARE(fileBytes(appdir + "copy.db"), fileBytes(appdir + "proxybase.db"));
        const QString base = "proxybase.db";
        QCOMPARE(localRows(base, "select Examination_School_schoolCode||'|'||Examination_School_schoolName||'|'||"
                                 "Examination_School_reExam as v from Examination_School"),
                 QStringList({"0109000009|O'Neil学校|0"}));
        QCOMPARE(localRows(base, "select Examination_SchoolUser_RuRA_WEB_Security_User_code||'|'||"
                                 "Examination_SchoolUser_RuRA_WEB_Security_User_name||'|'||"
                                 "Examination_SchoolUser_RuRA_WEB_Security_User_pass as v from Examination_SchoolUser"),
                 QStringList({"0109000009|O'Neil学校|251937"}));
        const QStringList room = localRows(base, "select Examination_MachineRoom_guid||'|'||"
                                                 "Examination_MachineRoom_roomName as v from Examination_MachineRoom");
        QCOMPARE(room.size(), 1);
        QVERIFY(room.first().endsWith("|机房一"));
        const QStringList batch = localRows(
            base, "select Examination_ExamBatch_guid||'|'||Examination_ExamBatch_name||'|'||"
                  "Examination_ExamBatch_startTime||'|'||Examination_ExamBatch_endTime||'|'||"
                  "Examination_ExamBatch_minute||Examination_ExamBatch_activate||Examination_ExamBatch_dbstate as v "
                  "from Examination_ExamBatch");
        QCOMPARE(batch.size(), 1);
        QVERIFY2(batch.first().endsWith("|第一场次|2014-05-20 09:00:00|2014-05-20 10:00:00|6013"),
                 qPrintable(batch.first()));
        // One candidate per row up to the blank row; sex by exact text.
        const QString tag = "|" + room.first().section('|', 0, 0) + "|" + batch.first().section('|', 0, 0);
        QCOMPARE(localRows(base, "select Examination_Student_code||'|'||Examination_Student_name||'|'||"
                                 "Examination_Student_sex||'|'||FK_Examination_MachineRoom_Student_Guid||'|'||"
                                 "Examination_Student_examBatchGuid as v from Examination_Student order by rowid"),
                 QStringList({"0101000001|张三|0" + tag, "0012345|李四|1" + tag, "20140003|欧阳娜|2" + tag,
                              "0000000004|王五|2" + tag, "0000000005|O'Neil|2" + tag}));
        QCOMPARE(localRows(base, "select Examination_Student_guid as v from Examination_Student where "
                                 "Examination_Student_code='0012345'"),
                 QStringList({"6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5"}));
        QCOMPARE(localRows(base, "select count(*) as v from Examination_Student where "
                                 "length(Examination_Student_pass)=6 and upper(Examination_Student_pass)="
                                 "Examination_Student_pass and length(Examination_Student_guid) in (36,38)"),
                 QStringList({"5"}));
    }
};

ZV_TEST(tst_ZvBaseDb)
#include "tst_zvbasedb.moc"

