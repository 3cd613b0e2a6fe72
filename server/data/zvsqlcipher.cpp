// Keying of SQLite files through SQLCipher. The passphrase is never used as
// SQLCipher's own passphrase: its key derivation would run at every open
// (tens of milliseconds). Instead one PBKDF2 derivation per process turns the
// passphrase into a raw 256-bit key, and every open keys with that.
#include "zvsqlcipher.h"

#include "zvsecurity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPasswordDigestor>
#include <QSet>
#include <QThread>
#include <QVariant>

#include <cmath>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Fixed for all time: changing any of these makes every existing file unreadable.
const char kKdfSalt[] = "ZvSqlCipher raw key v1";
const int kKdfIterations = 64000;
const int kRawKeyBytes = 32;

// What a kept rollback journal may keep of its file between transactions.
const int kKeptJournalBytes = 64 * 1024;

// Pinned to SQLCipher 3 defaults, which SQLCipher 4 also reads when told so.
// Unknown pragmas are ignored by older releases.
const char *const kCipherPragmas[] = {
    "cipher_page_size = 1024",
    "cipher_hmac_algorithm = HMAC_SHA1",
    "cipher_kdf_algorithm = PBKDF2_HMAC_SHA1",
};

QByteArray pragmaText(const char *schema)
{
    QByteArray text;
    for (const char *pragma : kCipherPragmas) {
        text += "PRAGMA ";
        if (schema) {
            text += schema;
            text += '.';
        }
        text += pragma;
        text += ';';
    }
    return text;
}

int execText(sqlite3 *db, const QByteArray &sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

// SQLCipher 3 locks every allocation it makes into RAM (an mlock and munlock
// system call per allocation, about two thirds of a keyed open's cost, where
// later releases made this opt-in). Its calls are answered here without
// locking; every other caller reaches the C library as before. The library's
// address ranges are looked up once.
struct AddressRange {
    uintptr_t begin;
    uintptr_t end;
};

struct RangeSearch {
    uintptr_t inside; // an address in the wanted object
    std::vector<AddressRange> ranges;
};

int collectRanges(dl_phdr_info *object, size_t, void *data)
{
    auto *search = static_cast<RangeSearch *>(data);
    std::vector<AddressRange> ranges;
    bool found = false;
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t begin = object->dlpi_addr + segment.p_vaddr;
        const uintptr_t end = begin + segment.p_memsz;
        ranges.push_back({begin, end});
        found = found || (search->inside >= begin && search->inside < end);
    }
    if (!found)
        return 0;
    search->ranges = std::move(ranges);
    return 1; // stop
}

const std::vector<AddressRange> &sqlcipherRanges()
{
    static const std::vector<AddressRange> ranges = [] {
        RangeSearch search{reinterpret_cast<uintptr_t>(&sqlite3_key), {}};
        dl_iterate_phdr(collectRanges, &search);
        return search.ranges;
    }();
    return ranges;
}

bool calledFromSqlCipher(void *caller)
{
    const auto address = reinterpret_cast<uintptr_t>(caller);
    for (const AddressRange &range : sqlcipherRanges()) {
        if (address >= range.begin && address < range.end)
            return true;
    }
    return false;
}

using LockFunction = int (*)(const void *, size_t);

LockFunction nextLockFunction(const char *name)
{
    return reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int mlock(const void *addr, size_t len)
{
    if (calledFromSqlCipher(__builtin_return_address(0)))
        return 0;
    static const LockFunction next = nextLockFunction("mlock");
    return next ? next(addr, len) : -1;
}

extern "C" int munlock(const void *addr, size_t len)
{
    if (calledFromSqlCipher(__builtin_return_address(0)))
        return 0;
    static const LockFunction next = nextLockFunction("munlock");
    return next ? next(addr, len) : -1;
}

namespace {

sqlite3_vfs *g_platformVfs = nullptr;
sqlite3_vfs g_keptJournalVfs;
std::mutex g_openedJournalsMutex;
QSet<QByteArray> g_openedJournals; // journals this process opened with create

int openKeepingJournal(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL) && (flags & SQLITE_OPEN_CREATE)) {
        bool openedBefore;
        {
            std::lock_guard<std::mutex> lock(g_openedJournalsMutex);
            openedBefore = g_openedJournals.contains(QByteArray(name));
        }
        // Gone meanwhile (another connection's journal mode deletes it): made anew below.
        if (openedBefore
            && g_platformVfs->xOpen(g_platformVfs, name, file, flags & ~SQLITE_OPEN_CREATE, outFlags) == SQLITE_OK)
            return SQLITE_OK;
        const int rc = g_platformVfs->xOpen(g_platformVfs, name, file, flags, outFlags);
        // Its folder entry is made durable now, before any later open relies on it.
        if (rc == SQLITE_OK && !openedBefore
            && ZvSqlCipher::syncPath(QFileInfo(QFile::decodeName(name)).absolutePath(), O_RDONLY | O_DIRECTORY)) {
            std::lock_guard<std::mutex> lock(g_openedJournalsMutex);
            g_openedJournals.insert(QByteArray(name));
        }
        return rc;
    }
    return g_platformVfs->xOpen(g_platformVfs, name, file, flags, outFlags);
}

} // namespace

