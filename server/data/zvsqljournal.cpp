#include "zvsqljournal.h"

#include "zvcommon.h"
#include "zvsqlcipher.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

namespace {

std::mutex journalMutex;
qint64 lastStamp = 0; // local time in ms of the last name, under journalMutex
int sequence = 0;     // writes within lastStamp, under journalMutex

const int kSequenceLimit = 1000000; // six digits
const char kAside[] = ".tmp";

// This process's part of the journal of one database.
struct DatabaseBook {
    bool settled = false;    // what earlier processes left is settled
    QSet<QString> open;      // names of writes not yet published or undone
    QStringList published;   // published names whose rows are still in the table
};

std::mutex bookMutex;
QHash<QString, DatabaseBook> books; // by database file, under bookMutex

void trace(const QString &text)
{
    ZvCommon::WriteLog(QStringLiteral("ZvSqlJournal"), text);
}

// Writes bytes into a new file at path and syncs it.
bool writeSynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!ok)
        QFile::remove(path);
    return ok;
}

bool renameFile(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Makes the renames in folder durable before any row that stands for them goes.
void syncFolder(const QString &folder)
{
    ZvSqlCipher::syncPath(folder, O_RDONLY | O_DIRECTORY);
}

int exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Runs one statement with its parameters bound in order: QString as text (a
// null one as NULL), qint64 as integer.
int execBound(sqlite3 *db, const char *sql, const QVariantList &values)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        if (value.userType() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(stmt, i + 1, value.toLongLong());
        } else if (value.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
        }
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

QString takeName(const QDateTime &now)
{
    std::lock_guard<std::mutex> lock(journalMutex);
    return ZvSqlJournal::nextFileName(now);
}

} // namespace

const char *const ZvSqlJournal::pendingTable = "zvjournalpending";

ZvSqlJournal::ZvSqlJournal(const QString &folder)
    : m_folder(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))
{
}

QString ZvSqlJournal::path(const QString &name) const
{
    return m_folder + name;
}

QString ZvSqlJournal::nextFileName(const QDateTime &now)
{
    // Caller holds journalMutex (write, takeName) or is a single-threaded test.
    QDateTime local = now.toLocalTime();
    qint64 stamp = local.toMSecsSinceEpoch();
    if (stamp <= lastStamp) {
        // Same millisecond, or the clock went back: keep counting on the last stamp.
        stamp = lastStamp;
        if (++sequence >= kSequenceLimit) {
            ++stamp;
            sequence = 0;
        }
    } else {
        sequence = 0;
    }
    lastStamp = stamp;
    local = QDateTime::fromMSecsSinceEpoch(stamp);
    return local.toString(QStringLiteral("yyyyMMddhhmmsszzz"))
           + QStringLiteral("%1").arg(sequence, 6, 10, QLatin1Char('0'))
           + QUuid::createUuid().toString() + QStringLiteral(".db");
}

bool ZvSqlJournal::write(const QString &folder, const QString &sql)
{
    std::lock_guard<std::mutex> lock(journalMutex);
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkdir(folder)) {
        trace("write: cannot create " + folder);
        return false;
    }
    const QString path = dir.filePath(nextFileName(QDateTime::currentDateTime()));
    if (!ZvCommon::WriteWholeFile(path, (sql + QLatin1Char(';')).toUtf8())) {
        trace("write: journal file not written " + path);
        return false;
    }
    return true;
}

int ZvSqlJournal::record(sqlite3 *db, const QByteArray &done)
{
    rolledBack(); // what an undone try left
    m_database = QString::fromUtf8(sqlite3_db_filename(db, "main"));
    int rc = exec(db, "create table if not exists zvjournalpending(name text, sql text)");
    // The row first: it takes the write lock, so the name picked below
    // follows every write committed before this one.
    if (rc == SQLITE_OK)
        rc = exec(db, "insert into zvjournalpending(name) values('')");
    if (rc != SQLITE_OK)
        return rc;
    const qint64 row = sqlite3_last_insert_rowid(db);
    bool settle;
    {
        std::lock_guard<std::mutex> lock(bookMutex);
        DatabaseBook &book = books[m_database];
        settle = !book.settled;
        m_dropped = book.published;
        m_name = takeName(QDateTime::currentDateTime());
        book.open.insert(m_name);
    }
    if (!QDir(m_folder).exists() && !QDir().mkdir(m_folder))
        trace("record: cannot create " + m_folder);
    if (settle) {
        rc = settleLeftovers(db, row);
        if (rc != SQLITE_OK)
            return rc;
    }
    const QByteArray bytes = done + ';';
    m_aside = writeSynced(path(m_name) + kAside, bytes);
    if (!m_aside) {
        // The write goes in with its text kept in the row; a later settling
        // writes the file.
        trace("record: journal file not written " + path(m_name));
    }
    rc = execBound(db, "update zvjournalpending set name = ?1, sql = ?2 where rowid = ?3",
                   {m_name, m_aside ? QVariant() : QVariant(QString::fromUtf8(bytes)), row});
    for (const QString &name : qAsConst(m_dropped)) {
        if (rc == SQLITE_OK)
            rc = execBound(db, "delete from zvjournalpending where name = ?1", {name});
    }
    return rc;
}

