#include "zvlocalreset.h"

#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvproxydb.h"
#include "zvsqlcipher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

std::atomic<int> studentcount{0};

namespace {

const char kAnswers[] = "zvproxydata/db";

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

bool holdsAnswers()
{
    return !QDir(appdir + QLatin1String(kAnswers))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

// The template waiting in a set-aside folder marks the set-aside as
// unfinished; its rename over proxy.db finishes it in one step.
QString markIn(const QString &folder)
{
    return folder + QStringLiteral("/unfinished");
}

// Stays in the folder from before the template replaces proxy.db until
// log.txt names the folder and the room is cleaned up; holds the mode.
QString unnamedIn(const QString &folder)
{
    return folder + QStringLiteral("/unnamed");
}

// The folders under resetback/ (newest first) that hold the given marker.
QStringList foldersWith(QString (*marker)(const QString &))
{
    const QString base = appdir + QStringLiteral("resetback/");
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList found;
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        if (QFileInfo::exists(marker(base + *name)))
            found << base + *name;
    return found;
}

// The newest folder under resetback/ that a killed set-aside left unfinished,
// or empty.
QString unfinishedFolder()
{
    return foldersWith(markIn).value(0);
}

// The mode the set-aside in folder was run with (1 when not known).
int modeIn(const QString &folder)
{
    QString text;
    ZvCommon::getStrFromFile(unnamedIn(folder), text);
    bool number = false;
    const int mode = text.trimmed().toInt(&number);
    return number ? mode : 1;
}

// Once the template is proxy.db, while no write can add to them: the old
// room's standby journal goes, and its database is kept as backproxy when
// mode asks.
void closeRoom(const QString &folder, int mode)
{
    ZvCommon::deleteDir(appdir + QStringLiteral("back"));
    if (mode > 0 && !folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/proxy.db"))) {
        QFile::remove(appdir + QStringLiteral("backproxy"));
        QFile::copy(folder + QStringLiteral("/proxy.db"), appdir + QStringLiteral("backproxy"));
    }
}

// Then log.txt names the folder, what the old room left is cleaned up, and
// the folder's unnamed marker goes last.
void nameAndClean(const QString &folder)
{
    if (!folder.isEmpty())
        ZvCommon::AppendLogLine(QStringLiteral("本地数据已移至") + folder);
    ZvCommon::deleteDir(appdir + QStringLiteral("zvproxydata/dbback"));
    for (const char *name : {"config/clearrecordtime.da", "config/back.da", "stuinfo.db", "paper.db", "config/soft.da",
                             "papermodule.xml", "zvproxydata/printrecord.html"})
        QFile::remove(appdir + QString::fromLatin1(name));
    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("back"));
    ZvCommon::CreateDirIfMissing(appdir + QLatin1String(kAnswers));
    if (!folder.isEmpty())
        QFile::remove(unnamedIn(folder));
}

// Marks folder unfinished and unnamed, copies proxy.db (its log already
// folded in by the caller's gate) over any earlier copy there, and moves the
// answer databases into folder, beside any moved there before; moved
// receives where. On a failure the answer databases stay where they were;
// err names the file.
bool setAside(const QString &folder, const QByteArray &templateDb, int mode, bool room, bool answers,
              QString &moved, QString &err)
{
    const QString proxy = appdir + QStringLiteral("proxy.db");
    if (!QDir().mkpath(folder)) {
        err = folder + QStringLiteral("文件被占用。");
        return false;
    }
    if (templateDb.isEmpty()) {
        err = proxy + QStringLiteral("文件被占用。");
        return false;
    }
    // The marks are on disk before anything moves; unnamed follows unfinished.
    if (!ZvCommon::WriteWholeFile(markIn(folder), templateDb)
        || !ZvCommon::WriteWholeFile(unnamedIn(folder), QByteArray::number(mode))
        || !ZvCommon::SyncFileSystem(folder)) {
        err = folder + QStringLiteral("文件被占用。");
        return false;
    }
    if (room) {
        QFile::remove(folder + QStringLiteral("/proxy.db"));
        if (!QFile::copy(proxy, folder + QStringLiteral("/proxy.db"))) {
            err = proxy + QStringLiteral("文件被占用。");
            return false;
        }
    }
    if (!answers)
        return true;
    QString target = folder + QStringLiteral("/db");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder + QStringLiteral("/db-") + QString::number(n);
    // One rename of the folder: every answer database is in place or moved.
    if (!QDir().rename(appdir + QLatin1String(kAnswers), target)) {
        err = appdir + QLatin1String(kAnswers) + QStringLiteral("文件被占用。");
        return false;
    }
    moved = target;
    return true;
}

} // namespace

