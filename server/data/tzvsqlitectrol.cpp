// Busy files: no busy time-out is set on connections; the retry loops here
// are the only waiting. Every retry pauses first (reads 10 ms, writes 100 ms,
// immediate transactions 200 ms) and retries only what has not run yet, or
// undoes and restarts a deferred transaction, so no statement runs twice.
//
// Key changes: a keyed file gets a new key in place; a key put on or taken
// off copies the file and renames the copy over it. Within the process every
// operation holds the file's gate shared from open to close and a key change
// holds it alone, so no connection of this process straddles a key change.
// A connection of another process opened before a rename finds the old file
// made unreadable (see ZvSqlCipher::exportAndReplace); operations here then
// open the file again and carry on in the new one. (SQLite cannot follow a
// renamed file: such a connection may still take the new file's journal for
// its own. In this system only the room server has its files open while it
// runs, so a key on/off change meets no other process.)
#include "tzvsqlitectrol.h"

#include "zvcrashguard.h"
#include "zvfilestamp.h"
#include "zvsecurity.h"
#include "zvsqlcipher.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <vector>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> g_defaultForm{int(TzvSqlitectrol::Form::Server)};

// Pauses between tries on a busy file. Reads retry without limit, as writes do.
const int kReadPauseMs = 10;
const int kWritePauseMs = 100;
const int kImmediatePauseMs = 200;
// Pause between tries for the write lock of an all-or-none transaction.
const int kLockPauseMs = 5;

// Where the locks of a write-ahead log's index begin (SQLite's Unix layer).
const int kLogIndexLockBytes = 120;
// How long a key change waits for another process to let go of a file.
const int kKeyChangeWaitMs = 10000;

const char *const kClassName = "TzvSqlitectrol";
const char kZeroByteMessage[] = "zero byte in statement text";

// The exam client links this class without the server's shared services
// object, so its file writer is not used here.
void writeTextFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

QString cellText(const char *cell)
{
    return cell ? QString::fromUtf8(cell) : QString();
}

// Text up to its first zero byte, for reports.
QString upToZero(const QByteArray &text)
{
    const int zero = text.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? text : text.left(zero));
}

void setError(char **errormessage, const char *text)
{
    if (!errormessage)
        return;
    sqlite3_free(*errormessage);
    *errormessage = sqlite3_mprintf("%s", text);
}

// Runs the statements of sql one after another, from byte offset *at (0
// when at is null); *at follows the statements that ran. A busy statement is
// tried again after a pause; the statements before it are not run again.
// With abortOnBusy the first busy answer is returned instead (a deferred
// transaction must be undone and started over, or two writers could wait for
// each other for ever).
int runStatements(sqlite3 *db, const QByteArray &sql, int *at, int pauseMs, bool abortOnBusy,
                  char **errormessage)
{
    if (!db)
        return SQLITE_MISUSE;
    const char *begin = sql.constData();
    const char *end = begin + sql.size();
    const char *tail = begin + (at ? *at : 0);
    while (tail < end) {
        sqlite3_stmt *stmt = nullptr;
        const char *next = nullptr;
        int rc;
        for (;;) {
            // The length counts the array's terminating zero: SQLite then
            // parses in place instead of copying the rest of the text for
            // every statement (quadratic on long lists).
            rc = sqlite3_prepare_v2(db, tail, int(end - tail) + 1, &stmt, &next);
            if (rc != SQLITE_BUSY || abortOnBusy)
                break;
            QThread::msleep(pauseMs);
        }
        if (rc == SQLITE_OK && !stmt && next <= tail) {
            // Nothing parsed: a zero byte ends the text for SQLite.
            setError(errormessage, kZeroByteMessage);
            return SQLITE_ERROR;
        }
        if (rc == SQLITE_OK && stmt) {
            for (;;) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW)
                    continue;
                if (rc != SQLITE_BUSY || abortOnBusy)
                    break;
                sqlite3_reset(stmt);
                QThread::msleep(pauseMs);
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK)
            setError(errormessage, sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK)
            return rc;
        tail = next;
        if (at)
            *at = int(tail - begin);
    }
    return SQLITE_OK;
}

// True when the connection's file was renamed over or removed since it was
// opened (a key change replaced it).
bool fileReplaced(sqlite3 *db)
{
    int moved = 0;
    return db && sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK
           && moved;
}

// The statements of text before offset at, without the blanks and ";" after
// the last of them.
QByteArray statementsBefore(const QByteArray &text, int at)
{
    QByteArray done = text.left(at);
    while (!done.isEmpty() && (done.endsWith(';') || isspace(uchar(done.back()))))
        done.chop(1);
    return done;
}

// ---- file gates ------------------------------------------------------------

// Standard locks rather than Qt's: ThreadSanitizer sees through them.
struct FileGate {
    std::shared_mutex lock;
    int users = 0; // holders and waiters; the gate goes with the last
};

std::mutex gatesMutex;
QHash<QString, FileGate *> gates; // by canonical path, under gatesMutex

std::mutex canonicalMutex;
QHash<QString, QString> canonicalPaths; // by path as given, under canonicalMutex

