// What the exam bench and its floor programs share: a candidate's answer
// database as the floors make it, and a process's processor time.
#pragma once

#include "zvsqlcipher.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace ZvBenchFloor {

// The room's answer-database table with a question's guid.
inline QByteArray questionGuid(int question)
{
    return QByteArray("Q") + QByteArray::number(question).rightJustified(8, '0') + "-0000-4000-8000-000000000000";
}

// An answer database opened as the room server opens a candidate's for one
// request (keyed, its journal kept); null (reported) when it cannot be.
inline sqlite3 *openAnswerDatabase(const QString &path, bool create = false)
{
    ZvSqlCipher::initLibrary();
    sqlite3 *db = nullptr;
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db,
                        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX,
                        ZvSqlCipher::keptJournalVfs()) != SQLITE_OK
        || ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) != SQLITE_OK
        || ZvSqlCipher::keepJournal(db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s: %s\n", name.constData(), db ? sqlite3_errmsg(db) : "?");
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// A keyed answer database like a candidate's, opened as the room server
// opens one: 1 KiB cipher pages, its rollback journal kept between commits,
// a paper of 32 questions with their texts, the kept connection's page
// cache. Null (reported) when it cannot be made.
inline sqlite3 *makeAnswerDatabase(const QString &path)
{
    const QByteArray name = path.toUtf8();
    sqlite3 *db = openAnswerDatabase(path, true);
    if (!db)
        return nullptr;
    if (sqlite3_exec(db,
                     "create table Zizezizidi_AssessmentItem (Zizezizidi_AssessmentItem_guid text primary key, "
                     "Zizezizidi_AssessmentItem_content text, Zizezizidi_AssessmentItem_answer text);"
                     "with recursive n(i) as (select 1 union all select i + 1 from n where i < 32) "
                     "insert into Zizezizidi_AssessmentItem select printf('Q%08d-0000-4000-8000-000000000000', i), "
                     "hex(randomblob(1000)), '' from n;"
                     "PRAGMA cache_size=-128",
                     nullptr, nullptr, nullptr)
        != SQLITE_OK) {
        std::fprintf(stderr, "cannot make %s: %s\n", name.constData(), sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The connection's journal mode ("persist": the rollback journal kept
// between commits).
inline QByteArray journalMode(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    QByteArray mode = "?";
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        mode = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return mode;
}

// One answer saved in its own transaction, as the room server's save.
inline bool saveAnswer(sqlite3 *db, int question, char answer)
{
    const QByteArray sql = "BEGIN IMMEDIATE; update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer='"
                           + QByteArray(1, answer) + "' where Zizezizidi_AssessmentItem_guid='"
                           + questionGuid(question) + "'; COMMIT";
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "save: %s\n", error ? error : "?");
    sqlite3_free(error);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// User + system processor seconds of a process so far (its threads included).
inline double processorSeconds(qint64 pid)
{
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace ZvBenchFloor
