// The standby's passes: proxy.db and the answer databases made copies of the
// main server's. The worker's thread (timer ticks); see tzvfileback.h.
//
// The journal is taken batch by batch. The main server sets a batch aside
// when it hands it out (proxysql), drops it on removesqlfile and hands it
// out again after recoverfile. So the standby asks for the next batch only
// once the last one is released, gives a batch back when its reply was lost,
// and keeps asking for either until the main server confirms it. A batch
// that cannot be applied whole (a failed or refused statement, a file that
// cannot be copied) is kept under back/ and makes the next pass copy
// proxy.db whole: the replay never skips ahead.
//
// A copied database (proxy.db, an answer database) is written aside, synced
// and checked, and only then renamed over its place: a stop at any moment
// leaves the old file or the new one. The standby's other data stay until
// proxy.db has been replaced; what the old room left beside it goes after.
#include "tzvfileback.h"
#include "tzvsqlitectrol.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvjournalentry.h"
#include "zvsqlcipher.h"
#include "zvstandbylink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>
#include <QUuid>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

const char kClass[] = "tzvFileBack";

// A copied database counts only from this size on.
const int kMinDatabaseBytes = 1000;

// Time-outs of the requests in ms; 0: until the reply ends.
const int kTimeMs = 20000;
const int kListMs = 20000;
const int kReleaseMs = 10000;
const int kFileMs = 30000;

QString backDaPath()
{
    return appdir + QStringLiteral("config/back.da");
}

QString batchMarkPath()
{
    return appdir + QStringLiteral("config/backbatch.da");
}

QString proxyPath()
{
    return appdir + QStringLiteral("proxy.db");
}

// The copy of proxy.db while it downloads.
QString proxyCopyPath()
{
    return appdir + QStringLiteral("proxy.db.copy");
}

bool isOk(const QByteArray &reply)
{
    return reply.startsWith("+OK");
}

// The reply as text: its bytes up to the first zero byte, as UTF-8.
QString textOf(const QByteArray &reply)
{
    const int nul = reply.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? reply.left(nul) : reply);
}

// The fields of a list reply: without "+OK" and the closing comma, split at
// "," keeping empty fields.
QStringList fieldsOf(const QByteArray &reply)
{
    QString text = textOf(reply).mid(3);
    text.chop(1);
    return text.split(QLatin1Char(','));
}

enum class Copy { Ready, NotSaved, NotDatabase };

// Writes bytes as the file copy, synced; with database, the copy must open
// with the room's key and pass SQLite's check. Ready: the copy stands
// whole, nothing beside it; otherwise nothing of it is left.
Copy writeCopy(const QString &copy, const QByteArray &bytes, bool database)
{
    // A log left by an earlier copy would be read into this one.
    ZvSqlCipher::removeDatabase(copy);
    QFile file(copy);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0) {
        file.close();
        ZvSqlCipher::removeDatabase(copy);
        return Copy::NotSaved;
    }
    file.close();
    const bool whole = !database || ZvJournalEntry::checkDatabase(copy);
    // The check opens the copy read-only: its empty log files stay behind.
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    if (!whole) {
        ZvSqlCipher::removeDatabase(copy);
        return Copy::NotDatabase;
    }
    return Copy::Ready;
}

void syncFolderOf(const QString &path)
{
    ZvSqlCipher::syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

// What the standby's earlier room left that a whole copy makes stale: the
// batches kept under back/ (a take-over would hand them out as journal)
// and the files of a synchronisation or module choice made here.
void dropStaleData()
{
    ZvCommon::deleteDir(appdir + QStringLiteral("back"));
    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("back"));
    for (const char *name : {"config/clearrecordtime.da", "stuinfo.db", "paper.db", "config/soft.da", "papermodule.xml",
                             "zvproxydata/printrecord.html"})
        QFile::remove(appdir + QString::fromLatin1(name));
}