const char *ZvSqlCipher::keptJournalVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initLibrary();
        g_platformVfs = sqlite3_vfs_find(nullptr);
        g_keptJournalVfs = *g_platformVfs;
        g_keptJournalVfs.zName = "zvkeptjournal";
        g_keptJournalVfs.xOpen = openKeepingJournal;
        sqlite3_vfs_register(&g_keptJournalVfs, 0);
    });
    return g_keptJournalVfs.zName;
}

int ZvSqlCipher::keepJournal(sqlite3 *db)
{
    // A journal that a big transaction (an uploaded answer file) grew is cut
    // back after its commit: a save's journal takes a few pages.
    if (execText(db, "PRAGMA main.journal_size_limit=" + QByteArray::number(kKeptJournalBytes) + ";") != SQLITE_OK)
        return SQLITE_ERROR;
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA main.journal_mode=PERSIST", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        const char *mode = rc == SQLITE_ROW ? reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)) : nullptr;
        rc = mode && qstrcmp(mode, "persist") == 0 ? SQLITE_OK : rc == SQLITE_ROW ? SQLITE_ERROR : rc;
    }
    sqlite3_finalize(stmt);
    return rc;
}

QString ZvSqlCipher::journalPath(const QString &path)
{
    return path + QStringLiteral("-journal");
}

void ZvSqlCipher::dropJournal(const QString &path)
{
    QFile::remove(journalPath(path));
}

bool ZvSqlCipher::renameOver(const QString &from, const QString &to)
{
    dropJournal(to);
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool ZvSqlCipher::removeDatabase(const QString &path)
{
    dropJournal(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return QFile::remove(path) || !QFileInfo::exists(path);
}

const char *const ZvSqlCipher::builtInKey = "MM#Vprexl.zq7381";

QString ZvSqlCipher::configuredKey()
{
    return ZvSecurity::setting(QStringLiteral("database/key"), QString::fromLatin1(builtInKey));
}

void ZvSqlCipher::initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        // No memory statistics: they take one process-wide lock around every
        // allocation, which the job threads then queue for.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

QByteArray ZvSqlCipher::rawKeyText(const QString &passphrase)
{
    static std::mutex mutex;
    static QHash<QString, QByteArray> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.constFind(passphrase);
    if (it != cache.constEnd())
        return it.value();
    const QByteArray raw = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, passphrase.toUtf8(), QByteArray(kKdfSalt), kKdfIterations,
        kRawKeyBytes);
    const QByteArray text = "x'" + raw.toHex() + "'";
    cache.insert(passphrase, text);
    return text;
}

int ZvSqlCipher::keyConnection(sqlite3 *db, const QString &passphrase)
{
    const QByteArray key = rawKeyText(passphrase);
    int rc = sqlite3_key(db, key.constData(), key.size());
    if (rc == SQLITE_OK)
        rc = execText(db, pragmaText(nullptr));
    return rc;
}

sqlite3 *ZvSqlCipher::openKeyed(const QString &path, int flags, int busyMs)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    initLibrary();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK
        || keyConnection(db, configuredKey()) != SQLITE_OK
        || sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyMs);
    return db;
}

int ZvSqlCipher::attach(sqlite3 *db, const QString &path, const char *schema,
                        const QString &passphrase)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = QByteArray("ATTACH DATABASE ?1 AS ") + schema + " KEY ?2";
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    const QByteArray file = path.toUtf8();
    const QByteArray key = passphrase.isNull() ? QByteArray("") : rawKeyText(passphrase);
    sqlite3_bind_text(stmt, 1, file.constData(), file.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, key.constData(), key.size(), SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return rc == SQLITE_ROW ? SQLITE_ERROR : rc;
    if (!passphrase.isNull())
        return execText(db, pragmaText(schema));
    return SQLITE_OK;
}

bool ZvSqlCipher::syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

