#include "zvjournalgate.h"

#include "tzvsqlitectrol.h"
#include "zvsqlcipher.h"
#include "zvsqljournal.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

namespace ZvJournalGate {

std::shared_mutex &gate()
{
    static std::shared_mutex lock;
    return lock;
}

Writer::Writer(bool active)
    : held(active)
{
    if (held)
        gate().lock_shared();
}

Writer::~Writer()
{
    if (held)
        gate().unlock_shared();
}

Cut::Cut()
{
    gate().lock();
}

Cut::~Cut()
{
    gate().unlock();
}

} // namespace ZvJournalGate

namespace {

// A copy waits this long for the log to be folded in, tried this often.
const int kLogWaitMs = 10000;
const int kLogTries = 20;

// A keyed connection to an existing file; null when it does not open.
sqlite3 *openKeyed(const QString &path, int flags)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    ZvSqlCipher::initLibrary();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK
        || ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    return db;
}

} // namespace

bool ZvJournalGate::dropPending(const QString &path)
{
    sqlite3 *db = openKeyed(path, SQLITE_OPEN_READWRITE);
    if (!db)
        return false;
    const QByteArray table = ZvSqlJournal::pendingTable;
    sqlite3_stmt *stmt = nullptr;
    bool exists = false;
    if (sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type='table' and name=?1", -1, &stmt,
                           nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, table.constData(), table.size(), SQLITE_TRANSIENT);
        exists = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0;
    }
    sqlite3_finalize(stmt);
    const bool ok = !exists || sqlite3_exec(db, ("delete from " + table).constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

bool ZvJournalGate::readDatabase(const QString &path, QByteArray *bytes)
{
    // Alone at the file's gate with its write-ahead log folded in: the file
    // is the whole database, and this process's operations wait.
    return TzvSqlitectrol::wholeFile(path, [&] {
        // Read-write: a file in WAL mode gets its log index anew.
        sqlite3 *db = openKeyed(path, SQLITE_OPEN_READWRITE);
        if (!db)
            return false;
        // The read transaction keeps its shared lock until the commit: no
        // writer of another process can commit to the file while it is read.
        // (In WAL mode commits go to the log, whose folding waits for the
        // reader; a read that began on a log another process wrote into
        // meanwhile is started again once it is folded in.)
        const QString log = path + QStringLiteral("-wal");
        bool ok = false;
        for (int tries = 0; tries < kLogTries && !ok; ++tries) {
            if (tries > 0) {
                sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            }
            ok = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) == SQLITE_OK
                 && QFileInfo(log).size() <= 0;
        }
        if (ok) {
            QFile file(path);
            ok = file.open(QIODevice::ReadOnly);
            if (ok)
                *bytes = file.readAll();
            ok = ok && file.error() == QFile::NoError;
        }
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return ok;
    }, kLogWaitMs, true);
}