// The canonical path of a file, resolved once per absolute path: its links
// are looked up a single time, not at every operation. A file not there yet
// and a relative path are resolved again at the next call.
QString gateKey(const QString &path)
{
    const bool absolute = path.startsWith('/');
    if (absolute) {
        std::lock_guard<std::mutex> lock(canonicalMutex);
        const auto known = canonicalPaths.constFind(path);
        if (known != canonicalPaths.constEnd())
            return known.value();
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return info.absoluteFilePath();
    if (!absolute)
        return canonical;
    std::lock_guard<std::mutex> lock(canonicalMutex);
    canonicalPaths.insert(path, canonical);
    return canonical;
}

// Gate keys this thread holds alone in wholeFile: its own operations on
// those files pass the gate.
thread_local QStringList t_aloneFiles;

bool holdsAlone(const QString &key)
{
    return !t_aloneFiles.isEmpty() && t_aloneFiles.contains(key);
}

// A copy left by a key change that was killed is removed at the next open:
// the copy exists only while its maker holds the file's write lock, so a
// shared lock taken here proves it abandoned.
void removeAbandonedKeyCopy(sqlite3 *db, const QString &path)
{
    if (!QFileInfo::exists(ZvSqlCipher::keyCopyPath(path)))
        return;
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return;
    if (file->pMethods->xLock(file, SQLITE_LOCK_SHARED) != SQLITE_OK)
        return; // a key change may be running; a later open cleans up
    ZvSqlCipher::removeKeyCopy(path);
    file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
}

// ---- idle connections --------------------------------------------------------

// Connections of the room server stay open between operations: opening and
// keying a file and reading its schema again for every call costs more than
// most statements. An idle connection holds no lock and no statement; it is
// taken again only for the same file, flags and key, and only while the file
// at the path is still the one it has open (a rename over it or a removal
// closes it instead). A key change closes the file's idle connections.
struct IdleConnection {
    QString file;  // gate key
    QByteArray tag; // open flags and key
    sqlite3 *db;
    qint64 inode; // of the file it was last checked to have open
};

// The file as the last operation of this process left it. A file changed
// otherwise (rewritten in place by a file copy, or by another process) closes
// its idle connections: they open afresh.
using FileStamp = ZvFileStamp;

FileStamp stampOf(const QString &file)
{
    return ZvFileStamp::of(file);
}

// The pool grows with the files in use (a room's answer databases) up to
// what memory and file descriptors allow: each kept connection to a file
// other than proxy.db has its page cache capped.
const int kIdleSlack = 48;
const int kCachePerConnectionKiB = 128;
const qint64 kIdleMemoryBytes = qint64(256) << 20;
const int kConnectionOverheadKiB = 64; // schema, statements and handles

int idleCapacity()
{
    static const int capacity = [] {
        const int byMemory = int(kIdleMemoryBytes / ((kCachePerConnectionKiB + kConnectionOverheadKiB) * 1024));
        struct rlimit files;
        int byFiles = byMemory;
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
            byFiles = int(qMax<qint64>(kIdleSlack, (qint64(files.rlim_cur) - 256) / 2));
        return qMin(byMemory, byFiles);
    }();
    return capacity;
}

std::mutex idleMutex;
using IdleList = std::list<IdleConnection>;
IdleList idleConnections;                       // latest first, under idleMutex
QHash<QString, std::vector<IdleList::iterator>> idleByFile; // the same, by file, under idleMutex
QHash<QString, FileStamp> idleStamps;          // by file, under idleMutex

// One connection for each file in use and some more, under idleMutex.
int idleLimit()
{
    return qMin(idleCapacity(), kIdleSlack + int(idleStamps.size()));
}

// Takes one kept connection out of both lists, under idleMutex.
void unlistIdle(IdleList::iterator connection)
{
    const auto byFile = idleByFile.find(connection->file);
    if (byFile != idleByFile.end()) {
        std::vector<IdleList::iterator> &kept = byFile.value();
        kept.erase(std::find(kept.begin(), kept.end(), connection));
        if (kept.empty())
            idleByFile.erase(byFile);
    }
    idleConnections.erase(connection);
}

void closeIdle(const QString &file);

// logged: the file writes ahead into a log, which this process folds into
// it at any commit or close; only its inode tells a file put in its place.
sqlite3 *takeIdle(const QString &file, const QByteArray &tag, const FileStamp &now, bool logged)
{
    std::unique_lock<std::mutex> lock(idleMutex);
    const auto stamp = idleStamps.constFind(file);
    if (stamp == idleStamps.constEnd())
        return nullptr;
    if (logged ? stamp.value().inode != now.inode : !(stamp.value() == now)) {
        lock.unlock();
        closeIdle(file);
        return nullptr;
    }
    const auto byFile = idleByFile.constFind(file);
    if (byFile == idleByFile.constEnd())
        return nullptr;
    const std::vector<IdleList::iterator> &kept = byFile.value();
    for (auto latest = kept.rbegin(); latest != kept.rend(); ++latest) {
        const IdleList::iterator it = *latest;
        if (it->tag == tag && it->inode == now.inode) {
            sqlite3 *db = it->db;
            unlistIdle(it);
            return db;
        }
    }
    return nullptr;
}

void giveIdle(const QString &file, const QByteArray &tag, sqlite3 *db, const FileStamp &now)
{
    sqlite3 *oldest = nullptr;
    {
        std::lock_guard<std::mutex> lock(idleMutex);
        idleStamps.insert(file, now);
        idleConnections.push_front({file, tag, db, now.inode});
        idleByFile[file].push_back(idleConnections.begin());
        if (int(idleConnections.size()) > idleLimit()) {
            oldest = idleConnections.back().db;
            unlistIdle(std::prev(idleConnections.end()));
        }
    }
    sqlite3_close_v2(oldest);
}

void closeIdle(const QString &file)
{
    std::vector<sqlite3 *> closing;
    {
        std::lock_guard<std::mutex> lock(idleMutex);
        idleStamps.remove(file);
        const auto byFile = idleByFile.find(file);
        if (byFile != idleByFile.end()) {
            for (const IdleList::iterator &it : byFile.value()) {
                closing.push_back(it->db);
                idleConnections.erase(it);
            }
            idleByFile.erase(byFile);
        }
    }
    for (sqlite3 *db : closing)
        sqlite3_close_v2(db);
}

// Errors after which a connection is not used again.
bool connectionSuspect(sqlite3 *db)
{
    switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
        return true;
    default:
        return false;
    }
}

// ---- failed commits ----------------------------------------------------------

// A commit to the log (proxy.db) that failed on the disk (its sync) can
// leave whole pages behind the log's last known commit, and a recovery of
// the log (at the next start, or when this process opens the file afresh
// with no connection to it left) would take them as committed although the
// writer was told they failed. One write of the first page over them (the
// same user version) ends their chain; it changes nothing, stored or not.
// It needs a read, which a failing disk may refuse: until it holds, the
// file is marked here, and one connection to it stays open (kept), so that
// no connection of this process recovers the log meanwhile.
std::mutex voidMutex;
QHash<QString, sqlite3 *> unvoidedFiles; // gate key -> the kept connection or null, under voidMutex
std::atomic<int> unvoidedCount{0};      // its size: the closes and writes of a sound disk look only here
// Tries to make a failed commit void in place, and the pause between them.
const int kVoidAttempts = 5;
const int kVoidPauseMs = 200;

// The write that makes a failed commit void; true once it is committed.
// The pages the connection has cached are dropped first: the rollback of a
// failed commit reads its pages back, and where that read failed a page may
// still hold what the failed commit wrote.
bool writeVoid(sqlite3 *db)
{
    if (!sqlite3_get_autocommit(db))
        runStatements(db, "ROLLBACK", nullptr, kWritePauseMs, false, nullptr);
    sqlite3_db_release_memory(db);
    if (runStatements(db, "BEGIN IMMEDIATE", nullptr, kWritePauseMs, false, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *read = nullptr;
    bool known = false;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK) {
        known = sqlite3_step(read) == SQLITE_ROW;
        if (known)
            version = sqlite3_column_int(read, 0);
    }
    sqlite3_finalize(read);
    const QByteArray same = "PRAGMA user_version=" + QByteArray::number(version) + ";COMMIT;";
    if (known && runStatements(db, same, nullptr, kWritePauseMs, false, nullptr) == SQLITE_OK)
        return true;
    if (!sqlite3_get_autocommit(db))
        runStatements(db, "ROLLBACK", nullptr, kWritePauseMs, false, nullptr);
    return false;
}

void markUnvoided(const QString &file)
{
    std::lock_guard<std::mutex> lock(voidMutex);
    if (!unvoidedFiles.contains(file))
        unvoidedFiles.insert(file, nullptr);
    unvoidedCount = int(unvoidedFiles.size());
}

void markVoided(const QString &file)
{
    sqlite3 *kept = nullptr;
    {
        std::lock_guard<std::mutex> lock(voidMutex);
        kept = unvoidedFiles.take(file);
        unvoidedCount = int(unvoidedFiles.size());
    }
    if (kept)
        sqlite3_close_v2(kept);
}

bool unvoided(const QString &file)
{
    if (unvoidedCount.load() == 0)
        return false;
    std::lock_guard<std::mutex> lock(voidMutex);
    return unvoidedFiles.contains(file);
}

// Keeps db open while the file is marked and no connection is kept yet.
bool keepWhileUnvoided(const QString &file, sqlite3 *db)
{
    if (unvoidedCount.load() == 0)
        return false;
    std::lock_guard<std::mutex> lock(voidMutex);
    const auto it = unvoidedFiles.find(file);
    if (it == unvoidedFiles.end() || it.value())
        return false;
    it.value() = db;
    return true;
}

// ---- grouped writes ----------------------------------------------------------

} // namespace

// A write of the room server waiting in its file's queue. The leader of a
// group fills rc, error, ran and settled; finished changes under the
// queue's lock only, and the caller reads the rest after it saw finished.
struct ZvGroupedWrite {
    const QByteArray *text;
    bool allOrNone;
    TzvSqliteWriteLog *log;
    int rc = SQLITE_OK;
    QByteArray error;
    QString status;          // the open's status text when it failed
    bool openFailed = false;
    bool ran = false;        // done inside the open transaction, not yet committed
    bool settled = false;    // outcome known
    bool finished = false;   // under the queue's lock
};

namespace {

struct WriteQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<ZvGroupedWrite *> waiting;
    bool running = false;
    int users = 0; // under queuesMutex
};

std::mutex queuesMutex;
QHash<QString, WriteQueue *> writeQueues; // by file and connection tag, under queuesMutex

const int kGroupLimit = 64;

WriteQueue *takeQueue(const QString &key)
{
    std::lock_guard<std::mutex> lock(queuesMutex);
    WriteQueue *&queue = writeQueues[key];
    if (!queue)
        queue = new WriteQueue;
    ++queue->users;
    return queue;
}

