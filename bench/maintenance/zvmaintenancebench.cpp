// The maintenance tool's re-scoring runs on N waiting candidates: the
// fixture tool makes the central databases in the test MariaDB (every fifth
// of 5 N candidates waits, with C choice answers and Z zvip documents),
// the central stand-in serves the exam site's files, and the dialog runs
// 按地市测评 for both cities with the assessment component of the built
// server's program folder. Prints the candidates scored, the seconds and
// the load average.
//
//   zvmaintenancebench [N [C Z]]   (default 1000 2 2; env: ZV_MYSQL_PORT, ZV_MYSQL_USER, ZV_MYSQL_PASSWORD)
#include "tzvcustomservicedialog.h"
#include "tzvcustomservicedialogform.h"
#include "zvcommon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextEdit>
#include <cstdio>

namespace {

QString odbc(const QString &database)
{
    return "server=127.0.0.1;port=" + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + database
           + ";uid=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";pwd=" + qEnvironmentVariable("ZV_MYSQL_PASSWORD");
}

QString loadavg()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int waiting = argc > 1 ? QString(argv[1]).toInt() : 1000;
    const QString choices = argc > 3 ? QString(argv[2]) : QStringLiteral("2");
    const QString operations = argc > 3 ? QString(argv[3]) : QStringLiteral("2");
    const QString build = QStringLiteral(ZV_BUILD_DIR);
    const QString source = QStringLiteral(ZV_SOURCE_DIR);
    QTemporaryDir site, program;
    const QString demo = source + "/tools/central/demo";
    for (QDirIterator it(demo, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString from = it.next();
        const QString to = site.path() + "/" + QDir(demo).relativeFilePath(from);
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
    const QString prefix = QStringLiteral("zvtest_bench%1_").arg(QCoreApplication::applicationPid());
    QProcess fixture;
    fixture.start(build + "/tools/centraldb/zvcentraldb",
                  {"--prefix", prefix, "--students", QString::number(waiting * 5), "--photo-bytes", "0", "--site",
                   site.path(), "--choice-answers", choices, "--operation-answers", operations});
    if (!fixture.waitForFinished(600000) || fixture.exitCode() != 0) {
        std::fprintf(stderr, "fixture: %s\n", fixture.readAllStandardError().constData());
        return 1;
    }
    QProcess central;
    central.start(build + "/tools/central/zvcentral", {"0", "--data", site.path()});
    if (!central.waitForStarted(10000) || !central.waitForReadyRead(10000))
        return 1;
    const QString port = QString::fromLatin1(central.readLine().trimmed());

    appdir = program.path() + "/";
    const QString server = build + "/programs/ZVProxy";
    for (const QString &library : QDir(server).entryList({"lib*.so"}, QDir::Files))
        QFile::copy(server + "/" + library, appdir + library);
    qputenv("ZV_DRIVES", (program.path() + "/drives").toLocal8Bit());
    QDir().mkpath(program.path() + "/drives/c/myexam");

    TZVCustomServiceDialog tool;
    tool.initmenu();
    tool.ui->sqllineEdit->setText(odbc(prefix + "jc"));
    tool.ui->dclineEdit->setText(odbc(prefix + "dc"));
    tool.ui->tikulineEdit->setText(odbc(prefix + "tk"));
    tool.ui->kaowu_lineEdit->setText("http://127.0.0.1:" + port + "/");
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
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("re-scored %d of %d waiting candidates (%s choice, %s zvip answers each) in %.1f s; load average %s "
                "before, %s after\n",
                scored, waiting, qPrintable(choices), qPrintable(operations), seconds, qPrintable(before), qPrintable(loadavg()));
    central.kill();
    central.waitForFinished(5000);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "bench-drop");
        db.setHostName("127.0.0.1");
        db.setPort(qEnvironmentVariableIntValue("ZV_MYSQL_PORT"));
        db.setUserName(qEnvironmentVariable("ZV_MYSQL_USER"));
        db.setPassword(qEnvironmentVariable("ZV_MYSQL_PASSWORD"));
        if (db.open())
            for (const char *name : {"jc", "dc", "lsjc", "lsdc", "tk", "as"})
                QSqlQuery(db).exec("drop database if exists " + prefix + name);
    }
    QSqlDatabase::removeDatabase("bench-drop");
    return scored == waiting ? 0 : 1;
}
