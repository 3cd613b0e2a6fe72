// The maintenance tool on the central databases that the fixture tool makes
// in the test MariaDB (reached through the ODBC driver name "SQL SERVER"):
// the text of every central statement in its SQL Server form and its MariaDB
// form run on the fixture, the school account list, and the admission-card
// exports by school, county and city with the pages printed to PDF; a page
// whose query fails (a wrong name, the database cut off in the middle) is
// neither written nor kept; card values are text of the page; a password
// holding ";" connects; the exam site's files that the fixture writes,
// served by the central stand-in.
#include "zvtest.h"
#include "zvapptestenv.h"

#include "tzvcustomservicedialog.h"
#include "tzvcustomservicedialogform.h"
#include "zvcentralquery.h"
#include "zvcentralstatements.h"
#include "zvcentralprocess.h"
#include "zvcentralsite.h"
#include "zvproxytest.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextBlock>
#include <QTextEdit>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <memory>

namespace {

const QString kPrefix = QStringLiteral("zvtest_m%1_").arg(QCoreApplication::applicationPid());
// A user of its own: its password holds ";" and braces, and a test cuts
// its access off in the middle of a run.
const QString kUser = QStringLiteral("zvcut_m%1").arg(QCoreApplication::applicationPid());
const QString kUserPassword = QStringLiteral("a;b}c{d=e");

using ZvCentralSite::odbc;

using ZvCentralSite::fixtureDb;
using ZvCentralSite::select;

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QAction *menuAction(TZVCustomServiceDialog &tool, const QString &text)
{
    for (QAction *action : tool.findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The pages written under the program folder, relative paths.
QStringList pages(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace

class tst_ZvAdmissionExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    std::unique_ptr<TZVCustomServiceDialog> tool;
    QTemporaryDir site; // the stand-in's data folder: the demo school and the site files

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server");
        QVERIFY(ZvCentralSite::copyDemo(site.path()));
        QProcess fixture;
        fixture.start(ZvTest::built(ZV_CENTRALDB_PROGRAM), {"--prefix", kPrefix, "--students", "605", "--photo-bytes",
                                                            "20000", "--site", site.path()});
        QVERIFY(fixture.waitForFinished(120000));
        QVERIFY2(fixture.exitCode() == 0, fixture.readAllStandardError().constData());
        QStringList names;
        for (const char *name : {"jc", "dc", "lsjc", "lsdc", "tk", "as"})
            names << kPrefix + name;
        QCOMPARE(fixture.readAllStandardOutput().trimmed(), names.join(' ').toUtf8());
        // The fixture's own shape: leading zeros, photos of about 20 KB, some missing.
        const QList<QStringList> photos = select("select count(*), count(Examination_Student_photo), "
                                                 "min(Examination_Student_RuRA_WEB_Security_User_code), "
                                                 "avg(length(Examination_Student_photo)) from "
                                                 + kPrefix + "dc.Examination_Student");
        QCOMPARE(photos.value(0).mid(0, 3), QStringList({"605", "545", "0000000001"}));
        QVERIFY(photos.value(0).value(3).toDouble() > 12000 && photos.value(0).value(3).toDouble() <= 20000);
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
        const QString program = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        QVERIFY(QDir().mkpath(appdir + "web"));
        for (const char *name : {"web/准考证模版.da", "web/单人模版.da"})
            QVERIFY(QFile::copy(program + "/" + name, appdir + name));
        tool.reset(new TZVCustomServiceDialog);
        tool->initmenu();
        tool->ui->sqllineEdit->setText(odbc(kPrefix + "jc"));
        tool->ui->passwdlineEdit->setText(kPrefix + "lsjc," + kPrefix + "lsdc");
    }
    void cleanup()
    {
        QVERIFY(ZvCentralSite::cutOff(kUser, false));
        tool.reset();
        env.reset();
    }

    void testCentralStatementsInBothForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sqlserver");
        QTest::addColumn<QVariantList>("binds");
        QTest::addColumn<int>("rows");
        QTest::newRow("school accounts")
            << "accounts"
            << "select Examination_School_schoolCode as code,Examination_School_schoolName as name,"
               "Examination_SchoolUser_RuRA_WEB_Security_User_pass as pass from Examination_School left join "
               "dbo.Examination_SchoolUser on Examination_School_guid=FK_Examination_School_SchoolUser_Guid"
            << QVariantList() << 12;
        QTest::newRow("school by code")
            << "school" << "select top 1 * from Examination_School where Examination_School_schoolCode=?"
            << QVariantList({"0101000001"}) << 1;
        QTest::newRow("schools of a county")
            << "county"
            << "select SCHOOL.*,Examination_County_countyName from Examination_School AS SCHOOL INNER JOIN "
               "Examination_County ON SCHOOL.FK_Examination_County_School_Guid=Examination_County.Examination_County_guid"
               " where Examination_County_countyCode=?"
            << QVariantList({"0101"}) << 3;
        QTest::newRow("schools of a city")
            << "city"
            << "select SCHOOL.*,Examination_County_countyName,Examination_City_cityName from Examination_School AS "
               "SCHOOL INNER JOIN Examination_County ON "
               "SCHOOL.FK_Examination_County_School_Guid=Examination_County.Examination_County_guid inner join "
               "Examination_City on FK_Examination_City_School_Guid=Examination_City_guid where "
               "Examination_City_cityCode=?"
            << QVariantList({"01"}) << 6;
        QTest::newRow("admission cards")
            << "cards"
            << "select Examination_Student_RuRA_WEB_Security_User_name username,Examination_Student_sex as sex, "
               "Examination_Student_RuRA_WEB_Security_User_code as usercode, "
               "Examination_Student_RuRA_WEB_Security_User_pass as pass, "
               "Examination_MachineRoom_roomName+Examination_ExamBatch_name AS batchname,"
               "Examination_School_schoolName as schoolname, Examination_ExamBatch_startTime as starttime from "
               "lishi_dc.dbo.Examination_Student AS DC left join lishi_jc.dbo.Examination_ExamBatch AS JCExamBatch "
               "on DC.Examination_Student_examBatchGuid=JCExamBatch.Examination_ExamBatch_guid left join "
               "lishi_jc.dbo.Examination_MachineRoom as JCMachineRoom on  "
               "DC.FK_Examination_MachineRoom_Student_Guid=JCMachineRoom.Examination_MachineRoom_guid left join "
               "lishi_jc.dbo.Examination_School as jcschool on "
               "Examination_School_guid=FK_Examination_School_Student_Guid where "
               "FK_Examination_School_Student_Guid=? order by Examination_Student_RuRA_WEB_Security_User_code"
            << QVariantList({"guid of 0101000001"}) << 51;
        QTest::newRow("server marking")
            << "marking"
            << "select  * from Zizezizidi_ASIResponseItem where Zizezizidi_ASIResponse_assessmentItemScore<>'10.0' "
               "and Zizezizidi_ASIResponse_answerGuids>0"
            << QVariantList() << 1;
    }
    void testCentralStatementsInBothForms()
    {
        QFETCH(QString, name);
        QFETCH(QString, sqlserver);
        QFETCH(QVariantList, binds);
        QFETCH(int, rows);
        auto render = [&](const ZvSqlDialect &d, const QString &jc, const QString &dc) {
            if (name == "accounts")
                return ZvCentralStatements::schoolAccounts(d);
            if (name == "school")
                return ZvCentralStatements::schoolByCode(d);
            if (name == "county")
                return ZvCentralStatements::schoolsOfCounty(d);
            if (name == "city")
                return ZvCentralStatements::schoolsOfCity(d);
            if (name == "cards")
                return ZvCentralStatements::admissionCards(d, jc, dc);
            return ZvCentralStatements::serverMarking(d);
        };
        QCOMPARE(render(ZvSqlDialect(ZvSqlDialect::SqlServer), "lishi_jc", "lishi_dc"), sqlserver);

        ZvCentralQuery central(odbc(kPrefix + "jc"));
        QCOMPARE(central.dialect().dbms(), ZvSqlDialect::MariaDb);
        if (name == "cards")
            binds = {select("select Examination_School_guid from " + kPrefix
                            + "lsjc.Examination_School where Examination_School_schoolCode='0101000001'")
                         .value(0)
                         .value(0)
                         .toUpper()};
        const QMap<int, QVariantMap> result =
            central.rows(render(central.dialect(), kPrefix + "lsjc", kPrefix + "lsdc"), binds);
        QVERIFY2(central.errtext.isEmpty(), qPrintable(central.errtext));
        QCOMPARE(result.size(), rows);
        if (name == "cards") {
            // The school joins on the candidate's school key: every card has it.
            QCOMPARE(result.value(1).value("schoolname").toString(), QString("明德中学"));
            QCOMPARE(result.value(1).value("batchname").toString(), QString("第1考场第1场"));
        }
    }

    void testSchoolAccountsKeepNamesWithCommasAndSchoolsWithoutUser()
    {
        tool->ui->sqllineEdit->setText(" " + odbc(kPrefix + "jc") + " ");
        tool->exportschoolaccounts();
        QCOMPARE(tool->schoolaccounts.size(), 12);
        const QList<QStringList> comma = select("select Examination_School_schoolCode, "
                                                "Examination_SchoolUser_RuRA_WEB_Security_User_pass from "
                                                + kPrefix + "jc.Examination_School join " + kPrefix
                                                + "jc.Examination_SchoolUser on Examination_School_guid="
                                                  "FK_Examination_School_SchoolUser_Guid where "
                                                  "Examination_School_schoolName='育才中学,北校'");
        QCOMPARE(comma.size(), 1);
        const QMap<QString, QString> withComma = tool->schoolaccounts.value(comma.first().first());
        QCOMPARE(withComma.value("name"), QString("育才中学,北校"));
        QCOMPARE(withComma.value("pass"), comma.first().at(1));
        QCOMPARE(withComma.value("code"), comma.first().first());
        const QMap<QString, QString> noUser = tool->schoolaccounts.value("0202000003");
        QCOMPARE(noUser.value("code"), QString("0202000003"));
        QVERIFY(noUser.contains("pass") && noUser.value("pass").isEmpty());
        QCOMPARE(tool->ui->textEdit->toPlainText(), TZVCustomServiceDialog().ui->textEdit->toPlainText());

        // An unreachable server leaves the list empty.
        tool->ui->sqllineEdit->setText("server=127.0.0.1;port=1;database=x");
        tool->exportschoolaccounts();
        QVERIFY(tool->schoolaccounts.isEmpty());
    }

    void testExportsWriteOneCardPerCandidate_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("where"); // the schools of the scope, on the base database
        QTest::addColumn<int>("depth");      // folders above each page
        QTest::newRow("by school") << "导出按学校" << " 0102000001 " << "s.Examination_School_schoolCode='0102000001'" << 0;
        QTest::newRow("by county, two schools of one name") << "导出按区县" << "0101" << "c.Examination_County_countyCode='0101'" << 1;
        QTest::newRow("by city") << "导出按地市" << "02" << "t.Examination_City_cityCode='02'" << 2;
    }
    void testExportsWriteOneCardPerCandidate()
    {
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QString, where);
        QFETCH(int, depth);
        tool->ui->xuehaolineEdit->setText(code);
        menuAction(*tool, action)->trigger();
        const QString log = tool->ui->textEdit->toPlainText();
        QVERIFY2(log.endsWith("生成结束") && !log.contains("生成出现错误"), qPrintable(log));

