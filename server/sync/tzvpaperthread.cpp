#include "tzvpaperthread.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvpaperpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char kClass[] = "tzvpaperFactory";

// A paper file and its journal.
void deletePaper(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

tzvpaperFactory::tzvpaperFactory(QObject *parent)
    : tzvmodelparent(parent)
{
}

void tzvpaperFactory::Startpaperfactory()
{
    zvGuardedVoid(kClass, "Startpaperfactory", [&] {
        ZvCommon::CreateDirIfMissing(appdir + ZvPaperPool::folder());
        CheckPaperPool();
        papercount = ZvPaperPool::size();
    });
}

void tzvpaperFactory::CheckPaperPool()
{
    zvGuardedVoid(kClass, "CheckPaperPool", [&] {
        const QDir folder(appdir + ZvPaperPool::folder());
        const QStringList names = folder.entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            if (!name.endsWith(QLatin1String(".bak"))) // the suffix compares with case
                continue;
            const QString path = folder.filePath(name);
            if (QFileInfo::exists(path + QStringLiteral("-journal")) || name.indexOf(QLatin1String("journal")) > 0) {
                deletePaper(path); // left half-written
                continue;
            }
            tzvmodelparent reader;
            reader.databasename = ZvPaperPool::folder() + name;
            const QString code =
                reader.Getobjliststr(QStringLiteral("select Examination_ExamCode_guid from Examination_ExamCode"), 1);
            if (code.isEmpty() || code.toUpper() != examcode) {
                deletePaper(path);
                continue;
            }
            const QString normal = ZvPaperPool::normalName(name);
            if (normal != name && !QFile::rename(path, folder.filePath(normal)))
                continue; // stays out of the pool rather than under a name that finds no file
            ZvPaperPool::add(normal);
        }
    });
}

void tzvpaperFactory::AddPaperToPool(const QString &name)
{
    zvGuardedVoid(kClass, "AddPaperToPool", [&] {
        ZvPaperPool::add(name);
        ++papercount;
    });
}

tzvpaperThread::tzvpaperThread(QObject *parent)
    : QThread(parent)
{
}

void tzvpaperThread::run()
{
    tzvpaperFactory factory; // lives on this thread
    factory.papermethod = papermethod;
    factory.examcode = examcode;
    factory.Startpaperfactory();
    exec();
}
