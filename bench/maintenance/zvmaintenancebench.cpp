// The maintenance tool's measures on the central fixture in the test MariaDB
// (source build/test-services.env first). Each run makes its own fixture with
// the fixture tool and serves the exam site's files with the central
// stand-in; prints the figures and `uptime`.
//
//   zvmaintenancebench rescore [N [C Z]]
//     按地市测评 for both cities on N waiting candidates (every fifth of 5 N
//     candidates waits, with C choice answers and Z zvip documents; default
//     2 and 2), with the assessment component of the built server's program
//     folder.
//   zvmaintenancebench generate [candidates] [papers] [questions]
//     One school of `candidates` (default 1000) with photos, from 开始生成 to
//     生成成功 (makeschooldata), beside the same central reads alone and the
//     same keyed writes alone; and 生成标准库 (makebasedb) for an
//     administrator of `papers` (default 10) papers with `questions`
//     (default 60) choice questions each (a picture on the second question,
//     every third from the eighth and the first option: 200 for 10 x 60).
//   zvmaintenancebench generate city [schools] [candidates]
//     按地市生成 for a city of `schools` (default 50, even) schools of
//     `candidates` (default 600) candidates with photos each: the time from
//     the first 开始生成 to the last 生成成功 and the peak resident memory.
#include "mainwindow.h"
#include "tzvcustomservicedialog.h"
#include "tzvcustomservicedialogform.h"
#include "tzvstudent.h"
#include "zvcentralquery.h"
#include "zvcentralstatements.h"
#include "zvcommon.h"
#include "zvsyncsql.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

namespace {

const char kUsage[] =
    "usage: zvmaintenancebench rescore [N [C Z]]\n"
    "       zvmaintenancebench generate [candidates] [papers] [questions]\n"
    "       zvmaintenancebench generate city [schools] [candidates]\n"
    "  rescore   按地市测评 for both cities on N waiting candidates (default 1000), each with\n"
    "            C choice answers and Z zvip answers (default 2 and 2)\n"
    "  generate  one school of `candidates` (default 1000) with photos (makeschooldata,\n"
    "            beside its central reads and keyed writes alone) and 生成标准库 for\n"
    "            `papers` (default 10) papers of `questions` (default 60) choice questions\n"
    "  generate city  按地市生成 for a city of `schools` (default 50, even) schools of\n"
    "            `candidates` (default 600) candidates with photos: time from the first\n"
    "            开始生成 to the last 生成成功 and peak resident memory\n"
    "Needs ZV_MYSQL_PORT, ZV_MYSQL_USER, ZV_MYSQL_PASSWORD (source build/test-services.env).\n";

// The test database user has rights on zvtest% only.
QString prefix()
{
    return QStringLiteral("zvtest_bench%1_").arg(QCoreApplication::applicationPid());
}

QString odbc(const QString &database)
{
    return "server=127.0.0.1;port=" + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + prefix() + database
           + ";uid=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";pwd=" + qEnvironmentVariable("ZV_MYSQL_PASSWORD");
}

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

QString loadavg()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : QString();
}

// The central fixture and the stand-in serving the exam site's files.
class Central
{
public:
    bool start(const QStringList &fixtureArguments, QTextStream &out)
    {
        const QString demo = QStringLiteral(ZV_SOURCE_DIR "/tools/central/demo");
        for (QDirIterator it(demo, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString from = it.next();
            const QString to = site.path() + "/" + QDir(demo).relativeFilePath(from);
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(from, to);
        }
        QProcess fixture;
        fixture.start(ZV_BINARY_DIR "/tools/centraldb/zvcentraldb",
                      QStringList{"--prefix", prefix(), "--site", site.path()} + fixtureArguments);
        if (!fixture.waitForFinished(600000) || fixture.exitCode() != 0) {
            out << "fixture failed: " << fixture.readAllStandardError() << "\n";
            return false;
        }
        stand.start(ZV_BINARY_DIR "/tools/central/zvcentral", {"0", "--data", site.path()});
        if (!stand.waitForStarted() || !stand.waitForReadyRead(10000))
            return false;
        url = "http://127.0.0.1:" + QString(stand.readLine()).trimmed() + "/";
        return true;
    }

    ~Central()
    {
        stand.kill();
        stand.waitForFinished();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "drop");
            db.setHostName("127.0.0.1");
            db.setPort(qEnvironmentVariableIntValue("ZV_MYSQL_PORT"));
            db.setUserName(qEnvironmentVariable("ZV_MYSQL_USER"));
            db.setPassword(qEnvironmentVariable("ZV_MYSQL_PASSWORD"));
            if (db.open())
                for (const char *name : {"jc", "dc", "lsjc", "lsdc", "tk", "as"})
                    QSqlQuery(db).exec("drop database if exists " + prefix() + name);
        }
        QSqlDatabase::removeDatabase("drop");
    }

    QString url;