void dropQueue(const QString &key, WriteQueue *queue)
{
    std::lock_guard<std::mutex> lock(queuesMutex);
    if (--queue->users == 0) {
        writeQueues.remove(key);
        delete queue;
    }
}

// True when a statement of text starts with a word that ends, opens or
// steps around a transaction, or changes the connection: such a text runs
// on its own, not inside a group.
bool controlsConnection(const QByteArray &text)
{
    static const char *const words[] = {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE",
                                        "VACUUM", "ATTACH", "DETACH", "PRAGMA"};
    const int size = text.size();
    bool atStart = true;
    for (int i = 0; i < size;) {
        const char c = text.at(i);
        const char next = i + 1 < size ? text.at(i + 1) : '\0';
        if (isspace(uchar(c))) {
            ++i;
        } else if (c == '-' && next == '-') {
            const int end = text.indexOf('\n', i);
            i = end < 0 ? size : end + 1;
        } else if (c == '/' && next == '*') {
            const int end = text.indexOf("*/", i + 2);
            i = end < 0 ? size : end + 2;
        } else if (c == ';') {
            atStart = true;
            ++i;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const int end = text.indexOf(c == '[' ? ']' : c, i + 1);
            i = end < 0 ? size : end + 1;
            atStart = false;
        } else if (atStart && isalpha(uchar(c))) {
            int end = i;
            while (end < size && (isalnum(uchar(text.at(end))) || text.at(end) == '_'))
                ++end;
            const QByteArray word = text.mid(i, end - i).toUpper();
            for (const char *control : words) {
                if (word == control)
                    return true;
            }
            atStart = false;
            i = end;
        } else {
            atStart = false;
            ++i;
        }
    }
    return false;
}

} // namespace

// Holds the gate of one file: shared by operations, alone by key changes.
struct TzvSqlitectrol::FileHold {
    FileHold(const QString &key, bool alone)
        : m_key(key)
        , m_alone(alone)
    {
        if (holdsAlone(key))
            return;
        {
            std::lock_guard<std::mutex> lock(gatesMutex);
            FileGate *&gate = gates[key];
            if (!gate)
                gate = new FileGate;
            ++gate->users;
            m_gate = gate;
        }
        if (alone)
            m_gate->lock.lock();
        else
            m_gate->lock.lock_shared();
    }
    ~FileHold()
    {
        if (!m_gate)
            return;
        if (m_alone)
            m_gate->lock.unlock();
        else
            m_gate->lock.unlock_shared();
        std::lock_guard<std::mutex> lock(gatesMutex);
        if (--m_gate->users == 0) {
            gates.remove(m_key);
            delete m_gate;
        }
    }
    FileHold(const FileHold &) = delete;
    FileHold &operator=(const FileHold &) = delete;

    QString m_key;
    bool m_alone;
    FileGate *m_gate = nullptr;
};

TzvSqlitectrol::TzvSqlitectrol(QObject *parent)
    : TzvSqlitectrol(defaultForm(), parent)
{
}

TzvSqlitectrol::TzvSqlitectrol(Form form, QObject *parent)
    : QObject(parent)
    , statustext(QStringLiteral("OK"))
    , keytext(ZvSqlCipher::configuredKey())
    , m_form(form)
{
}

TzvSqlitectrol::~TzvSqlitectrol()
{
    closedatabase(2);
    freeError();
}

void TzvSqlitectrol::setDefaultForm(Form form)
{
    g_defaultForm = int(form);
}

TzvSqlitectrol::Form TzvSqlitectrol::defaultForm()
{
    return Form(g_defaultForm.load());
}

// The program folder with "/" appended, taken at each call; in the room
// server this is the shared services object's appdir.
QString TzvSqlitectrol::appFolder() const
{
    return ZvSecurity::programDir() + "/";
}

void TzvSqlitectrol::freeError()
{
    sqlite3_free(errormessage);
    errormessage = nullptr;
}

bool TzvSqlitectrol::opendatabase()
{
    // The caller may change the connection: it is closed afterwards, not kept.
    const bool opened = openFile(false);
    m_keep = false;
    return opened;
}

QString TzvSqlitectrol::filePath()
{
    if (databasename.isEmpty())
        databasename = m_form == Form::Client ? QStringLiteral("monitoring.db") : QStringLiteral("proxy.db");
    // The room server looks a name up once per object and program folder,
    // not at each use.
    const QString folder = appFolder();
    const QString name = folder + QLatin1Char('\n') + databasename;
    if (m_form == Form::Server && !m_path.isEmpty() && m_pathName == name)
        return m_path;
    // A name found from the working folder is made absolute, so that a file
    // has one path (its lock, its kept connections, its journal mode)
    // whichever folder the program was started from.
    const QString path = databasename.lastIndexOf('/') >= 1 && QFileInfo::exists(databasename)
                             ? QFileInfo(databasename).absoluteFilePath()
                             : folder + databasename;
    if (m_form == Form::Server) {
        m_pathName = name;
        m_path = path;
    }
    return path;
}

int TzvSqlitectrol::openFlags() const
{
    // ".bak" files were opened with create allowed; they must exist here too,
    // so every file opens read-write without create.
    const bool bak = m_form != Form::Client && databasename.lastIndexOf(".bak") >= 1;
    return bak ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
}

bool TzvSqlitectrol::writesAhead() const
{
    return m_form == Form::Server && databasename == QLatin1String("proxy.db");
}

bool TzvSqlitectrol::keepsJournal(const QString &path) const
{
    // A room server's answer database: a ".db" file right in zvproxydata/db/.
    static const QString folder = QStringLiteral("/zvproxydata/db/");
    if (m_form != Form::Server || !path.endsWith(QLatin1String(".db")))
        return false;
    const int name = path.lastIndexOf(QLatin1Char('/')) + 1;
    return name >= folder.size() && QStringRef(&path, name - folder.size(), folder.size()) == folder;
}

bool TzvSqlitectrol::keyedFile() const
{
    return !databasename.contains("zvproxylog.db");
}

QByteArray TzvSqlitectrol::connectionTag() const
{
    return QByteArray::number(openFlags()) + (keyedFile() ? '+' + keytext.toUtf8() : QByteArray("-"));
}

bool TzvSqlitectrol::openFile(bool alone, bool fresh)
{
    return zvGuarded(kClassName, "opendatabase", false, [&] {
        closedatabase(2);
        const QString path = filePath();
        const FileStamp found = stampOf(path);
        if (found.inode < 0) {
            if (m_form != Form::Client)
                statustext = QStringLiteral("数据库找不到");
            return false;
        }

        ZvSqlCipher::initLibrary();
        const QString key = gateKey(path);
        m_hold = std::make_unique<FileHold>(key, alone);
        m_file = key;
        m_tag = connectionTag();
        m_keep = m_form == Form::Server && !holdsAlone(key);
        m_inode = -1;
        if (m_keep && !fresh) {
            // A connection is taken only while the file is as it was left
            // (stat follows links, so the path's stamp is the file's): it
            // has the file at the path open, checked when it was given back.
            if ((db = takeIdle(m_file, m_tag, found, writesAhead()))) {
                opencode = SQLITE_OK;
                m_inode = found.inode;
                removeAbandonedKeyCopy(db, key);
                return true;
            }
        }
        // The room server's proxy.db writes ahead into a log: a commit syncs
        // the log once instead of journal, file and folder. (Should the mode
        // not change, the rollback journal is kept between transactions.)
        // Its answer databases keep their rollback journal between
        // transactions, so that the file alone is always whole (it is copied
        // whole) while a save neither creates nor removes a file.
        const bool keepJournal = writesAhead() || keepsJournal(path);
        opencode = sqlite3_open_v2(path.toUtf8().constData(), &db, openFlags(),
                                   keepJournal ? ZvSqlCipher::keptJournalVfs() : nullptr);
        if (opencode != SQLITE_OK) {
            statustext = QStringLiteral("数据库类型错误");
            m_keep = false;
            closedatabase(1);
            return false;
        }
        removeAbandonedKeyCopy(db, key);
        if (!keyedFile())
            return true;
        opencode = ZvSqlCipher::keyConnection(db, keytext);
        if (opencode != SQLITE_OK) {
            statustext = QStringLiteral("密钥不正确");
            m_keep = false;
            closedatabase(1);
            return false;
        }
        if (writesAhead()) {
            sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            return true;
        }
        if (keepJournal && ZvSqlCipher::keepJournal(db) != SQLITE_OK)
            m_keep = false; // a connection of another journal mode is not kept
        if (m_keep)
            sqlite3_exec(db, QByteArray("PRAGMA cache_size=-" + QByteArray::number(kCachePerConnectionKiB)).constData(),
                         nullptr, nullptr, nullptr);
        return true;
    });
}