// Copies a stop left before their rename.
void dropLeftCopies()
{
    ZvSqlCipher::removeDatabase(proxyCopyPath());
    const QString folder = appdir + QStringLiteral("zvproxydata/db/");
    const QStringList copies = QDir(folder).entryList({QStringLiteral("*.copy")}, QDir::Files);
    for (const QString &name : copies)
        ZvSqlCipher::removeDatabase(folder + name);
}

} // namespace

QByteArray tzvFileBack::fetch(const QString &path, int timeoutMs, bool post, bool *ok)
{
    ZvStandbyLink::Reply reply;
    if (!stopping)
        reply = ZvStandbyLink::call(getmainurl(), path, timeoutMs, post);
    if (ok)
        *ok = reply.ok;
    return reply.body;
}

void tzvFileBack::report(const QString &text)
{
    emit showmsg(text);
}

void tzvFileBack::startstandby()
{
    zvGuardedVoid(kClass, "startstandby", [&] {
        if (!dbtimer) {
            dbtimer = new QTimer(this);
            filetimer = new QTimer(this);
            connect(dbtimer, &QTimer::timeout, this, &tzvFileBack::getProxyFile, Qt::QueuedConnection);
            connect(filetimer, &QTimer::timeout, this, &tzvFileBack::getChangeFiel, Qt::QueuedConnection);
        }
        // A start while a pass runs (the settings reloaded meanwhile) leaves
        // that pass its state: clearing the busy flags would let a second
        // pass run inside the first one's wait.
        if (proxybusy || filebusy) {
            if (!dbtimer->isActive())
                dbtimer->start(kPassMs);
            return;
        }
        lastsyntime.clear();
        dropLeftCopies();
        // A batch was out when the last run ended: whether it was applied is
        // unknown, so the first pass copies proxy.db whole.
        if (QFile::exists(batchMarkPath()))
            QFile::remove(backDaPath());
        else
            ZvCommon::getStrFromFile(backDaPath(), lastsyntime);
        releasepending = false;
        recoverpending = false;
        if (!dbtimer->isActive())
            dbtimer->start(kPassMs);
        filetimer->stop();
    });
}

// ---- database pass ----------------------------------------------------------

void tzvFileBack::getProxyFile()
{
    if (proxybusy || stopping)
        return;
    {
        QMutexLocker locker(&lock);
        proxybusy = true;
    }
    zvGuardedVoid(kClass, "getProxyFile", [&] { databasepass(); });
    if (filetimer && !filetimer->isActive() && !stopping)
        filetimer->start(kPassMs);
    QMutexLocker locker(&lock);
    proxybusy = false;
}

void tzvFileBack::databasepass()
{
    const QByteArray time = fetch(QStringLiteral("backserver/proxysyntime"), kTimeMs, true);
    if (!isOk(time)) {
        report(QStringLiteral("获取管理机历史同步时间失败,请检查网络。"));
        return;
    }
    if (time.size() == 3) {
        report(QStringLiteral("主管理机还未同步数据,请检查网络。"));
        return;
    }
    const QString whole = textOf(time);
    if (lastsyntime.isEmpty() || !whole.contains(lastsyntime)) {
        if (!fullcopy(whole.mid(3)))
            return;
    }
    replay();
}

// The main server's proxy.db replaces this one's in one step, once the copy
// is whole and checked; until then the standby's room stays as it was. The
// answer databases stay too: the student-file pass replaces each that
// differs from the main server's.
bool tzvFileBack::fullcopy(const QString &resettime)
{
    bool ok = false;
    const QByteArray body = fetch(QStringLiteral("backserver/downdb?name=proxy.db"), 0, false, &ok);
    if (!ok || body.size() < kMinDatabaseBytes) {
        report(QStringLiteral("下载主库失败"));
        return false;
    }
    const QString copy = proxyCopyPath();
    const Copy written = writeCopy(copy, body, true);
    if (written != Copy::Ready) {
        report(written == Copy::NotSaved ? QStringLiteral("保存主库失败") : QStringLiteral("下载主库失败"));
        return false;
    }
    // Alone at proxy.db's gate: no connection or log of the old file
    // outlives the rename.
    const bool replaced =
        TzvSqlitectrol::wholeFile(proxyPath(), [&] { return ZvSqlCipher::renameOver(copy, proxyPath()); });
    if (!replaced) {
        ZvSqlCipher::removeDatabase(copy);
        report(QStringLiteral("保存主库失败"));
        return false;
    }
    syncFolderOf(proxyPath());
    dropStaleData();
    // The copy empties the main server's journal, set-aside batches included.
    releasepending = false;
    recoverpending = false;
    setbatchmark(false);
    lastsyntime = resettime;
    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("config"));
    ZvCommon::WriteStrFromFile(backDaPath(), lastsyntime);
    return true;
}

