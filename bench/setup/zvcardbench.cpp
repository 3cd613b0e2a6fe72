// The room's admission cards for a big school: N students (default 1000)
// with a photo of B bytes each (default 20480) in a fresh proxy.db; the
// standard template of the central stand-in's demo school; the query, the
// page and the desktop file as the menu action makes them. Prints each
// step's time, the total, the page size and the peak memory, and `uptime`
// (the machine may be shared). Goal: under 5 s and 300 MB.
//   zvcardbench [students [photobytes]]
#include "tzvsqlitectrol.h"
#include "zvadmissioncard.h"
#include "zvcommon.h"
#include "zvproxydb.h"
#include "zvreadonlyquery.h"
#include "zvserverhost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int students = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const int photobytes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20480;
    QTemporaryDir folder;
    appdir = folder.path() + "/";
    qputenv("ZV_APPDIR", folder.path().toLocal8Bit());
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (folder.path() + "/.config").toLocal8Bit());

    // The room: students with photos of their own.
    if (!ZvProxyDb::create(appdir + "proxy.db") || !QDir().mkpath(appdir + "zvproxydata/pic")) {
        out << "cannot write the room\n";
        return 1;
    }
    QByteArray sql;
    for (int i = 0; i < students; ++i) {
        const QString guid = QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0'));
        sql += QStringLiteral("insert into Examination_Student(Examination_Student_guid,Examination_Student_code,"
                              "Examination_Student_name,Examination_Student_sex,Examination_Student_identity,"
                              "Examination_Student_pass,Examination_Student_pictureGuid) values "
                              "('%1','2026%2','考生%2',%3,'110101200801010%2','pw%2','%1');")
                   .arg(guid)
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .arg(i % 2)
                   .toUtf8();
        QByteArray photo(photobytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(photo.data()), photobytes / 4);
        QFile file(appdir + "zvproxydata/pic/" + guid + ".jpg");
        if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size()) {
            out << "cannot write the photos\n";
            return 1;
        }
    }
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = QStringLiteral("proxy.db");
    if (!sqlite.exectran(sql)) {
        out << "cannot write the students\n";
        return 1;
    }
    QFile document(QStringLiteral(ZV_SOURCE_DIR) + "/tools/central/demo/document/standard.xml");
    ZvAdmissionCard::Template form;
    if (!document.open(QIODevice::ReadOnly) || !ZvAdmissionCard::parsetemplate(document.readAll(), &form)) {
        out << "cannot read the template\n";
        return 1;
    }

    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    step.start();
    QMap<int, QVariantMap> rows;
    QString error;
    if (!ZvReadOnlyQuery::run(appdir + "proxy.db", form.query, QStringLiteral("Examination_Student"), &rows, &error)) {
        out << "query: " << error << "\n";
        return 1;
    }
    out << "query " << rows.size() << " rows   " << step.restart() << " ms\n";
    const QString page = ZvAdmissionCard::buildpage(form, rows, QStringLiteral("301机房"), QStringLiteral("示范实验中学"),
                                                    appdir + "zvproxydata/pic/");
    rows.clear();
    out << "page " << page.size() << " characters   " << step.restart() << " ms\n";
    if (!ZvServerHost::instance()->SaveFileandOpen(QStringLiteral("示范实验中学-考生准考证"), page)) {
        out << "cannot write the page\n";
        return 1;
    }
    out << "desktop file   " << step.restart() << " ms\n";
    out << "total   " << total.elapsed() << " ms (goal < 5000)\n";
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    out << "peak memory   " << usage.ru_maxrss / 1024 << " MB (goal < 300)\n";
    QProcess uptime;
    uptime.start(QStringLiteral("uptime"), QStringList());
    uptime.waitForFinished(5000);
    out << "uptime: " << QString::fromLocal8Bit(uptime.readAllStandardOutput()).trimmed() << "\n";
    return 0;
}
