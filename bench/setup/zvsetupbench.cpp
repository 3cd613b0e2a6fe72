// The whole-database synchronisation's heavy steps against a running
// central stand-in: both downloads through the wizard's resumable download
// and the rebuild of proxy.db (each step timed), then the total and the
// peak memory of the process.
//   zvsetupbench <stand-in address ending in "/"> <admin guid> <account>
#include "zvcommon.h"
#include "zvproxydb.h"
#include "zvproxyflowdialog.h"
#include "zvroomrebuild.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: zvsetupbench <stand-in address/> <admin guid> <account>\n";
        return 2;
    }
    QTemporaryDir folder;
    appdir = folder.path() + "/";
    qputenv("ZV_APPDIR", folder.path().toLocal8Bit());
    if (!ZvProxyDb::create(appdir + "proxy.db")) {
        QTextStream(stderr) << "cannot write proxy.db\n";
        return 1;
    }
    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    step.start();
    auto report = [&](const char *name) {
        out << QString("%1 %2 ms\n").arg(QString::fromUtf8(name), -16).arg(step.restart()) << Qt::flush;
    };

    ZvproxyflowDialog wizard;
    const QString base = args.at(1);
    const QString school = wizard.downloadfile(0, base + "document/config/" + args.at(2) + "/" + args.at(3) + ".db",
                                               appdir + "stuinfodb");
    if (school != QLatin1String("+OK")) {
        QTextStream(stderr) << school << "\n";
        return 1;
    }
    report("school download");
    const QString paper = wizard.downloadfile(0, base + "document/paper.db", appdir + "paperdb");
    if (paper != QLatin1String("+OK")) {
        QTextStream(stderr) << paper << "\n";
        return 1;
    }
    report("paper download");
    QFile::rename(appdir + "stuinfodb", appdir + "stuinfo.db");
    QFile::rename(appdir + "paperdb", appdir + "paper.db");
    ZvCommon::GetFileMd5(appdir + "stuinfo.db");
    ZvCommon::GetFileMd5(appdir + "paper.db");
    report("digests");
    QString photoerror;
    const ZvRoomRebuild::Outcome built =
        ZvRoomRebuild::build(appdir, args.at(3), 10000, &photoerror, QByteArray(), [&](const char *name) { report(name); });
    if (built.code != 0 || !photoerror.isEmpty()) {
        QTextStream(stderr) << "rebuild failed: " << built.code << " " << photoerror << "\n";
        return 1;
    }
    const int photos = QDir(appdir + "zvproxydata/pic").entryList(QDir::Files).size();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    out << QString("total            %1 ms\n").arg(total.elapsed());
    out << QString("peak memory      %1 MiB\n").arg(usage.ru_maxrss / 1024);
    out << QString("photos           %1\n").arg(photos);
    return 0;
}