void tzvFileBack::replay()
{
    if (releasepending && !release())
        return;
    if (recoverpending && !recover())
        return;
    for (;;) {
        if (stopping)
            return;
        setbatchmark(true);
        bool ok = false;
        const QByteArray reply = fetch(QStringLiteral("backserver/proxysql"), 0, false, &ok);
        if (!ok || !isOk(reply)) {
            report(QStringLiteral("考试管理机未成功下载数据"));
            // The main server may have set the batch aside: it must come back.
            recoverpending = true;
            recover();
            return;
        }
        QByteArray payload = reply.mid(3);
        const int nul = payload.indexOf('\0');
        if (nul >= 0)
            payload.truncate(nul);
        if (payload.isEmpty()) {
            setbatchmark(false);
            return;
        }
        if (!applybatch(payload))
            return;
        releasepending = true;
        if (!release())
            return;
    }
}

bool tzvFileBack::applybatch(const QByteArray &payload)
{
    ZvJournalEntry::Batch batch;
    QString reason;
    if (!ZvJournalEntry::parse(proxyPath(), payload, &batch, &reason)) {
        failbatch(payload, reason);
        return false;
    }
    // The files first, each beside its place; they go in once the
    // statements are in.
    QStringList fetched;
    auto dropFetched = [&fetched] {
        for (const QString &path : qAsConst(fetched))
            ZvSqlCipher::removeDatabase(path + QStringLiteral(".copy"));
    };
    for (const QString &file : qAsConst(batch.files)) {
        const QString target = appdir + QStringLiteral("zvproxydata/") + file;
        const QString path = file.startsWith(QLatin1String("db/"))
                                 ? QStringLiteral("backserver/downdb?name=") + file.mid(3)
                                 : QStringLiteral("backserver/downfile?name=") + file;
        bool ok = false;
        const QByteArray bytes = fetch(path, kFileMs, false, &ok);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // An answer database goes in only as a checked copy.
        const bool database = file.startsWith(QLatin1String("db/"));
        if (!ok || writeCopy(target + QStringLiteral(".copy"), bytes, database) != Copy::Ready) {
            dropFetched();
            failbatch(payload, QStringLiteral("文件未复制:") + file);
            return false;
        }
        fetched << target;
    }
    if (!ZvJournalEntry::apply(proxyPath(), batch, &reason)) {
        dropFetched();
        failbatch(payload, reason);
        return false;
    }
    for (const QString &target : qAsConst(fetched)) {
        if (!ZvSqlCipher::renameOver(target + QStringLiteral(".copy"), target))
            report(QStringLiteral("保存学生文件") + QFileInfo(target).fileName() + QStringLiteral("出错"));
    }
    return true;
}

// Kept for a look by hand; the next pass copies proxy.db whole.
void tzvFileBack::failbatch(const QByteArray &payload, const QString &reason)
{
    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("back"));
    ZvCommon::WriteStrFromFile(appdir + QStringLiteral("back/") + QUuid::createUuid().toString()
                                   + QStringLiteral(".db"),
                               payload);
    report(QString::fromUtf8(payload) + QStringLiteral("更新失败,请手动执行。"));
    ZvCommon::WriteLog(QString::fromLatin1(kClass), QStringLiteral("replay: ") + reason);
    forcefullcopy();
}