private:
    QTemporaryDir site;
    QProcess stand;
};

void connect(TZVCustomServiceDialog &tool, const QString &url)
{
    tool.initmenu();
    tool.ui->sqllineEdit->setText(odbc("jc"));
    tool.ui->dclineEdit->setText(odbc("dc"));
    tool.ui->tikulineEdit->setText(odbc("tk"));
    tool.ui->kaowu_lineEdit->setText(url);
}

// The tool's program folder, where it writes its databases.
void useProgramFolder(const QTemporaryDir &folder)
{
    appdir = folder.path() + "/";
    qputenv("ZV_APPDIR", folder.path().toLocal8Bit());
}

// Answers the tool's message boxes (the log names what failed), printing
// their text, so that a fixture the tool refuses ends the run.
class BoxCloser
{
public:
    explicit BoxCloser(QTextStream &out)
    {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&out] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(top))
                    if (box->isVisible()) {
                        out << "message box: " << box->windowTitle() << ": " << box->text() << "\n";
                        box->done(0);
                    }
        });
        timer.start();
    }

private:
    QTimer timer;
};

void printUptime(QTextStream &out)
{
    QProcess uptime;
    uptime.start("uptime", QStringList());
    uptime.waitForFinished();
    out << "uptime:" << uptime.readAllStandardOutput();
}

int rescore(int waiting, int choices, int operations, QTextStream &out)
{
    Central central;
    if (!central.start({"--students", QString::number(waiting * 5), "--photo-bytes", "0", "--choice-answers",
                        QString::number(choices), "--operation-answers", QString::number(operations)},
                       out))
        return 1;
    QTemporaryDir program;
    appdir = program.path() + "/";
    const QString server = QStringLiteral(ZV_BINARY_DIR "/programs/ZVProxy");
    for (const QString &library : QDir(server).entryList({"lib*.so"}, QDir::Files))
        QFile::copy(server + "/" + library, appdir + library);
    qputenv("ZV_DRIVES", (program.path() + "/drives").toLocal8Bit());
    QDir().mkpath(program.path() + "/drives/c/myexam");

    TZVCustomServiceDialog tool;
    connect(tool, central.url);
    QAction *city = nullptr;
    for (QAction *action : tool.findChildren<QAction *>())
        if (action->text() == QStringLiteral("按地市测评"))
            city = action;
    const QString before = loadavg();
    QElapsedTimer timer;
    timer.start();
    int scored = 0;
    for (const char *code : {"01", "02"}) {
        tool.ui->xuehaolineEdit->setText(code);
        city->trigger();
        scored += tool.ui->textEdit->toPlainText().count(QStringLiteral("测评成功"));
    }
    out << "re-scored " << scored << " of " << waiting << " waiting candidates (" << choices << " choice, "
        << operations << " zvip answers each) in " << seconds(timer)
        << " s; load average " << before << " before, " << loadavg() << " after\n";
    printUptime(out);
    return scored == waiting ? 0 : 1;
}

