// The standby journal: one small file under appdir + "back/" per journalled
// write to proxy.db, holding the statement and ";" as UTF-8. A standby server
// replays the files in name order, so names must sort in write order: the
// local time "yyyyMMddhhmmss" first, then milliseconds and a sequence that
// orders writes within one millisecond, then a braced UUID and ".db".
// Any thread; writes are serialised so that a file never shows up in back/
// after one with a later name, and each file appears whole (written aside,
// then renamed).
#pragma once

#include <QDateTime>
#include <QString>

class ZvSqlJournal
{
public:
    // Writes one journal file for sql into folder (created when missing).
    // False when the file could not be written; the failure is traced.
    static bool write(const QString &folder, const QString &sql);

    // The next file name for a write at time now (exposed for tests).
    static QString nextFileName(const QDateTime &now);
};
