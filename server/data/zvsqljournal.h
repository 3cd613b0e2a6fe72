// The standby journal: one small file under appdir + "back/" per journalled
// write to proxy.db, holding the statement and ";" as UTF-8. A standby server
// replays the files in name order, so names must sort in write order: the
// local time "yyyyMMddhhmmss" first, then milliseconds and a sequence that
// orders writes within one millisecond, then a braced UUID and ".db".
//
// Database and journal agree whatever moment the process dies at. A write
// through the keyed-SQLite class carries an object of this class as its
// write log: inside the write's transaction (write lock held, so names
// follow commit order) it picks the name, writes the file aside as
// name + ".tmp" (synced) and adds a row to the table "zvjournalpending" of
// the same database; after the commit the file is renamed to its name (the
// standby never sees a file of a write that was undone, nor half a file),
// and the row is deleted by a later write's transaction. The first
// journalled write of a process settles what a dead one left: a row with its
// ".tmp" file gets the file renamed, a ".tmp" file without a row (its write
// was undone) is removed, a row whose file is already out is dropped. When
// the ".tmp" file cannot be written the text goes into the row instead, the
// write still counts, and the file is written at the next settling.
//
// One journalling process per database (the room server). Any thread; the
// process-wide bookkeeping is under a lock.
#pragma once

#include "tzvsqlitectrol.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class ZvSqlJournal : public TzvSqliteWriteLog
{
public:
    // Journals into folder (created, one level, when missing).
    explicit ZvSqlJournal(const QString &folder);

    int record(sqlite3 *db, const QByteArray &done) override;
    void committed() override;
    void rolledBack() override;

    // Writes one journal file for sql into folder directly, outside any
    // transaction. False when the file could not be written; the failure is
    // traced.
    static bool write(const QString &folder, const QString &sql);

    // The next file name for a write at time now (exposed for tests).
    static QString nextFileName(const QDateTime &now);

    static const char *const pendingTable;

private:
    int settleLeftovers(sqlite3 *db, qint64 ownRow);
    QString path(const QString &name) const;

    QString m_folder;    // ends in "/"
    QString m_database;  // the connection's file: key of the process-wide bookkeeping
    QString m_name;      // file name of the write in progress
    bool m_aside = false;     // name + ".tmp" written
    bool m_settled = false;   // leftovers settled inside this transaction
    QStringList m_dropped;    // names of published files whose rows this transaction deletes
};
