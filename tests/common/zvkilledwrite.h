// What a process killed inside a write transaction leaves beside a keyed
// database: the file already holding pages of the unfinished transaction
// (SQLite wrote them out of a full page cache) and the rollback journal that
// undoes them, a hot journal the next open plays back into whatever file
// then has that name.
#pragma once

#include "zvsqlcipher.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace ZvTest {

// Leaves at target, and its journal beside it, a keyed database of table
// t(v) with one committed row, cut off by a kill in a transaction that
// inserts many more. False when the fixture could not be made.
inline bool leaveKilledWrite(const QString &target)
{
    QTemporaryDir work;
    const QString file = work.path() + QStringLiteral("/killed.db");
    ZvSqlCipher::initLibrary();
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                  == SQLITE_OK
              && ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) == SQLITE_OK
              && sqlite3_exec(db,
                              "create table t(v blob); insert into t values(x'01');"
                              "pragma cache_size=4; begin;"
                              "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
                              "insert into t select randomblob(600) from n;",
                              nullptr, nullptr, nullptr)
                     == SQLITE_OK;
    // The open transaction's file and journal, as the kill leaves them.
    QFile journal(ZvSqlCipher::journalPath(file));
    ok = ok && journal.open(QIODevice::ReadOnly) && journal.read(1) != QByteArray(1, '\0');
    journal.close();
    QFile::remove(target);
    QFile::remove(ZvSqlCipher::journalPath(target));
    ok = ok && QFile::copy(file, target) && QFile::copy(journal.fileName(), ZvSqlCipher::journalPath(target));
    sqlite3_close(db);
    return ok;
}

} // namespace ZvTest