        const QList<QStringList> schools =
            select("select s.Examination_School_guid, s.Examination_School_schoolName, c.Examination_County_countyName, "
                   "t.Examination_City_cityName from " + kPrefix + "lsjc.Examination_School s join " + kPrefix
                   + "lsjc.Examination_County c on s.FK_Examination_County_School_Guid=c.Examination_County_guid join "
                   + kPrefix + "lsjc.Examination_City t on c.FK_Examination_City_County_Guid=t.Examination_City_guid where "
                   + where);
        const QStringList written = pages(appdir);
        QCOMPARE(written.size(), schools.size());
        QSet<QString> matched;
        for (const QStringList &school : schools) {
            const QList<QStringList> candidates =
                select("select Examination_Student_RuRA_WEB_Security_User_code, coalesce(Examination_Student_sex, 'x') from "
                       + kPrefix + "lsdc.Examination_Student where FK_Examination_School_Student_Guid=? "
                       "order by Examination_Student_RuRA_WEB_Security_User_code", {school.at(0)});
            QVERIFY(candidates.size() >= 50);
            QString expected;
            for (const QStringList &c : candidates)
                expected += c.at(0) + (c.at(1) == "0" ? "男" : c.at(1) == "1" ? "女" : "暂无") + school.at(1) + ";";
            QString page;
            for (const QString &path : written) {
                const QString text = readText(appdir + path);
                QString cards;
                static const QRegularExpression card(
                    "<td>(\\d+)</td><td class=\"k\">密码</td>.*?<td colspan=\"3\">(.*?)</td>", QRegularExpression::DotMatchesEverythingOption);
                static const QRegularExpression sex("<td class=\"k\">性别</td><td>(.*?)</td>");
                auto codes = card.globalMatch(text);
                auto sexes = sex.globalMatch(text);
                while (codes.hasNext() && sexes.hasNext()) {
                    const auto c = codes.next();
                    cards += c.captured(1) + sexes.next().captured(1) + c.captured(2) + ";";
                }
                if (cards != expected)
                    continue;
                QVERIFY2(!matched.contains(path), qPrintable(path));
                matched.insert(path);
                page = text;
                QStringList folders = path.split('/');
                const QString file = folders.takeLast();
                QCOMPARE(folders.size(), depth);
                if (depth == 2)
                    QCOMPARE(folders.first(), school.at(3));
                if (depth >= 1)
                    QCOMPARE(folders.last(), school.at(2));
                QVERIFY2(file.startsWith(school.at(1)), qPrintable(file));
            }
            QVERIFY2(!page.isEmpty(), qPrintable(school.at(1)));
            const int n = candidates.size();
            QCOMPARE(page.count("page-break-after: always;"), n / 3);
            QCOMPARE(page.count("min-height:50px"), n - n / 3);
            QVERIFY(page.endsWith("</body></html>"));
            QVERIFY(page.contains("2014-05-20 09:00:00") || page.contains("2014-05-20 11:00:00")
                    || page.contains("2014-05-20 13:00:00"));
            QVERIFY(!page.contains("诺维"));
        }