void TzvSqlitectrol::closedatabase(int mode)
{
    if (mode >= 2 && resulttable) {
        sqlite3_free_table(resulttable);
        resulttable = nullptr;
    }
    if (db && writesAhead() && sqlite3_get_autocommit(db) && !sqlite3_next_stmt(db, nullptr)
        && keepWhileUnvoided(m_file, db))
        db = nullptr;
    if (db) {
        // Kept for the next operation on the file only when nothing of this
        // one is left on it.
        bool keep = m_keep && sqlite3_get_autocommit(db) && !sqlite3_next_stmt(db, nullptr) && !connectionSuspect(db);
        FileStamp now;
        if (keep && writesAhead() && m_inode >= 0) {
            // Only the inode tells a change of a file that writes ahead (see
            // takeIdle): the one checked at the hand-out goes back with the
            // connection, and a file put in its place since shows at the next.
            now.inode = m_inode;
        } else if (keep) {
            now = stampOf(m_file);
            // Still the file the connection was taken for, or checked anew.
            keep = now.inode >= 0 && (now.inode == m_inode || !fileReplaced(db));
        }
        if (keep)
            giveIdle(m_file, m_tag, db, now);
        else
            sqlite3_close_v2(db);
        db = nullptr;
    }
    m_keep = false;
    m_hold.reset();
}

void TzvSqlitectrol::gettable(const QString &sql)
{
    zvGuardedVoid(kClassName, "gettable", [&] {
        const QByteArray text = sql.toUtf8();
        auto run = [&] {
            for (;;) {
                if (resulttable) {
                    sqlite3_free_table(resulttable);
                    resulttable = nullptr;
                }
                freeError();
                rowcount = columncount = 0;
                resultcode = db ? sqlite3_get_table(db, text.constData(), &resulttable, &rowcount,
                                                    &columncount, &errormessage)
                                : SQLITE_MISUSE;
                if (resultcode != SQLITE_BUSY)
                    return;
                QThread::msleep(kReadPauseMs);
            }
        };
        run();
        // A file replaced by another process's key change since the open:
        // read the new one.
        if (resultcode != SQLITE_OK && fileReplaced(db) && openFile(false))
            run();
        if (resultcode == SQLITE_NOTADB && m_form != Form::Client) {
            // Once more on a connection of its own.
            m_keep = false;
            if (openFile(false, true))
                run();
            if (resultcode == SQLITE_NOTADB)
                statustext = QStringLiteral("查询出错");
        }
        closedatabase(1);
    });
}

QString TzvSqlitectrol::rowKey(const QString &column, const QString &table) const
{
    QString key = column;
    // An empty table name would strip every "_" from every column.
    if (!column.startsWith("FK_") && !table.isEmpty())
        key.remove(table + "_");
    if (m_form == Form::Client)
        key = key.toLower();
    return key;
}

bool TzvSqlitectrol::tabletomaps(const QString &table, QMap<int, QVariantMap> &out)
{
    zvGuardedVoid(kClassName, "tabletomaps", [&] {
        if (!resulttable)
            return;
        for (int r = 1; r <= rowcount; ++r) {
            QVariantMap row;
            for (int c = 0; c < columncount; ++c)
                row.insert(rowKey(cellText(resulttable[c]), table),
                           cellText(resulttable[r * columncount + c]));
            out.insert(r, row);
        }
    });
    closedatabase(2);
    return true;
}

bool TzvSqlitectrol::readtable(const QString &sql, const QString &openName)
{
    readfailed = true;
    if (!openFile(false)) {
        Logerror(openName, QString());
        return false;
    }
    gettable(sql);
    if (resultcode != SQLITE_OK) {
        closedatabase(2);
        Logerror(databasename, sql);
        return false;
    }
    closedatabase(1);
    readfailed = false;
    return true;
}