void ZvSqlJournal::committed()
{
    bool published = false;
    if (m_aside) {
        published = renameFile(path(m_name) + kAside, path(m_name));
        if (published)
            syncFolder(m_folder);
        else
            trace("committed: journal file not published " + path(m_name));
    }
    {
        std::lock_guard<std::mutex> lock(bookMutex);
        DatabaseBook &book = books[m_database];
        book.open.remove(m_name);
        for (const QString &name : qAsConst(m_dropped))
            book.published.removeOne(name);
        if (published)
            book.published << m_name;
        if (m_settled)
            book.settled = true;
        if (!published)
            book.settled = false; // the next write settles this one
    }
    m_name.clear();
    m_aside = false;
    m_settled = false;
    m_dropped.clear();
}

void ZvSqlJournal::rolledBack()
{
    if (m_aside)
        QFile::remove(path(m_name) + kAside);
    if (!m_name.isEmpty()) {
        std::lock_guard<std::mutex> lock(bookMutex);
        books[m_database].open.remove(m_name);
    }
    m_name.clear();
    m_aside = false;
    m_settled = false;
    m_dropped.clear();
}

// Inside the first journalled transaction of the process (write lock held):
// publishes the files of committed writes that a dead process did not
// publish, removes those of writes it did not commit, and drops the rows.
// Writes of this process still under way are left alone. File steps are
// safe to repeat if this transaction is undone.
int ZvSqlJournal::settleLeftovers(sqlite3 *db, qint64 ownRow)
{
    QSet<QString> open;
    {
        std::lock_guard<std::mutex> lock(bookMutex);
        open = books.value(m_database).open;
    }
    struct Row {
        qint64 id;
        QString name;
        QByteArray text; // null: the file was written aside
    };
    QList<Row> rows;
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "select rowid, name, sql from zvjournalpending where rowid <> ?1",
                                -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_bind_int64(stmt, 1, ownRow);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row{sqlite3_column_int64(stmt, 0),
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))),
                QByteArray()};
        if (sqlite3_column_type(stmt, 2) != SQLITE_NULL)
            row.text = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)),
                                  sqlite3_column_bytes(stmt, 2));
        rows << row;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_OK)
        return rc;
    rc = SQLITE_OK;

    bool all = true;
    bool renamed = false;
    QSet<QString> named;
    for (const Row &row : qAsConst(rows)) {
        named.insert(row.name);
        if (open.contains(row.name))
            continue;
        const QString aside = path(row.name) + kAside;
        bool settled = true; // no file aside: published before
        if (!row.text.isNull()) {
            // Its file could not be written when it committed.
            settled = writeSynced(aside, row.text) && renameFile(aside, path(row.name));
            renamed = renamed || settled;
        } else if (QFile::exists(aside)) {
            settled = renameFile(aside, path(row.name));
            renamed = renamed || settled;
        }
        if (!settled) {
            all = false;
            trace("settle: journal file not written " + path(row.name));
            continue;
        }
        rc = execBound(db, "delete from zvjournalpending where rowid = ?1", {row.id});
        if (rc != SQLITE_OK)
            return rc;
    }
    if (renamed)
        syncFolder(m_folder);
    // A file aside without a row belongs to a write that was undone.
    const QStringList asides =
        QDir(m_folder).entryList({QStringLiteral("*.db") + kAside}, QDir::Files | QDir::Hidden);
    for (const QString &aside : asides) {
        const QString name = aside.chopped(int(sizeof kAside) - 1);
        if (!named.contains(name) && !open.contains(name))
            QFile::remove(m_folder + aside);
    }
    m_settled = all;
    return SQLITE_OK;
}