        // A second export writes nothing: a page that exists stays as it is.
        for (const QString &path : written)
            QVERIFY(QFile(appdir + path).resize(0));
        menuAction(*tool, action)->trigger();
        QCOMPARE(pages(appdir), written);
        for (const QString &path : written)
            QCOMPARE(QFileInfo(appdir + path).size(), 0);
    }

    void testActionShowsItsLinesWithButtonsAndMenusDisabled()
    {
        // A timer of the server runs while the export runs: it sees the
        // lines come and every button and menu disabled.
        QSet<QString> during;
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, [&] {
            bool anyEnabled = tool->menubar->isEnabled();
            for (QPushButton *b : tool->findChildren<QPushButton *>())
                anyEnabled = anyEnabled || b->isEnabled();
            during.insert(QStringLiteral("%1 %2").arg(anyEnabled ? "enabled" : "disabled")
                              .arg(tool->ui->textEdit->document()->blockCount() > 1 ? "lines" : "empty"));
        });
        tick.start();
        tool->ui->xuehaolineEdit->setText("0101");
        menuAction(*tool, "导出按区县")->trigger();
        tick.stop();
        QVERIFY(during.contains("disabled lines"));
        QVERIFY(!during.contains("enabled lines") && !during.contains("enabled empty"));
        QVERIFY(tool->menubar->isEnabled() && tool->ui->pushButton->isEnabled() && tool->ui->pushButton_14->isEnabled());
        QVERIFY(!tool->ui->pushButton_2->isEnabled() && !tool->ui->pushButton_15->isEnabled()
                && !tool->ui->InputExcelbtn->isEnabled());
    }

    void testSiteFilesReachTheToolThroughTheStandIn()
    {
        ZvCentralProcess central;
        QVERIFY(central.start({"--data", site.path()}));
        const QByteArray ioc = ZvTest::httpGet(central.port, "/AgentList/GetIocXMl?filename=IoC");
        QVERIFY2(ioc.startsWith("+OK"), ioc.constData());
        QDomDocument doc;
        QVERIFY(doc.setContent(ioc.mid(3).trimmed()));
        // The named object's first child holds the System.String value.
        const QDomElement object = doc.documentElement().firstChildElement().firstChildElement();
        QCOMPARE(object.attribute("name"), QString("store1"));
        QCOMPARE(object.firstChildElement().firstChildElement().attribute("type"), QString("System.String"));
        ZvCentralQuery store(object.firstChild().toElement().text());
        // Two sheets (an older and the newest) per answered candidate.
        QCOMPARE(store.row("select count(*) as n from Zizezizidi_ASIResponse").value("n").toInt(), 242);
        QCOMPARE(store.row("select count(*) as n from CMS_File").value("n").toInt(), 121);

        for (const char *name : {"environment", "papertactics", "examstate", "examcontrol"})
            QVERIFY2(ZvTest::httpGet(central.port, QString("/AgentList/GetxmlFile?filename=") + name).startsWith("+OK<"),
                     name);
        for (const char *name : {"missing", "..%2Fschool", "IoC.xml"})
            QVERIFY2(ZvTest::httpGet(central.port, QString("/AgentList/GetxmlFile?filename=") + name).startsWith("-ERR"),
                     name);

        const QString admin = select("select FK_Examination_AdminUser_City_Guid from " + kPrefix
                                     + "jc.Examination_City where Examination_City_cityCode='01'")
                                  .value(0)
                                  .value(0);
        QDomDocument times;
        QVERIFY(times.setContent(ZvTest::httpGet(central.port, "/document/config/" + admin + "/SchoolTime.xml")));
        QCOMPARE(times.documentElement().elementsByTagName("school").size(), 6);
    }

    void testExportsReportWrongInput_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("lastline");
        QTest::newRow("unknown school") << "导出按学校" << "9" << "-" << "请输入正确的学校代码";
        QTest::newRow("unknown county") << "导出按区县" << "9" << "-" << "请输入正确的区县代码";
        QTest::newRow("unknown city") << "导出按地市" << "9" << "-" << "请输入正确的地市代码";
        QTest::newRow("one database name") << "导出按学校" << "0101000001" << "a" << "生成结束";
        QTest::newRow("a name that is not plain") << "导出按学校" << "0101000001" << "a,b;drop" << "生成结束";
    }
    void testExportsReportWrongInput()
    {
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QString, names);
        QFETCH(QString, lastline);
        if (names != "-")
            tool->ui->passwdlineEdit->setText(names);
        tool->ui->xuehaolineEdit->setText(code);
        menuAction(*tool, action)->trigger();
        const QStringList lines = tool->ui->textEdit->toPlainText().split('\n');
        QCOMPARE(lines.last(), lastline);
        if (names != "-")
            QCOMPARE(lines.at(lines.size() - 2), QString("明德中学生成出现错误"));
        QVERIFY(pages(appdir).isEmpty());
    }

    // A page is written only when its query succeeded, and whole: the next
    // run with the query answering makes the pages that failed and keeps
    // the ones made.
    void testFailedCardQueryWritesNoPage_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("names"); // "" for the fixture's history databases
        QTest::addColumn<int>("cutAt");     // the card query at which access ends, 0 for none
        QTest::addColumn<int>("made");      // pages of the failed run
        QTest::newRow("no such history database") << "导出按学校" << "0101000001" << "nosuch" << 0 << 0;
        QTest::newRow("cut off at the second school") << "导出按区县" << "0101" << "" << 2 << 1;
    }
    void testFailedCardQueryWritesNoPage()
    {
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QString, names);
        QFETCH(int, cutAt);
        QFETCH(int, made);
        tool->ui->sqllineEdit->setText(ZvCentralSite::odbc(kPrefix + "jc", kUser, kUserPassword));
        if (!names.isEmpty())
            tool->ui->passwdlineEdit->setText(kPrefix + "lsjc," + kPrefix + names);
        tool->ui->xuehaolineEdit->setText(code);
        int queries = 0;
        QTextEdit *log = tool->ui->textEdit;
        const auto watch = connect(log, &QTextEdit::textChanged, [&] {
            if (log->document()->lastBlock().text().startsWith("select Examination_Student_RuRA_WEB_Security_User_name")
                && ++queries == cutAt)
                QVERIFY(ZvCentralSite::cutOff(kUser, true));
        });
        menuAction(*tool, action)->trigger();
        disconnect(watch);
        QVERIFY(ZvCentralSite::cutOff(kUser, false));
        QStringList lines = log->toPlainText().split('\n');
        const QStringList written = pages(appdir);
        QCOMPARE(written.size(), made);
        QVERIFY2(lines.filter("生成出现错误").size() >= 1, qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter("中心数据库查询失败:").size(), lines.filter("生成出现错误").size());
        QVERIFY(lines.filter("中心数据库查询失败:").first().contains(
            "----select Examination_Student_RuRA_WEB_Security_User_name username"));
        QStringList before;
        for (const QString &page : written)
            before << readText(appdir + page);

        tool->ui->passwdlineEdit->setText(kPrefix + "lsjc," + kPrefix + "lsdc");
        log->clear();
        menuAction(*tool, action)->trigger();
        lines = log->toPlainText().split('\n');
        QCOMPARE(lines.last(), QString("生成结束"));
        QVERIFY(lines.filter("生成出现错误").isEmpty());
        const QStringList now = pages(appdir);
        QCOMPARE(now.size(), action == "导出按学校" ? 1 : 3);
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(readText(appdir + written.at(i)), before.at(i));
        for (const QString &page : now)
            QVERIFY(readText(appdir + page).count("class=\"card\"") >= 50);
    }

    // Names and times of the central rows are the text of the page: markup
    // in a name shows as typed, a start time has no ".000".
    void testCardValuesAreTextOfThePage()
    {
        const QString table = kPrefix + "lsdc.Examination_Student";
        const QList<QStringList> first =
            select("select Examination_Student_guid, Examination_Student_RuRA_WEB_Security_User_name from " + table
                   + " s join " + kPrefix + "lsjc.Examination_School c on c.Examination_School_guid="
                   "s.FK_Examination_School_Student_Guid where Examination_School_schoolCode='0102000003' order by "
                   "Examination_Student_RuRA_WEB_Security_User_code limit 1");
        QCOMPARE(first.size(), 1);
        const QString name = "<b>韩</b> & <i>Co</i>";
        select("update " + table + " set Examination_Student_RuRA_WEB_Security_User_name=? where Examination_Student_guid=?",
               {name, first.first().at(0)});
        tool->ui->xuehaolineEdit->setText("0102000003");
        menuAction(*tool, "导出按学校")->trigger();
        select("update " + table + " set Examination_Student_RuRA_WEB_Security_User_name=? where Examination_Student_guid=?",
               {first.first().at(1), first.first().at(0)});
        const QStringList written = pages(appdir);
        QCOMPARE(written.size(), 1);
        QWebPage page;
        QSignalSpy loaded(&page, &QWebPage::loadFinished);
        page.mainFrame()->load(QUrl::fromLocalFile(appdir + written.first()));
        QVERIFY(loaded.wait(60000));
        const QString shown = page.mainFrame()->toPlainText();
        QVERIFY2(shown.contains("姓名\t" + name + "\t性别"), qPrintable(shown.left(300)));
        QCOMPARE(page.mainFrame()->findAllElements("b").count(), 0);
        static const QRegularExpression time("时间\t(\\S+ \\S+)\n");
        const QString started = time.match(shown).captured(1);
        QVERIFY2(QRegularExpression("^2014-05-20 \\d\\d:00:00$").match(started).hasMatch(), qPrintable(started));
    }

    // security.ini's password holding ";" and braces: the tool's default
    // text keeps it whole and connects.
    void testPasswordWithSemicolonConnects()
    {
        QVERIFY(QDir().mkpath(appdir + "config"));
        QFile ini(appdir + "config/security.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[maintenance]\nhost=127.0.0.1\nport=" + qgetenv("ZV_MYSQL_PORT") + "\nuser=" + kUser.toUtf8()
                  + "\npassword=\"" + kUserPassword.toUtf8() + "\"\n");
        ini.close();
        TZVCustomServiceDialog own;
        own.initmenu();
        QString text = own.ui->sqllineEdit->text();
        QVERIFY2(text.endsWith(";uid=" + kUser + ";pwd={a;b}}c{d=e}"), qPrintable(text));
        // The operator names the database in the field.
        text.replace(";database=db_jc;", ";database=" + kPrefix + "jc;");
        own.ui->sqllineEdit->setText(text);
        own.ui->passwdlineEdit->setText(kPrefix + "lsjc," + kPrefix + "lsdc");
        own.ui->xuehaolineEdit->setText("0101000001");
        menuAction(own, "导出按学校")->trigger();
        QCOMPARE(own.ui->textEdit->toPlainText().split('\n').last(), QString("生成结束"));
        QVERIFY(!own.ui->textEdit->toPlainText().contains("生成出现错误"));
        QCOMPARE(pages(appdir).size(), 1);
    }

    void testPrintedPagesHoldThreeCards_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("51 candidates") << "0101000001";
        QTest::newRow("50 candidates") << "0102000003";
    }
    void testPrintedPagesHoldThreeCards()
    {
        QFETCH(QString, code);
        tool->ui->xuehaolineEdit->setText(code);
        menuAction(*tool, "导出按学校")->trigger();
        const QStringList written = pages(appdir);
        QCOMPARE(written.size(), 1);
        const int n = readText(appdir + written.first()).count("class=\"card\"");
        QWebPage page;
        QSignalSpy loaded(&page, &QWebPage::loadFinished);
        page.mainFrame()->load(QUrl::fromLocalFile(appdir + written.first()));
        QVERIFY(loaded.wait(60000));
        {
            // The file is complete once the printer is gone.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
            printer.setOutputFileName(appdir + "cards.pdf");
            page.mainFrame()->print(&printer);
        }
        QFile pdf(appdir + "cards.pdf");
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        // Page objects: "/Type /Page" (the tree's root is "/Type /Pages").
        int printed = 0;
        for (int at = bytes.indexOf("/Type /Page"); at >= 0; at = bytes.indexOf("/Type /Page", at + 1))
            printed += bytes.mid(at + 11, 1) != "s";
        QCOMPARE(printed, (n + 2) / 3);
    }
};

ZV_TEST(tst_ZvAdmissionExport)
#include "tst_zvadmissionexport.moc"