namespace ZvLocalReset {

QString newAsideFolder()
{
    const QString base = appdir + QStringLiteral("resetback/")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    QString folder = base;
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = base + QLatin1Char('-') + QString::number(n);
    return folder;
}

bool run(QString &err, int mode, QString *aside)
{
    const QByteArray templateDb = ZvProxyDb::templateBytes();
    const QString proxy = appdir + QStringLiteral("proxy.db");
    QString folder;
    // The set-aside copy holds the whole database, and the new file starts
    // without the old one's log.
    const bool written = TzvSqlitectrol::wholeFile(proxy, [&] {
        const bool room = holdsExamData(QStringLiteral("proxy.db"));
        const bool answers = holdsAnswers();
        // A set-aside a kill left unfinished is finished into its folder, so
        // that one folder holds all the room's data.
        const QString unfinished = unfinishedFolder();
        bool marked = false; // before this run
        QString moved;
        bool done = true;
        if (room || answers || !unfinished.isEmpty()) {
            folder = !unfinished.isEmpty() ? unfinished : aside && !aside->isEmpty() ? *aside : newAsideFolder();
            marked = QFileInfo::exists(markIn(folder));
            done = setAside(folder, templateDb, mode, room, answers, moved, err);
        }
        if (done) {
            // The template waiting as the mark replaces proxy.db and ends the mark at once.
            done = folder.isEmpty() ? !templateDb.isEmpty() && ZvCommon::WriteWholeFile(proxy, templateDb)
                                    : ZvSqlCipher::renameOver(markIn(folder), proxy);
            if (!done)
                err = appdir + QStringLiteral("proxy.db文件被占用。");
        }
        if (!done) {
            // The answer databases go back beside the room that is still there.
            if (!moved.isEmpty())
                QDir().rename(moved, appdir + QLatin1String(kAnswers));
            // Marks made now go, unnamed first: this set-aside changed nothing.
            if (!folder.isEmpty() && !marked) {
                QFile::remove(unnamedIn(folder));
                QFile::remove(markIn(folder));
            }
            return false;
        }
        closeRoom(folder, room ? mode : 0);
        return true;
    });
    if (!written) {
        if (err.isEmpty())
            err = proxy + QStringLiteral("文件被占用。"); // its log could not be folded in
        // What was copied before the failure stays in the folder, if anything.
        if (!folder.isEmpty() && QDir().rmdir(folder))
            folder.clear();
        ZvCommon::AppendLogLine(QStringLiteral("本地数据移出失败:") + err + QStringLiteral("原数据未变")
             + (folder.isEmpty() ? QString() : QStringLiteral(",已复制的部分在") + folder));
        if (aside)
            aside->clear();
        return false;
    }
    if (aside)
        *aside = folder;
    nameAndClean(folder);
    studentcount = 0;
    return true;
}

bool finishLeftOver(QString &err)
{
    const QString unfinished = unfinishedFolder();
    if (!unfinished.isEmpty() && !run(err, modeIn(unfinished)))
        return false;
    // Killed after the template replaced proxy.db: only the end is left.
    for (const QString &folder : foldersWith(unnamedIn)) {
        if (QFileInfo::exists(markIn(folder)))
            continue;
        closeRoom(folder, modeIn(folder));
        nameAndClean(folder);
    }
    return true;
}

} // namespace ZvLocalReset