bool TzvSqlitectrol::queryobjlist(const QString &sql, QMap<int, QVariantMap> &out)
{
    const bool ok = zvGuarded(kClassName, "queryobjlist", false, [&] {
        if (!readtable(sql, databasename))
            return false;
        return tabletomaps(tablename, out);
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::queryobj(const QString &sql, QVariantMap &out)
{
    const bool ok = zvGuarded(kClassName, "queryobj", false, [&] {
        if (!readtable(sql, databasename))
            return false;
        if (resulttable && rowcount >= 1 && columncount >= 1) {
            for (int c = 0; c < columncount; ++c)
                out.insert(rowKey(cellText(resulttable[c]), tablename),
                           cellText(resulttable[columncount + c]));
        }
        closedatabase(2);
        return true;
    });
    closedatabase(2);
    return ok;
}

float TzvSqlitectrol::querycount(const QString &sql)
{
    const float value = zvGuarded(kClassName, "querycount", 0.0f, [&] {
        if (!readtable(sql, databasename))
            return 0.0f;
        float result = 0.0f;
        if (resulttable && rowcount >= 1 && columncount >= 1 && resulttable[columncount]) {
            const QString text = QString::fromUtf8(resulttable[columncount]);
            result = text.isEmpty() ? 0.0f : text.toFloat();
        }
        closedatabase(2);
        return result;
    });
    closedatabase(2);
    return value;
}

namespace {

// Cells joined by fieldSep and rows by rowSep; cell(r, c) gives one cell's
// text, a null cell reading as one space.
template<typename Cell>
QString joinCells(int rows, int columns, const QString &fieldSep, const QString &rowSep, Cell cell)
{
    QString text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            text += cell(r, c);
            text += fieldSep;
        }
        if (fieldSep != rowSep) {
            text.chop(fieldSep.size());
            text += rowSep;
        }
    }
    if (text.size() < rowSep.size())
        return QString();
    text.chop(rowSep.size());
    return text;
}

} // namespace

QString TzvSqlitectrol::joinRows(const QString &fieldSep, const QString &rowSep) const
{
    return joinCells(rowcount, columncount, fieldSep, rowSep, [this](int r, int c) {
        const char *cell = resulttable[(r + 1) * columncount + c];
        return cell ? QString::fromUtf8(cell) : QStringLiteral(" ");
    });
}

QString TzvSqlitectrol::readquery(const QString &sql, const QString &fieldSep, const QString &rowSep)
{
    const QString text = zvGuarded(kClassName, "readquery", QString(), [&] {
        if (!readtable(sql, "打开数据库" + databasename + "失败"))
            return QString();
        const QString result = resulttable ? joinRows(fieldSep, rowSep) : QString();
        closedatabase(2);
        return result;
    });
    closedatabase(2);
    return text;
}

bool TzvSqlitectrol::readbound(const QString &sql, const QVariantList &binds, const QString &openName,
                               QStringList &columns, QList<QVariantList> &rows)
{
    readfailed = true;
    columns.clear();
    rows.clear();
    const QByteArray text = sql.toUtf8();
    if (refuseZeroByte(text)) {
        Logerror(databasename, sql);
        return false;
    }
    if (!openFile(false)) {
        Logerror(openName, QString());
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    for (;;) {
        resultcode = sqlite3_prepare_v2(db, text.constData(), text.size(), &stmt, nullptr);
        if (resultcode != SQLITE_BUSY)
            break;
        QThread::msleep(kReadPauseMs);
    }
    if (resultcode == SQLITE_OK && stmt)
        resultcode = ZvSqlCipher::bindAll(stmt, binds) ? SQLITE_OK : SQLITE_RANGE;
    if (resultcode == SQLITE_OK && stmt) {
        const int count = sqlite3_column_count(stmt);
        for (int c = 0; c < count; ++c)
            columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
        for (;;) {
            resultcode = sqlite3_step(stmt);
            if (resultcode == SQLITE_ROW) {
                QVariantList row;
                for (int c = 0; c < count; ++c) {
                    const char *cell = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                    row << (cell ? QVariant(QString::fromUtf8(cell)) : QVariant());
                }
                rows << row;
                continue;
            }
            if (resultcode != SQLITE_BUSY)
                break;
            // Busy: read the whole result again.
            rows.clear();
            sqlite3_reset(stmt);
            QThread::msleep(kReadPauseMs);
        }
        if (resultcode == SQLITE_DONE)
            resultcode = SQLITE_OK;
    }
    if (resultcode != SQLITE_OK)
        setError(&errormessage, sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    closedatabase(1);
    if (resultcode != SQLITE_OK) {
        rows.clear();
        Logerror(databasename, sql);
        return false;
    }
    readfailed = false;
    return true;
}

bool TzvSqlitectrol::queryobjlist(const QString &sql, const QVariantList &binds, QMap<int, QVariantMap> &out)
{
    return zvGuarded(kClassName, "queryobjlist", false, [&] {
        QStringList columns;
        QList<QVariantList> rows;
        if (!readbound(sql, binds, databasename, columns, rows))
            return false;
        QStringList keys;
        for (const QString &column : columns)
            keys << rowKey(column, tablename);
        for (int r = 0; r < rows.size(); ++r) {
            QVariantMap row;
            for (int c = 0; c < keys.size(); ++c)
                row.insert(keys.at(c), rows.at(r).at(c).toString());
            out.insert(r + 1, row);
        }
        return true;
    });
}

QString TzvSqlitectrol::readquery(const QString &sql, const QVariantList &binds, const QString &fieldSep,
                                  const QString &rowSep)
{
    return zvGuarded(kClassName, "readquery", QString(), [&] {
        QStringList columns;
        QList<QVariantList> rows;
        if (!readbound(sql, binds, "打开数据库" + databasename + "失败", columns, rows))
            return QString();
        return joinCells(rows.size(), rows.isEmpty() ? 0 : rows.first().size(), fieldSep, rowSep,
                         [&rows](int r, int c) {
                             const QVariant &cell = rows.at(r).at(c);
                             return cell.isNull() ? QStringLiteral(" ") : cell.toString();
                         });
    });
}

QString TzvSqlitectrol::querymoredataretstr(const QString &sql, int columns, const QString &sep)
{
    Q_UNUSED(columns) // every column is taken
    return readquery(sql, sep, sep);
}

QString TzvSqlitectrol::querydianxianretstr(const QString &sql)
{
    return readquery(sql, QStringLiteral("#"), QStringLiteral("|"));
}

QString TzvSqlitectrol::querymoreretstr(const QString &sql, const QString &rowSep)
{
    return readquery(sql, QStringLiteral(","), rowSep);
}

void TzvSqlitectrol::WriteSqlErrorLog(const QString &name, const QString &sql)
{
    zvGuardedVoid(kClassName, "WriteSqlErrorLog", [&] {
        const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd-hhmmsszzz");
        QString path;
        QString text;
        if (m_form == Form::Client) {
            path = appFolder() + "log/" + stamp + ".txt";
            text = sql.isEmpty() ? "打不开的数据库----" + name
                                 : "出错的工作日志轨迹" + statustext + "错误状态码:"
                                       + QString::number(opencode) + "数据库名称为:" + name
                                       + "出错的SQL语句----" + sql;
        } else {
            path = appFolder() + "log/" + stamp + QUuid::createUuid().toString() + ".txt";
            text = sql.isEmpty() ? "打不开的数据库----" + name + statustext
                                 : "出错的工作日志轨迹" + statustext + "错误状态码:"
                                       + QString::number(opencode) + "---"
                                       + QString::number(resultcode) + "数据库名称为:" + name
                                       + "出错的SQL语句----" + sql;
        }
        text += "--方法名--" + methodname;
        writeTextFile(path, text);
    });
}

void TzvSqlitectrol::Logerror(const QString &name, const QString &sql)
{
    if (m_form != Form::Client) {
        if (logswitch == QLatin1String("start"))
            return;
        logswitch = QStringLiteral("stop");
    }
    WriteSqlErrorLog(name, sql);
}

int TzvSqlitectrol::runBusy(const QByteArray &sql, int pauseMs)
{
    return runStatements(db, sql, nullptr, pauseMs, false, &errormessage);
}

int TzvSqlitectrol::execOnce(const QByteArray &sql)
{
    return runStatements(db, sql, nullptr, 0, true, &errormessage);
}

// A zero byte would end the text for SQLite in the middle: such a text is
// refused whole before anything runs.
bool TzvSqlitectrol::refuseZeroByte(const QByteArray &text)
{
    if (!text.contains('\0'))
        return false;
    resultcode = SQLITE_ERROR;
    setError(&errormessage, kZeroByteMessage);
    return true;
}

bool TzvSqlitectrol::openForWrite()
{
    if (!openFile(true))
        return false;
    if (m_form == Form::Client)
        runStatements(db, "PRAGMA synchronous = FULL; ", nullptr, 0, true, nullptr);
    // A failed commit not yet made void is, before anything else is written.
    if (writesAhead() && unvoided(m_file) && writeVoid(db))
        markVoided(m_file);
    return true;
}

bool TzvSqlitectrol::settleFailedCommit()
{
    return zvGuarded(kClassName, "settleFailedCommit", false, [&] {
        if (!unvoided(gateKey(filePath())))
            return true;
        const bool opened = openForWrite();
        const QString file = m_file;
        closedatabase(1);
        return opened && !unvoided(file);
    });
}

// After a failure: when another process's key change replaced the file,
// opens the new one and answers true (the caller tries again).
bool TzvSqlitectrol::reopenIfReplaced()
{
    if (!fileReplaced(db))
        return false;
    return openForWrite();
}

int TzvSqlitectrol::runAutocommit(const QByteArray &text)
{
    int at = 0;
    for (;;) {
        const int rc = runStatements(db, text, &at, kWritePauseMs, false, &errormessage);
        if (rc == SQLITE_OK || !reopenIfReplaced()) {
            overwriteFailedCommit(rc);
            return rc;
        }
    }
}

// A failed commit is made void at once where the disk lets it (see
// writeVoid), else marked until a later write to the file voids it.
void TzvSqlitectrol::overwriteFailedCommit(int rc)
{
    const int code = rc & 0xff;
    if (!db || !writesAhead() || (code != SQLITE_IOERR && code != SQLITE_FULL))
        return;
    markUnvoided(m_file);
    for (int attempt = 0; attempt < kVoidAttempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kVoidPauseMs);
        if (writeVoid(db)) {
            markVoided(m_file);
            return;
        }
    }
}

void TzvSqlitectrol::rollbackWrite()
{
    if (db && !sqlite3_get_autocommit(db))
        runStatements(db, "ROLLBACK", nullptr, kWritePauseMs, false, nullptr);
    if (writelog)
        writelog->rolledBack();
}

// Ends a write transaction: records done with writelog (when it is not
// empty), commits, and tells writelog the outcome.
int TzvSqlitectrol::commitWrite(const QByteArray &done)
{
    int rc = SQLITE_OK;
    if (writelog && !done.trimmed().isEmpty())
        rc = writelog->record(db, done);
    if (rc == SQLITE_OK)
        rc = runBusy("COMMIT", kWritePauseMs);
    if (rc != SQLITE_OK) {
        rollbackWrite();
        overwriteFailedCommit(rc);
        return rc;
    }
    if (writelog)
        writelog->committed();
    return SQLITE_OK;
}

// execsql with a write log: the text runs inside one immediate transaction
// (the write lock is taken before anything runs, so no statement meets a
// busy file). A failing statement leaves those before it done, as without a
// transaction, and only they are recorded.
int TzvSqlitectrol::runInTransaction(const QByteArray &text)
{
    for (;;) {
        int rc = runBusy("BEGIN IMMEDIATE", kWritePauseMs);
        if (rc != SQLITE_OK) {
            if (reopenIfReplaced())
                continue;
            return rc;
        }
        int at = 0;
        rc = runStatements(db, text, &at, kWritePauseMs, false, &errormessage);
        if (rc != SQLITE_OK && sqlite3_get_autocommit(db)) {
            // The error undid the whole transaction.
            rollbackWrite();
            if (reopenIfReplaced())
                continue;
            return rc;
        }
        const int end = commitWrite(rc == SQLITE_OK ? text : statementsBefore(text, at));
        return rc != SQLITE_OK ? rc : end;
    }
}

// A write of the group inside the open transaction, in a savepoint of its
// own. A failure undoes the write's statements (all of an all-or-none
// write, the failing one otherwise) and its record, nothing of the others.
// False when the error ended the whole transaction.
bool TzvSqlitectrol::runGroupedWrite(ZvGroupedWrite *write)
{
    const auto takeError = [&] {
        const QByteArray text = errormessage ? QByteArray(errormessage) : QByteArray();
        freeError();
        return text;
    };
    freeError();
    int rc = execOnce("SAVEPOINT zvgroup");
    if (rc != SQLITE_OK) {
        write->rc = rc;
        write->error = takeError();
        write->settled = true;
        if (write->log)
            write->log->rolledBack();
        return !sqlite3_get_autocommit(db);
    }
    int at = 0;
    rc = runStatements(db, *write->text, &at, kLockPauseMs, false, &errormessage);
    write->error = takeError();
    if (sqlite3_get_autocommit(db)) {
        // The error undid the whole transaction, this write's savepoint with it.
        write->rc = rc;
        write->settled = true;
        if (write->log)
            write->log->rolledBack();
        return false;
    }
    int logged = SQLITE_OK;
    if (rc == SQLITE_OK || !write->allOrNone) {
        const QByteArray done = rc == SQLITE_OK ? *write->text : statementsBefore(*write->text, at);
        if (write->log && !done.trimmed().isEmpty()) {
            logged = write->log->record(db, done);
            if (logged != SQLITE_OK && write->error.isEmpty())
                write->error = sqlite3_errmsg(db);
        }
    }
    if ((rc != SQLITE_OK && write->allOrNone) || logged != SQLITE_OK) {
        execOnce("ROLLBACK TO zvgroup");
        execOnce("RELEASE zvgroup");
        freeError();
        if (write->log)
            write->log->rolledBack();
        write->rc = rc != SQLITE_OK ? rc : logged;
        write->settled = true;
        return !sqlite3_get_autocommit(db);
    }
    execOnce("RELEASE zvgroup");
    freeError();
    write->rc = rc;
    write->ran = true;
    return !sqlite3_get_autocommit(db);
}

// The leader's work: the writes of batch in one immediate transaction with
// one commit. Every write is settled afterwards.
void TzvSqlitectrol::runGroup(const std::vector<ZvGroupedWrite *> &batch)
{
    const auto undoRan = [&] {
        if (db && !sqlite3_get_autocommit(db))
            runStatements(db, "ROLLBACK", nullptr, kLockPauseMs, false, nullptr);
        for (ZvGroupedWrite *write : batch) {
            if (write->ran && write->log)
                write->log->rolledBack();
            write->ran = false;
        }
    };
    const auto failLeft = [&](int rc) {
        const QByteArray error = errormessage ? QByteArray(errormessage) : QByteArray(sqlite3_errstr(rc));
        for (ZvGroupedWrite *write : batch) {
            if (write->settled && !write->ran)
                continue;
            if (write->ran && write->log)
                write->log->rolledBack();
            write->ran = false;
            write->rc = rc;
            write->error = error;
            write->settled = true;
        }
    };
    try {
        if (!openForWrite()) {
            for (ZvGroupedWrite *write : batch) {
                write->rc = opencode != SQLITE_OK ? opencode : SQLITE_CANTOPEN;
                write->openFailed = true;
                write->status = statustext;
                write->settled = true;
            }
            closedatabase(1);
            return;
        }
        for (;;) {
            int rc = runBusy("BEGIN IMMEDIATE", kLockPauseMs);
            if (rc != SQLITE_OK) {
                if (reopenIfReplaced())
                    continue;
                failLeft(rc);
                break;
            }
            bool again = false;
            for (ZvGroupedWrite *write : batch) {
                if (write->settled)
                    continue;
                const bool alive = runGroupedWrite(write);
                if (write->rc != SQLITE_OK && fileReplaced(db)) {
                    // Another process's key change replaced the file: all of
                    // it again in the new one.
                    write->settled = false;
                    write->ran = false;
                    undoRan();
                    again = reopenIfReplaced();
                    if (!again)
                        failLeft(write->rc);
                    break;
                }
                if (!alive) {
                    // The transaction went: the writes before this one again.
                    undoRan();
                    again = true;
                    break;
                }
            }
            if (again)
                continue;
            if (std::none_of(batch.begin(), batch.end(), [](ZvGroupedWrite *w) { return w->ran; })) {
                // Nothing to commit: the connection goes back without a transaction.
                undoRan();
                break;
            }
            rc = runBusy("COMMIT", kLockPauseMs);
            if (rc != SQLITE_OK) {
                failLeft(rc);
                if (!sqlite3_get_autocommit(db))
                    runStatements(db, "ROLLBACK", nullptr, kLockPauseMs, false, nullptr);
                overwriteFailedCommit(rc);
                break;
            }
            for (ZvGroupedWrite *write : batch) {
                if (!write->ran)
                    continue;
                if (write->log)
                    write->log->committed();
                write->ran = false;
                write->settled = true;
            }
            break;
        }
    } catch (...) {
        ZvCrashGuard::report(kClassName, "runGroup");
        failLeft(SQLITE_ERROR);
    }
    freeError();
    closedatabase(1);
}

// Writes text in the file's group (see runGroup): queued, and run by the
// first caller that finds no group running. The outcome goes into
// resultcode and errormessage; *openFailed tells a file that did not open.
int TzvSqlitectrol::writeInGroup(const QByteArray &text, bool allOrNone, bool *openFailed)
{
    const QString key = gateKey(filePath()) + QLatin1Char('\n') + QString::fromUtf8(connectionTag().toHex());
    WriteQueue *queue = takeQueue(key);
    ZvGroupedWrite mine;
    mine.text = &text;
    mine.allOrNone = allOrNone;
    mine.log = writelog;
    {
        std::unique_lock<std::mutex> lock(queue->mutex);
        queue->waiting.push_back(&mine);
        while (!mine.finished) {
            if (queue->running) {
                queue->wake.wait(lock);
                continue;
            }
            queue->running = true;
            const int count = std::min<int>(int(queue->waiting.size()), kGroupLimit);
            std::vector<ZvGroupedWrite *> batch(queue->waiting.begin(), queue->waiting.begin() + count);
            queue->waiting.erase(queue->waiting.begin(), queue->waiting.begin() + count);
            lock.unlock();
            runGroup(batch);
            lock.lock();
            for (ZvGroupedWrite *write : batch)
                write->finished = true;
            queue->running = false;
            queue->wake.notify_all();
        }
    }
    dropQueue(key, queue);
    *openFailed = mine.openFailed;
    if (mine.openFailed) {
        opencode = mine.rc;
        statustext = mine.status;
    }
    freeError();
    if (mine.rc != SQLITE_OK)
        setError(&errormessage, mine.error.constData());
    return mine.rc;
}

// Writes of the room server to a file that exists go through the file's
// group, unless they handle transactions or the connection themselves.
bool TzvSqlitectrol::groupable(const QByteArray &text)
{
    return m_form == Form::Server && QFileInfo::exists(filePath()) && !controlsConnection(text);
}

bool TzvSqlitectrol::execsql(const QString &sql)
{
    const bool ok = zvGuarded(kClassName, "execsql", false, [&] {
        const QByteArray text = sql.toUtf8();
        if (refuseZeroByte(text)) {
            freeError();
            Logerror(databasename, upToZero(text));
            return false;
        }
        if (groupable(text)) {
            bool openFailed = false;
            resultcode = writeInGroup(text, false, &openFailed);
            if (openFailed) {
                Logerror(databasename, QString());
                return false;
            }
            if (resultcode == SQLITE_OK)
                return true;
            freeError();
            Logerror(databasename, sql);
            return false;
        }
        if (!openForWrite()) {
            Logerror(databasename, QString());
            return false;
        }
        resultcode = writelog ? runInTransaction(text) : runAutocommit(text);
        if (m_form == Form::Client)
            runStatements(db, "PRAGMA synchronous = OFF; ", nullptr, 0, true, nullptr);
        closedatabase(1);
        if (resultcode == SQLITE_OK)
            return true;
        freeError();
        Logerror(databasename, sql);
        return false;
    });
    closedatabase(2);
    return ok;
}

namespace {

// Prepares statement, binds blob to its first parameter and steps it, each
// retried after a pause while the file is busy.
int stepBlob(sqlite3 *db, const QByteArray &blob, const QByteArray &statement, int pauseMs)
{
    sqlite3_stmt *stmt = nullptr;
    int rc;
    while ((rc = sqlite3_prepare_v2(db, statement.constData(), -1, &stmt, nullptr)) == SQLITE_BUSY)
        QThread::msleep(pauseMs);
    if (rc == SQLITE_OK && !stmt)
        rc = SQLITE_MISUSE; // no statement in the text
    if (rc == SQLITE_OK) {
        // The whole blob: zero bytes inside images and packed answers belong to it.
        sqlite3_bind_blob(stmt, 1, blob.constData(), blob.size(), SQLITE_STATIC);
        while ((rc = sqlite3_step(stmt)) == SQLITE_BUSY) {
            sqlite3_reset(stmt);
            QThread::msleep(pauseMs);
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

} // namespace

int TzvSqlitectrol::runBlob(const QByteArray &blob, const QByteArray &statement)
{
    for (;;) {
        int rc = writelog ? runBusy("BEGIN IMMEDIATE", kWritePauseMs) : SQLITE_OK;
        if (rc == SQLITE_OK)
            rc = stepBlob(db, blob, statement, kWritePauseMs);
        if (rc != SQLITE_OK) {
            if (writelog)
                rollbackWrite();
            if (reopenIfReplaced())
                continue;
            return rc;
        }
        return writelog ? commitWrite(statement) : SQLITE_OK;
    }
}

bool TzvSqlitectrol::writeblob(const QByteArray &blob, const QByteArray &statement)
{
    const bool ok = zvGuarded(kClassName, "writeblob", false, [&] {
        if (refuseZeroByte(statement)) {
            freeError();
            Logerror(databasename, upToZero(statement));
            return false;
        }
        if (!openFile(true)) {
            Logerror(databasename, QString());
            return false;
        }
        // The report shows the failing step's own code.
        resultcode = runBlob(blob, statement);
        freeError();
        closedatabase(1);
        if (resultcode == SQLITE_OK)
            return true;
        Logerror(databasename, QString::fromUtf8(statement));
        return false;
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::exectran(const QByteArray &statements)
{
    const bool ok = zvGuarded(kClassName, "exectran", false, [&] {
        // Reports only: converted when one is written.
        auto text = [&] { return upToZero(statements); };
        if (refuseZeroByte(statements)) {
            freeError();
            Logerror(databasename, text());
            return false;
        }
        if (!openFile(true)) {
            Logerror(databasename, QString());
            return false;
        }
        resultcode = execOnce("begin transaction");
        if (resultcode != SQLITE_OK) {
            Logerror(databasename + "开启事务失败", text());
            closedatabase(1);
            return false;
        }
        for (;;) {
            QThread::msleep(kWritePauseMs);
            resultcode = runStatements(db, statements, nullptr, kWritePauseMs, true, &errormessage);
            if (resultcode == SQLITE_OK && writelog)
                resultcode = writelog->record(db, statements);
            const bool replaced = resultcode != SQLITE_OK && fileReplaced(db);
            if (resultcode != SQLITE_BUSY && !replaced)
                break;
            // Busy inside the transaction, or the file was replaced: undo
            // what ran and start the list over.
            rollbackWrite();
            if (replaced && !openFile(true))
                break;
            resultcode = execOnce("begin transaction");
            if (resultcode != SQLITE_OK)
                break;
        }
        if (resultcode == SQLITE_OK) {
            const int commit = runBusy("commit transaction", kWritePauseMs);
            if (commit == SQLITE_OK && writelog)
                writelog->committed();
            if (commit != SQLITE_OK)
                rollbackWrite();
            closedatabase(1);
            freeError();
            if (commit == SQLITE_OK)
                return true;
            WriteSqlErrorLog(QStringLiteral("proxy.db"), "提交事务失败了" + text());
            return false;
        }
        rollbackWrite();
        freeError();
        closedatabase(1);
        Logerror(databasename, text());
        return false;
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::execimmediate(const QMap<int, QString> &statements)
{
    const bool ok = zvGuarded(kClassName, "execimmediate", false, [&] {
        statustext.clear();
        batchtext.clear();
        for (int key = 1; statements.contains(key); ++key) {
            if (key > 1)
                batchtext += QStringLiteral(" ; ");
            batchtext += statements.value(key);
        }
        const QByteArray text = batchtext.toUtf8();
        if (text.contains('\0')) {
            opencode = SQLITE_ERROR;
            statustext = QStringLiteral("提交事务失败");
            WriteSqlErrorLog(databasename, upToZero(text));
            return false;
        }
        if (!openFile(true)) {
            Logerror(databasename, QString());
            return false;
        }
        statustext = QStringLiteral("开启事务");
        opencode = runBusy("BEGIN IMMEDIATE", kImmediatePauseMs);
        if (opencode != SQLITE_OK) {
            closedatabase(1);
            return false;
        }
        // The write lock is held from here on, so a busy statement can be retried alone.
        opencode = runBusy(text, kImmediatePauseMs);
        if (opencode == SQLITE_OK) {
            for (;;) {
                statustext += QStringLiteral("SQL提交事务");
                opencode = execOnce("COMMIT");
                if (opencode != SQLITE_BUSY)
                    break;
                QThread::msleep(kImmediatePauseMs);
            }
            if (opencode == SQLITE_OK) {
                freeError();
                closedatabase(1);
                return true;
            }
        }
        statustext += QStringLiteral("提交事务失败");
        if (!sqlite3_get_autocommit(db))
            runStatements(db, "ROLLBACK", nullptr, kImmediatePauseMs, false, nullptr);
        WriteSqlErrorLog(databasename, batchtext);
        freeError();
        closedatabase(1);
        return false;
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::exectranimmediate(const QByteArray &statements)
{
    const bool ok = zvGuarded(kClassName, "exectranimmediate", false, [&] {
        auto text = [&] { return upToZero(statements); };
        if (refuseZeroByte(statements)) {
            freeError();
            Logerror(databasename, text());
            return false;
        }
        // The outcome in resultcode, reported and cleared.
        auto finish = [&] {
            if (resultcode == SQLITE_OK) {
                freeError();
                return true;
            }
            Logerror(databasename, text());
            freeError();
            return false;
        };
        if (groupable(statements)) {
            bool openFailed = false;
            resultcode = writeInGroup(statements, true, &openFailed);
            if (openFailed) {
                Logerror(databasename, QString());
                return false;
            }
            return finish();
        }
        if (!openForWrite()) {
            Logerror(databasename, QString());
            return false;
        }
        for (;;) {
            resultcode = runBusy("BEGIN IMMEDIATE", kLockPauseMs);
            if (resultcode != SQLITE_OK) {
                if (reopenIfReplaced())
                    continue;
                break;
            }
            // The write lock is held: a busy statement (a reader in the way
            // of a spilled page) is retried alone.
            resultcode = runStatements(db, statements, nullptr, kLockPauseMs, false, &errormessage);
            if (resultcode != SQLITE_OK) {
                rollbackWrite();
                if (reopenIfReplaced())
                    continue;
                break;
            }
            resultcode = commitWrite(statements);
            break;
        }
        closedatabase(1);
        return finish();
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::execunsafetran(const QMap<int, QString> &statements)
{
    QString text;
    for (int key = 1; statements.contains(key); ++key) {
        if (key > 1)
            text += ';';
        text += statements.value(key);
    }
    return execsql(text);
}

namespace {

// True when another process has the log index of the file at key in use
// (a connection holds a lock on its index, as SQLite's own check does).
bool logInUseElsewhere(const QString &key)
{
    const int fd = ::open(QFile::encodeName(key + QStringLiteral("-shm")).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kLogIndexLockBytes;
    probe.l_len = 9; // the write, checkpoint, recovery, in-use and reader locks
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// Folds the write-ahead log of the file at key into it and removes the log
// and its index, with this process's idle connections closed (the last close
// in WAL mode folds and removes them itself; a log left by a kill is folded
// here). False when the log stays because the file is busy in another
// process or the log could not be folded in; a log of a file that does not
// open with the configured key is of no use to anyone and goes.
bool foldLog(const QString &key, int waitMs, bool copy)
{
    closeIdle(key);
    const bool elsewhere = logInUseElsewhere(key);
    if (elsewhere && !copy)
        return false;
    const QString wal = key + QStringLiteral("-wal");
    if (QFileInfo::exists(wal) && QFileInfo::exists(key)) {
        ZvSqlCipher::initLibrary();
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(key).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, qMax(0, waitMs));
            rc = ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey());
        }
        // The first read opens the log (and recovers one left by a kill).
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        // A failed commit of this process is made void before the log is
        // folded in (the connection kept meanwhile is closed only then).
        if (rc == SQLITE_OK && unvoided(key))
            rc = writeVoid(db) ? SQLITE_OK : SQLITE_IOERR;
        if (rc == SQLITE_OK)
            markVoided(key);
        if (rc == SQLITE_OK)
            rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        const int code = rc & 0xff;
        sqlite3_close_v2(db);
        // A log that could not be folded in (busy, a file that cannot be
        // written, a full disk) holds what the file does not: it stays.
        if (code != SQLITE_OK && code != SQLITE_NOTADB)
            return false;
    }
    if (elsewhere)
        return true;
    QFile::remove(wal);
    QFile::remove(key + QStringLiteral("-shm"));
    markVoided(key); // no log is left to recover
    return true;
}

} // namespace

void TzvSqlitectrol::closeIdleConnections()
{
    QStringList files;
    {
        std::lock_guard<std::mutex> lock(idleMutex);
        files = idleByFile.keys();
    }
    for (const QString &file : qAsConst(files))
        closeIdle(file);
}

bool TzvSqlitectrol::wholeFile(const QString &path, const std::function<bool()> &work, int waitMs, bool copy)
{
    const QString key = gateKey(path);
    const bool nested = holdsAlone(key);
    FileHold hold(key, true);
    if (!nested)
        t_aloneFiles.append(key);
    bool ok = false;
    try {
        ok = foldLog(key, waitMs, copy) && work();
    } catch (...) {
        if (!nested)
            t_aloneFiles.removeOne(key);
        throw;
    }
    if (!nested) {
        // Nothing opened meanwhile stays for the file that is there now.
        closeIdle(key);
        t_aloneFiles.removeOne(key);
    }
    return ok;
}

// Puts the key to on the file at path, keyed with from (null: plain; to
// null: no key). Keyed to keyed is rekeyed in place; otherwise the file is
// copied into a fresh file and the copy renamed over it. Alone at the file's
// gate: operations of this process wait, and none has the file open meanwhile.
// Done only when, afterwards, a new connection opens the file with to and
// (keys differing) no longer with from: a rekey that rolled back (a damaged
// page, a full disk, a write error) may still answer OK. Answers an empty
// text when done, else why not and which key opens the file now (code: the
// SQLite result of the step that failed).
QString TzvSqlitectrol::replaceKey(const QString &path, const QString &from, const QString &to, int *code)
{
    ZvSqlCipher::initLibrary();
    // The real file, so that a link keeps pointing at it.
    const QString target = QFileInfo(path).canonicalFilePath();
    *code = SQLITE_CANTOPEN;
    if (target.isEmpty())
        return QStringLiteral("数据库找不到");
    FileHold hold(gateKey(target), true);
    // The change runs on the file alone, with the rollback journal (the
    // room server's next open puts the write-ahead log back on).
    if (!foldLog(gateKey(target), kKeyChangeWaitMs, false))
        return QStringLiteral("数据库被占用");
    sqlite3 *source = nullptr;
    int rc = sqlite3_open_v2(target.toUtf8().constData(), &source,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK && !from.isNull())
        rc = ZvSqlCipher::keyConnection(source, from);
    if (rc == SQLITE_OK)
        sqlite3_exec(source, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    QString failure;
    bool ok = rc == SQLITE_OK
              && (!from.isNull() && !to.isNull()
                      ? ZvSqlCipher::rekeyInPlace(source, to, kWritePauseMs)
                      : ZvSqlCipher::exportAndReplace(source, target, to, kWritePauseMs, &failure));
    if (failure.isEmpty())
        failure = QString::fromUtf8(sqlite3_errmsg(source));
    sqlite3_close_v2(source);

    const bool sameKey = from == to && from.isNull() == to.isNull();
    const int newRc = ZvSqlCipher::probeKey(target, to, kWritePauseMs);
    const int oldRc = sameKey ? newRc : ZvSqlCipher::probeKey(target, from, kWritePauseMs);
    *code = rc != SQLITE_OK ? rc : !ok ? SQLITE_ERROR : newRc != SQLITE_OK ? newRc : SQLITE_OK;
    if (ok && newRc == SQLITE_OK && (sameKey || oldRc == SQLITE_NOTADB))
        return QString();
    if (*code == SQLITE_OK)
        *code = SQLITE_ERROR; // the old key still opens the file
    QString why = ok ? (newRc != SQLITE_OK ? QStringLiteral("新密钥打不开数据库")
                                           : QStringLiteral("原密钥仍能打开数据库"))
                     : failure;
    if (oldRc == SQLITE_OK)
        why += QStringLiteral(",数据库仍用原密钥打开");
    else if (newRc == SQLITE_OK)
        why += QStringLiteral(",数据库已用新密钥打开");
    else
        why += QStringLiteral(",原密钥和新密钥都打不开数据库");
    return why;
}

bool TzvSqlitectrol::rekeydatabase(const QString &key, const QString &path)
{
    return zvGuarded(kClassName, "rekeydatabase", false, [&] {
        int code = SQLITE_OK;
        return replaceKey(path, QString(), key.isEmpty() ? keytext : key, &code).isEmpty();
    });
}

// A key change that did not happen is reported with why and the key that
// opens the file now.
bool TzvSqlitectrol::changekey(const QString &newkey, const QString &path)
{
    return zvGuarded(kClassName, "changekey", false, [&] {
        const QString why = replaceKey(path, keytext, newkey.isEmpty() ? QString() : newkey, &resultcode);
        if (why.isEmpty())
            return true;
        statustext = QStringLiteral("更换密钥失败");
        Logerror(path, why);
        return false;
    });
}