namespace {

// Takes the write lock and keeps it until the connection closes: the
// exclusive locking mode, switched on inside the exclusive transaction
// (switched on before, a refused attempt would keep a partial lock and block
// the other writers while this one waits).
bool holdWriteLock(sqlite3 *db, int busyPauseMs)
{
    // SQLite's own waiting (short, growing sleeps, holding the pending lock
    // so that no new reader comes in) finds the gaps between other writers'
    // retries; bare pauses of the writers' own length could meet them at
    // every try.
    sqlite3_busy_timeout(db, busyPauseMs);
    int rc;
    while ((rc = execText(db, "BEGIN EXCLUSIVE")) == SQLITE_BUSY)
        QThread::msleep(busyPauseMs);
    sqlite3_busy_timeout(db, 0);
    if (rc != SQLITE_OK)
        return false;
    if (execText(db, "PRAGMA main.locking_mode = EXCLUSIVE;") != SQLITE_OK
        || execText(db, "COMMIT;") != SQLITE_OK) {
        execText(db, "ROLLBACK;");
        return false;
    }
    return true;
}

// Writes the whole content of db's main database into the fresh file at
// copy, keyed with passphrase (plain when null).
bool exportTo(sqlite3 *db, const QString &copy, const QString &passphrase, QString *failure)
{
    if (ZvSqlCipher::attach(db, copy, "zvexport", passphrase) != SQLITE_OK) {
        *failure = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    // sqlcipher_export copies schema and rows; the user version is copied by hand.
    sqlite3_stmt *stmt = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA main.user_version", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    bool ok = execText(db, "SELECT sqlcipher_export('zvexport');") == SQLITE_OK
              && execText(db, "PRAGMA zvexport.user_version = " + QByteArray::number(version) + ";")
                     == SQLITE_OK;
    if (!ok)
        *failure = QString::fromUtf8(sqlite3_errmsg(db)); // before the detach clears it
    if (execText(db, "DETACH DATABASE zvexport;") != SQLITE_OK)
        ok = false;
    return ok;
}

// Overwrites the start of the connection's file, which a rename has just
// taken off its path: a connection still open on it reads "not a database"
// from then on, where it would otherwise write rows nobody reads again.
void spoilReplacedFile(sqlite3 *db)
{
    int moved = 0;
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved)
        return;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return;
    static const char zeros[1024] = {};
    file->pMethods->xWrite(file, zeros, sizeof zeros, 0);
}

} // namespace

bool ZvSqlCipher::rekeyInPlace(sqlite3 *db, const QString &toPassphrase, int busyPauseMs)
{
    // With the lock held first, the rekey's commit never meets a reader.
    if (!holdWriteLock(db, busyPauseMs)
        || execText(db, "SELECT count(*) FROM sqlite_master;") != SQLITE_OK)
        return false;
    const QByteArray key = rawKeyText(toPassphrase);
    return sqlite3_rekey(db, key.constData(), key.size()) == SQLITE_OK;
}

int ZvSqlCipher::probeKey(const QString &path, const QString &passphrase, int busyPauseMs)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK && !passphrase.isNull())
        rc = keyConnection(db, passphrase);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, busyPauseMs);
        while ((rc = execText(db, "SELECT count(*) FROM sqlite_master;")) == SQLITE_BUSY)
            QThread::msleep(busyPauseMs);
    }
    sqlite3_close_v2(db);
    return rc;
}

QString ZvSqlCipher::keyCopyPath(const QString &target)
{
    return target + QStringLiteral(".zvkey");
}

void ZvSqlCipher::removeKeyCopy(const QString &target)
{
    // The copy last: while it is there, the next open comes back for both.
    removeDatabase(keyCopyPath(target));
}

bool ZvSqlCipher::exportAndReplace(sqlite3 *db, const QString &target, const QString &toPassphrase,
                                   int busyPauseMs, QString *failure)
{
    if (!holdWriteLock(db, busyPauseMs))
        return false;
    // Any copy there now was left by a key change that did not finish.
    removeKeyCopy(target);
    const QString copy = keyCopyPath(target);
    const QByteArray copyName = QFile::encodeName(copy);
    {
        // Owner-only from the start: a plain copy of a keyed file is never
        // readable by others. ATTACH may not create files on a connection
        // opened without create.
        const int fd = ::open(copyName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    struct stat targetStat {};
    bool ok = ::stat(QFile::encodeName(target).constData(), &targetStat) == 0
              && exportTo(db, copy, toPassphrase, failure) && syncPath(copy, O_RDONLY)
              && probeKey(copy, toPassphrase, busyPauseMs) == SQLITE_OK
              && ::rename(copyName.constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok) {
        removeKeyCopy(target);
        return false;
    }
    ::chmod(QFile::encodeName(target).constData(), targetStat.st_mode & 07777);
    syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
    if (targetStat.st_nlink == 1) // no other name still shows the old file
        spoilReplacedFile(db);
    return true;
}

double ZvSqlCipher::numberOf(const QVariant &value)
{
    if (value.userType() == QMetaType::Float)
        return QString::number(double(value.toFloat()), 'g', 6).toDouble();
    return value.toDouble();
}

bool ZvSqlCipher::bindAll(sqlite3_stmt *statement, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        int rc = SQLITE_OK;
        switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            break;
        case QMetaType::Float:
        case QMetaType::Double: {
            const double number = numberOf(value);
            rc = std::isfinite(number) ? sqlite3_bind_double(statement, i + 1, number)
                                       : sqlite3_bind_null(statement, i + 1);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(statement, i + 1, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (value.isNull() && value.userType() != QMetaType::QString) {
                rc = sqlite3_bind_null(statement, i + 1);
            } else {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text(statement, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return sqlite3_bind_parameter_count(statement) == values.size();
}
