#include "zvlocalreset.h"

#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvproxydb.h"

#include <QFile>
#include <QFileInfo>

std::atomic<int> studentcount{0};

namespace {

// Whether the file at path holds exam data worth keeping: any school,
// student or exam code row, or a file that does not read as a room
// database at all (kept rather than lost).
bool holdsExamData(const QString &name)
{
    if (!QFileInfo::exists(appdir + name))
        return false;
    tzvmodelparent reader(nullptr);
    reader.databasename = name;
    const QString rows = reader.Getobjliststr(
        QStringLiteral("select (select count(1) from Examination_School)+(select count(1) from Examination_Student)"
                       "+(select count(1) from Examination_ExamCode)"),
        1);
    bool number = false;
    const int count = rows.toInt(&number);
    return !number || count > 0;
}

} // namespace

namespace ZvLocalReset {

bool run(QString &err, int mode)
{
    ZvCommon::deleteDir(appdir + QStringLiteral("zvproxydata/db"));
    ZvCommon::deleteDir(appdir + QStringLiteral("zvproxydata/dbback"));
    const QByteArray templateDb = ZvProxyDb::templateBytes();
    const QString proxy = appdir + QStringLiteral("proxy.db");
    // The set-aside copy holds the whole database, and the new file starts
    // without the old one's log.
    const bool written = TzvSqlitectrol::wholeFile(proxy, [&] {
        if (mode > 0 && holdsExamData(QStringLiteral("proxy.db"))) {
            QFile::remove(appdir + QStringLiteral("backproxy"));
            QFile::rename(proxy, appdir + QStringLiteral("backproxy"));
        }
        ZvCommon::deleteDir(appdir + QStringLiteral("back"));
        return !templateDb.isEmpty() && ZvCommon::WriteStrFromFile(proxy, templateDb);
    });
    if (!written) {
        err = appdir + QStringLiteral("proxy.db文件被占用。");
        return false;
    }
    for (const char *name : {"config/clearrecordtime.da", "config/back.da", "stuinfo.db", "paper.db", "config/soft.da",
                             "papermodule.xml", "zvproxydata/printrecord.html"})
        QFile::remove(appdir + QString::fromLatin1(name));
    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("back"));
    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("zvproxydata/db"));
    studentcount = 0;
    return true;
}

} // namespace ZvLocalReset