int generate(int candidates, int papers, int questions, QTextStream &out)
{
    Central central;
    if (!central.start({"--students", "0", "--first-school", QString::number(candidates), "--papers",
                        QString::number(papers), "--questions", QString::number(questions), "--operation-answers", "0"},
                       out))
        return 1;
    QTemporaryDir folder;
    useProgramFolder(folder);
    BoxCloser boxes(out);
    TZVCustomServiceDialog tool;
    connect(tool, central.url);
    tool.ui->checkBox_stard->setChecked(true);
    ZvCentralQuery base(odbc("jc"));
    tool.adminguid = base.row("select Examination_AdminUser_guid from Examination_AdminUser where "
                              "Examination_AdminUser_RuRA_WEB_Security_User_code='01'")
                         .value("Examination_AdminUser_guid")
                         .toString();
    const QString school = base.row("select Examination_School_guid from Examination_School where "
                                    "Examination_School_schoolCode='0101000001'")
                               .value("Examination_School_guid")
                               .toString();

    QElapsedTimer timer;
    timer.start();
    const bool made = tool.makebasedb(QString());
    const double standard = seconds(timer);

    // One school: the whole data copy.
    QFile::copy(appdir + "proxybase.db", appdir + "school.db");
    timer.restart();
    const bool filled = tool.makeschooldata(school, appdir + "school.db");
    const double whole = seconds(timer);

    // The same central reads alone; a read that fails makes the figure void.
    timer.restart();
    ZvCentralQuery current(odbc("dc"));
    bool readfailed = false;
    const QMap<int, QVariantMap> schools =
        base.rows(ZvCentralStatements::schoolAndBorrowers(base.dialect()), {school, school});
    readfailed = readfailed || base.failed();
    QVariantList list;
    for (const QVariantMap &row : schools)
        list << row.value("Examination_School_guid");
    base.rows(ZvCentralStatements::rowsOf(base.dialect(), "Examination_SchoolUser",
                                          "FK_Examination_School_SchoolUser_Guid", list.size()),
              list);
    readfailed = readfailed || base.failed();
    base.rows(ZvCentralStatements::rowsOf(base.dialect(), "Examination_MachineRoom",
                                          "FK_Examination_School_MachineRoom_Guid", list.size()),
              list);
    readfailed = readfailed || base.failed();
    const QMap<int, QVariantMap> students =
        current.rows(ZvCentralStatements::schoolStudents(current.dialect(), list.size()), list);
    readfailed = readfailed || current.failed();
    QVariantList photoguids;
    for (const QVariantMap &row : students)
        photoguids << row.value("Examination_Student_pictureGuid");
    QList<QVariantMap> photos;
    for (int from = 0; from < photoguids.size(); from += 200) {
        const QVariantList chunk = photoguids.mid(from, 200);
        for (const QVariantMap &row :
             current.rows("select CMS_Image_guid,CMS_Image_fileName,CMS_Image_content from CMS_Image where "
                          "CMS_Image_guid in (" + ZvCentralStatements::markers(chunk.size()) + ")",
                          chunk))
            photos << row;
        readfailed = readfailed || current.failed();
    }
    const double reads = seconds(timer);

    // The same keyed writes alone.
    QFile::copy(appdir + "proxybase.db", appdir + "writes.db");
    timer.restart();
    tzvStudent student;
    student.databasename = "writes.db";
    for (auto it = students.cbegin(); it != students.cend(); ++it) {
        QVariantMap row;
        for (auto c = it.value().cbegin(); c != it.value().cend(); ++c)
            row.insert(c.key().startsWith("FK_") ? c.key() : QString(c.key()).remove("Examination_Student_"), c.value());
        student.resultlist.insert(it.key(), row);
    }
    student.Insertmaplist(1000);
    student.updatesql(student.Resetstubyguid("select Examination_Student_guid from Examination_Student ").toUtf8());
    ZvSyncSql writes(QStringLiteral("writes.db"));
    for (int from = 0; from < photos.size(); from += 200) {
        QList<ZvBoundSql> chunk;
        for (const QVariantMap &row : photos.mid(from, 200))
            chunk << ZvBoundSql{"insert into CMS_Image(CMS_Image_guid,CMS_Image_fileName,CMS_Image_content) "
                                "values (?,?,?)",
                                {row.value("CMS_Image_guid"), row.value("CMS_Image_fileName"),
                                 row.value("CMS_Image_content").toByteArray()}};
        writes.run(chunk, "bench");
    }
    const double written = seconds(timer);

    const QString pictures = QString::number(QDir(appdir + "pic").entryList(QDir::Files).size());
    out << QStringLiteral("生成标准库, ") << papers << " papers of " << questions << " questions, " << pictures
        << " pictures: " << standard << " s (" << (made ? "done" : "failed") << ")\n";
    out << "one school, " << students.size() << " candidates, " << photos.size() << " photos: " << whole << " s ("
        << (filled ? "done" : "failed") << ")\n";
    out << "  central reads alone: " << reads << " s" << (readfailed ? " (a read failed)" : "")
        << "; keyed writes alone: " << written << " s; ratio " << whole / (reads + written) << "\n";
    if (!made || !filled)
        out << tool.ui->textEdit->toPlainText().right(2000) << "\n";
    printUptime(out);
    return made && filled && !readfailed ? 0 : 1;
}

