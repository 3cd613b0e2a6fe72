// The one place that decides how keyed SQLite files are keyed: the
// passphrase from config/security.ini, the raw 256-bit key derived from it
// (once per process and passphrase), and the pinned cipher settings. Every
// deliverable keys its files through here, so a file written by one opens in
// every other, whatever SQLCipher release each one runs on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace ZvSqlCipher {

// The database key the system had built in; config/security.ini
// ("database/key") overrides it.
extern const char *const builtInKey;

// The configured passphrase (never logged).
QString configuredKey();

// Sets the library's multi-thread mode and initialises it, once per process.
void initLibrary();

// The name of a file system layer (the platform's own, registered once) for
// files whose connections keep their rollback journal between transactions
// (journal_mode PERSIST): a journal that this process opened before and that
// still exists is opened again without create, so SQLite does not sync the
// folder for it at every transaction. The first open of each journal in the
// process, and any open that finds it gone, creates it and syncs the folder
// as before.
const char *keptJournalVfs();

// Puts a connection opened through keptJournalVfs() on the kept rollback
// journal (journal_mode PERSIST): a commit clears the journal's header and
// syncs it (the commit point) instead of removing the file, so a journal
// left between transactions is never taken for one to play back; only a
// transaction cut off by a kill leaves a header that the next open plays
// back, as a journal left by a kill always was. The database file itself
// holds every committed write: a copy of it alone is whole. A journal that
// a big transaction grew past 64 KiB is cut back to that after its commit.
// SQLITE_OK when the connection is on the kept journal.
int keepJournal(sqlite3 *db);

// The rollback journal beside the database file at path.
QString journalPath(const QString &path);

// Removes the rollback journal beside the database file at path. Called
// before another file is put in its place: a journal left by a kill must
// never be played back into the next file of that name. Nothing may be
// writing the file meanwhile (its journal goes).
void dropJournal(const QString &path);

// Puts the file from in to's place (rename(2)), the rollback journal of the
// file replaced dropped first: one left by a kill must never be played back
// into the new file. True when the rename succeeded.
bool renameOver(const QString &from, const QString &to);

// Removes the database file at path with the files SQLite keeps beside it:
// its rollback journal and write-ahead log files first, the file last (a kill
// in between leaves the file without its logs, never a log without its
// file). True when no file is left at path.
bool removeDatabase(const QString &path);

// The key text handed to sqlite3_key: x'<64 hex digits>' of the raw key
// derived from passphrase. The derivation runs once per passphrase and
// process; later calls answer from a cache. Thread-safe.
QByteArray rawKeyText(const QString &passphrase);

// Keys a freshly opened connection with passphrase and pins the cipher
// settings. Returns the SQLite result code (0 on success).
int keyConnection(sqlite3 *db, const QString &passphrase);

// A keyed connection to the existing file at path, opened with flags and
// the busy time-out busyMs; null when the file is missing, does not open or
// does not read with the configured key. The caller closes it.
sqlite3 *openKeyed(const QString &path, int flags, int busyMs);

// Attaches the file at path as schema on db: keyed with passphrase and the
// pinned settings, or plain when passphrase is null. The file must exist
// (it may be empty). Returns the SQLite result code.
int attach(sqlite3 *db, const QString &path, const char *schema, const QString &passphrase);

// Replaces target by a copy of the open connection's main database, keyed
// with toPassphrase (plain when it is null):
// - takes the file's write lock (busy: retried after pauses of busyPauseMs)
//   and keeps it until the connection closes, so nothing is written between
//   the copy and the rename;
// - writes the copy into keyCopyPath(target), created owner-only, synced;
// - renames it over target (which keeps its permissions) and makes the old
//   file unreadable, so a connection that another process opened before
//   fails instead of writing into a file nobody reads again.
// The caller closes the connection afterwards. True on success; on failure
// target is unchanged, the copy removed, and failure holds the error of the
// copy when it was the copy that failed.
bool exportAndReplace(sqlite3 *db, const QString &target, const QString &toPassphrase,
                      int busyPauseMs, QString *failure);

// Re-encrypts the open keyed connection's file in place with toPassphrase
// (SQLCipher's rekey: one transaction, so a kill leaves the old key whole).
// Takes the write lock first and keeps it until the connection closes.
// False when the connection's key does not fit or the rekey fails.
bool rekeyInPlace(sqlite3 *db, const QString &toPassphrase, int busyPauseMs);

// Whether the file at path opens with passphrase (plain when null): a new
// connection, opened without create, reads the schema. SQLITE_OK when it
// does, SQLITE_NOTADB when the key does not fit, else the error met. A
// rollback journal left by a key change that did not finish is played back
// first, as by any open. Busy: retried after pauses of busyPauseMs.
int probeKey(const QString &path, const QString &passphrase, int busyPauseMs);

// The one name of the copy a key change writes beside target; a copy left
// by a killed key change is removed at the next open of target.
QString keyCopyPath(const QString &target);
void removeKeyCopy(const QString &target);

// Makes a written file (a copy, a journal) or a folder's renames durable:
// fsync of path opened with flags (O_RDONLY, plus O_DIRECTORY for a folder).
bool syncPath(const QString &path, int flags);

// A number as SQLite stores it: a float rounded to the 6 digits it holds.
double numberOf(const QVariant &value);

// Binds values to the statement's parameters in order: whole numbers as
// integers, floats and doubles as reals (non-finite ones as NULL), byte
// arrays as blobs, null values other than strings as NULL, the rest as UTF-8
// text. False when a bind fails or the statement has another number of
// parameters.
bool bindAll(sqlite3_stmt *statement, const QVariantList &values);

} // namespace ZvSqlCipher
