// tzvpaperFactory: the start, the tick, one-question papers, the paper
// builder with its copies, and the pool check at start; the thread that
// hosts the factory. Paper thread only, except the state and pool map,
// which the logins share under the pool lock.
#include "tzvpaperthread.h"

#include "tzvassessmentitem.h"
#include "tzvexambatch.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvpaperpool.h"
#include "zvproxydb.h"
#include "zvsqlcipher.h"
#include "zvwebroom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include <cstdio>

namespace {

const char kClass[] = "tzvpaperFactory";
const char kStart[] = "stop";    // after the start
const char kRunning[] = "START"; // a tick runs
const char kStopped[] = "STOP";  // the last tick ended, or a building step failed
const QString kPartSuffix = QStringLiteral(".part");

// The shuffle of a copy: new sort numbers for the top-level questions and
// new numbers for every option.
const char kShuffle[] =
    "update  Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_sortID=substr(RANDOM(),2,3) where "
    "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid='';"
    "update  Zizezizidi_Option set Zizezizidi_Option_iD=substr(RANDOM(),2,3);";


// A new pool name: the braced UUID in upper case and ".bak".
QString newPaperName()
{
    return QUuid::createUuid().toString().toUpper() + QStringLiteral(".bak");
}

// Puts a finished file in place of target at once (replacing a file of that
// name whole: a reader that opened the old one keeps reading it).
bool publishFile(const QString &from, const QString &target)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

tzvpaperFactory::tzvpaperFactory(QObject *parent)
    : tzvmodelparent(parent)
{
}

tzvpaperFactory::~tzvpaperFactory() = default;

int tzvpaperFactory::waitingcount() const
{
    return tzvsyndata::stunotstarted();
}

int tzvpaperFactory::roomcount() const
{
    return ZvWebRoom::room()->studenttotal;
}

bool tzvpaperFactory::stoprequested() const
{
    return QThread::currentThread()->isInterruptionRequested();
}

QString tzvpaperFactory::currentstate() const
{
    QMutexLocker lock(&commoninstance->papermutex);
    return paperstate;
}

void tzvpaperFactory::setstate(const QString &state)
{
    QMutexLocker lock(&commoninstance->papermutex);
    paperstate = state;
}

void tzvpaperFactory::Startpaperfactory()
{
    zvGuardedVoid(kClass, "Startpaperfactory", [&] {
        ZvCommon::CreateDirIfMissing(appdir + ZvPaperPool::folder());
        CheckPaperPool();
        papercount = ZvPaperPool::size();
        if (!timer) {
            timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &tzvpaperFactory::dosomething, Qt::UniqueConnection);
        }
        LoadPaperinfo();
        setstate(QString::fromLatin1(kStart));
        timer->stop();
        timer->start(kTickMs);
        dosomething();
    });
}

void tzvpaperFactory::dosomething()
{
    try {
        {
            QMutexLocker lock(&commoninstance->papermutex);
            if (paperstate == QLatin1String(kRunning))
                return; // a tick is still running
        }
        ZvCommon::CreateDirIfMissing(appdir + ZvPaperPool::folder());
        {
            QMutexLocker lock(&commoninstance->papermutex);
            paperstate = QString::fromLatin1(kRunning);
            papercount = Paperpoolmap.size();
        }
        if (!timer || !timer->isActive()) {
            setstate(QString::fromLatin1(kStopped));
            return;
        }
        if (papermethod == 1) {
            CheckABpaper();
        } else if (papermethod == 4) {
            CheckRunpaper();
        } else {
            const int waiting = waitingcount();
            const int students = roomcount();
            for (int attempts = 0;;) {
                if (papercount >= waiting)
                    break;
                if (++attempts > students)
                    break;
                if (!timer->isActive() || stoprequested())
                    break;
                if (papermethod == 0 || papermethod == 3)
                    MadeRunpaper();
                else
                    MadeOneQpaper();
                if (currentstate() == QLatin1String(kStopped))
                    break;
            }
        }
        setstate(QString::fromLatin1(kStopped));
    } catch (...) {
        ZvCrashGuard::report(kClass, "dosomething");
        setstate(QString::fromLatin1(kStopped));
    }
}

void tzvpaperFactory::MadeOneQpaper()
{
    try {
        if (!questionobj)
            return;
        QByteArray sql;
        // 1..N, row 1 taking the draws of 0 too.
        const int rows = questionobj->resultlist.size();
        int k = int(QRandomGenerator::global()->bounded(quint32(rows) + 1));
        if (k == 0)
            k = 1;
        const auto row = questionobj->resultlist.constFind(k);
        if (row == questionobj->resultlist.constEnd())
            return;
        questionobj->currentmap = row.value();
        AppendQuestionsql(questionobj, sql);
        MadePaperdb(sql, newPaperName());
    } catch (...) {
        ZvCrashGuard::report(kClass, "MadeOneQpaper");
        setstate(QString::fromLatin1(kStopped));
    }
}