// 按地市生成 run from the tool's menu, as a room server's window has it.
int generateCity(int schools, int candidates, QTextStream &out)
{
    if (schools < 4 || schools % 2 != 0 || candidates < 1) {
        out << "a city has an even number of schools, at least 4 (two counties), and candidates\n";
        return 2;
    }
    Central central;
    if (!central.start({"--students", "0", "--schools", QString::number(schools / 2), "--first-city",
                        QString::number(schools * candidates)},
                       out))
        return 1;
    QTemporaryDir folder;
    useProgramFolder(folder);
    BoxCloser boxes(out);
    MainWindow window;
    TZVCustomServiceDialog tool;
    tool.mainwindow = &window;
    connect(tool, central.url);
    tool.ui->xuehaolineEdit->setText("01");
    QAction *city = nullptr;
    for (QAction *action : tool.madepapermenu->actions())
        if (action->text() == QStringLiteral("按地市生成"))
            city = action;

    // The log's lines as they come: first 开始生成, last 生成成功.
    QElapsedTimer timer;
    qint64 first = -1, last = -1;
    int made = 0, failed = 0;
    QObject::connect(tool.ui->textEdit, &QTextEdit::textChanged, [&] {
        const QString line = tool.ui->textEdit->document()->lastBlock().text();
        if (line.startsWith(QStringLiteral("开始生成:")) && first < 0)
            first = timer.nsecsElapsed();
        else if (line.startsWith(QStringLiteral("生成成功:"))) {
            last = timer.nsecsElapsed();
            ++made;
        } else if (line.startsWith(QStringLiteral("生成失败:")))
            ++failed;
    });
    timer.start();
    city->trigger();
    const double whole = seconds(timer);
    const double generation = first >= 0 && last >= first ? (last - first) / 1e9 : -1;

    // Every school's file, with its candidates (a lender's file holds its borrowers' too).
    int files = 0, rows = 0;
    for (const QString &name : QDir(appdir).entryList({"01*.db"}, QDir::Files)) {
        ++files;
        rows += int(ZvSyncSql(name).count({"select count(*) from Examination_Student", {}}, "bench"));
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    out << QStringLiteral("按地市生成, ") << schools << " schools of " << candidates << " candidates with photos: "
        << made << " made, " << failed << " failed, " << files << " files holding " << rows << " candidates\n";
    out << QStringLiteral("  开始生成 to 生成成功: ") << generation << " s (whole action " << whole
        << " s); peak resident memory " << usage.ru_maxrss / 1024 << " MB\n";
    const bool ok = made == schools && failed == 0 && files == schools && rows >= schools * candidates;
    if (!ok)
        out << tool.ui->textEdit->toPlainText().right(2000) << "\n";
    printUptime(out);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    const QStringList arguments = app.arguments().mid(1);
    const QString measure = arguments.value(0);
    auto number = [&](int index, int fallback) {
        return arguments.size() > index ? arguments.at(index).toInt() : fallback;
    };
    if (measure != "rescore" && measure != "generate") {
        out << QString::fromUtf8(kUsage);
        return measure == "--help" || measure == "-h" ? 0 : 2;
    }
    if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT")) {
        out << "no database server: source build/test-services.env\n";
        return 1;
    }
    if (measure == "rescore")
        return rescore(number(1, 1000), number(2, 2), number(3, 2), out);
    if (arguments.value(1) == "city")
        return generateCity(number(2, 50), number(3, 600), out);
    return generate(number(1, 1000), number(2, 10), number(3, 60), out);
}