bool tzvFileBack::release()
{
    if (!isOk(fetch(QStringLiteral("backserver/removesqlfile"), kReleaseMs, false))) {
        report(QStringLiteral("考试管理机未成功删除已同步数据"));
        return false;
    }
    releasepending = false;
    setbatchmark(false);
    return true;
}

bool tzvFileBack::recover()
{
    if (!isOk(fetch(QStringLiteral("backserver/recoverfile"), kReleaseMs, false)))
        return false;
    recoverpending = false;
    setbatchmark(false);
    return true;
}

void tzvFileBack::forcefullcopy()
{
    lastsyntime.clear();
    QFile::remove(backDaPath());
    releasepending = false;
    recoverpending = false;
}

void tzvFileBack::setbatchmark(bool out)
{
    if (!out) {
        QFile::remove(batchMarkPath());
        return;
    }
    if (QFile::exists(batchMarkPath()))
        return;
    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("config"));
    ZvCommon::WriteStrFromFile(batchMarkPath(), QByteArray("1"));
}

// ---- student-file pass -------------------------------------------------------

void tzvFileBack::getChangeFiel()
{
    if (filebusy || stopping)
        return;
    {
        QMutexLocker locker(&lock);
        filebusy = true;
    }
    zvGuardedVoid(kClass, "getChangeFiel", [&] {
        const QByteArray all = fetch(QStringLiteral("backserver/studentAlllist"), kListMs, true);
        if (!isOk(all)) {
            report(QStringLiteral("考试管理机未成功返回值"));
            return;
        }
        const QStringList fields = fieldsOf(all);
        QStringList missing;
        for (int i = 0; i < fields.size(); i += 2) {
            const QString &name = fields.at(i);
            if (name.isEmpty())
                break;
            // A name without its MD5 is fetched.
            const QString md5 = i + 1 < fields.size() ? fields.at(i + 1) : QString();
            const QString local = appdir + QStringLiteral("zvproxydata/db/") + name;
            if (md5.isEmpty() || !QFile::exists(local) || ZvCommon::GetFileMd5(local) != md5)
                missing << name;
        }
        DowndataFrommachine(missing);
        const QByteArray changed = fetch(QStringLiteral("backserver/studentFilelist"), kListMs, true);
        if (!isOk(changed)) {
            report(QStringLiteral("考试管理机未成功返回值"));
            return;
        }
        QStringList names = fieldsOf(changed);
        DowndataFrommachine(names);
    });
    QMutexLocker locker(&lock);
    filebusy = false;
}

void tzvFileBack::DowndataFrommachine(QStringList &names)
{
    zvGuardedVoid(kClass, "DowndataFrommachine", [&] {
        const QString folder = appdir + QStringLiteral("zvproxydata/db/");
        ZvCommon::CreateDirIfMissing(folder);
        for (const QString &name : qAsConst(names)) {
            if (name.isEmpty() || stopping)
                continue;
            // Only an answer database's own name: nothing outside the folder.
            if (!ZvJournalEntry::isAnswerDatabaseName(name)) {
                report(QStringLiteral("备份学生文件") + name + QStringLiteral("出错"));
                continue;
            }
            bool ok = false;
            const QByteArray body = fetch(QStringLiteral("backserver/downdb?name=") + name, kFileMs, false, &ok);
            if (!ok || body.size() < kMinDatabaseBytes) {
                report(QStringLiteral("备份学生文件") + name + QStringLiteral("出错"));
                continue;
            }
            // Only a checked copy replaces the answer database here.
            const QString copy = folder + name + QStringLiteral(".copy");
            const Copy written = writeCopy(copy, body, true);
            if (written == Copy::NotDatabase) {
                report(QStringLiteral("备份学生文件") + name + QStringLiteral("出错"));
            } else if (written != Copy::Ready || !ZvSqlCipher::renameOver(copy, folder + name)) {
                ZvSqlCipher::removeDatabase(copy);
                report(QStringLiteral("保存学生文件") + name + QStringLiteral("出错"));
            }
        }
    });
}