void tzvpaperFactory::AppendQuestionsql(tzvmodelparent *record, QByteArray &sql)
{
    zvGuardedVoid(kClass, "AppendQuestionsql", [&] {
        const QString guid = record->currentmap.value(QStringLiteral("guid")).toString();
        const auto entry = questionsqlmap.constFind(guid);
        if (entry != questionsqlmap.constEnd())
            sql += entry.value().toUtf8();
    });
}

bool tzvpaperFactory::MadePaperdb(QByteArray &sql, const QString &name)
{
    return zvGuarded(kClass, "MadePaperdb", false, [&] {
        if (sql.isEmpty())
            return false;
        const QString target = ZvPaperPool::folder() + name;
        const QString building = target + kPartSuffix;
        sql += examcodesql.toUtf8();
        if (!MadeEmptyPaperdb(building))
            return false;
        databasename = building;
        if (!commitimmediate(sql)) {
            // The statements may name what the store no longer holds.
            LoadPaperinfo();
            clearRunindex();
            ZvSqlCipher::removeDatabase(appdir + building);
            return false;
        }
        if (!publishFile(appdir + building, appdir + target)) {
            ZvSqlCipher::removeDatabase(appdir + building);
            return false;
        }
        AddPaperToPool(name);
        if (papermethod == 1 || papermethod == 4)
            return true;
        RandSortPaper(target);
        return true;
    });
}

bool tzvpaperFactory::MadeEmptyPaperdb(const QString &dbname)
{
    return zvGuarded(kClass, "MadeEmptyPaperdb", false, [&] {
        static const QByteArray image = ZvProxyDb::templateBytes();
        if (image.isEmpty())
            return false;
        const QString path = appdir + dbname;
        if (!ZvCommon::WriteStrFromFile(path, image)) {
            ZvCommon::DeleteFileIfExists(path);
            return false;
        }
        return true;
    });
}

bool tzvpaperFactory::RandSortPaper(const QString &dbname)
{
    zvGuardedVoid(kClass, "RandSortPaper", [&] {
        QByteArray bytes;
        // A candidate may have taken (and deleted) the first file meanwhile.
        if (!ZvCommon::getByteFromFile(appdir + dbname, bytes))
            return;
        for (int copy = 0; copy < 4 && !stoprequested(); ++copy) {
            const QString name = newPaperName();
            const QString target = ZvPaperPool::folder() + name;
            const QString building = target + kPartSuffix;
            if (!ZvCommon::WriteStrFromFile(appdir + building, bytes)) {
                ZvSqlCipher::removeDatabase(appdir + building);
                continue;
            }
            if (papermethod != 2) {
                databasename = building;
                if (!commitimmediate(QByteArray(kShuffle))) {
                    ZvSqlCipher::removeDatabase(appdir + building);
                    continue;
                }
            }
            if (!publishFile(appdir + building, appdir + target)) {
                ZvSqlCipher::removeDatabase(appdir + building);
                continue;
            }
            AddPaperToPool(name);
        }
    });
    return true;
}

void tzvpaperFactory::AddPaperToPool(const QString &name)
{
    zvGuardedVoid(kClass, "AddPaperToPool", [&] {
        QMutexLocker lock(&commoninstance->papermutex);
        Paperpoolmap.insert(name, QString());
        ++papercount;
    });
}

void tzvpaperFactory::CheckPaperPool()
{
    zvGuardedVoid(kClass, "CheckPaperPool", [&] {
        const QDir folder(appdir + ZvPaperPool::folder());
        // What a build left when the program ended in its middle.
        for (const QString &name : folder.entryList({QStringLiteral("*") + kPartSuffix}, QDir::Files))
            ZvSqlCipher::removeDatabase(folder.filePath(name));
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            if (!name.endsWith(QLatin1String(".bak"))) // the suffix compares with case
                continue;
            const QString path = folder.filePath(name);
            if (QFileInfo::exists(path + QStringLiteral("-journal")) || name.indexOf(QLatin1String("journal")) > 0) {
                ZvSqlCipher::removeDatabase(path); // left half-written
                continue;
            }
            tzvmodelparent reader;
            reader.databasename = ZvPaperPool::folder() + name;
            const QString code =
                reader.Getobjliststr(QStringLiteral("select Examination_ExamCode_guid from Examination_ExamCode"), 1);
            if (code.isEmpty() || code.toUpper() != examcode) {
                ZvSqlCipher::removeDatabase(path);
                continue;
            }
            ZvPaperPool::add(name);
        }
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
    if (!isInterruptionRequested())
        exec();
    if (factory.timer)
        factory.timer->stop();
}
