// One keyed connection of the demo writers (SQLCipher, keyed as the
// programs key their files); every statement runs with bound values, and
// the first failure is kept in `error`.
#pragma once

#include "zvsqlcipher.h"

#include <sqlite3.h>

#include <QFile>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace ZvDemoRoom {

class KeyedFile
{
public:
    explicit KeyedFile(const QString &path)
    {
        ZvSqlCipher::initLibrary();
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK
            || ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) != SQLITE_OK)
            fail();
    }
    ~KeyedFile() { sqlite3_close(db); }

    bool ok() const { return error.isEmpty(); }

    // Another keyed file under schema.
    void attach(const QString &path, const char *schema)
    {
        if (ok() && ZvSqlCipher::attach(db, path, schema, ZvSqlCipher::configuredKey()) != SQLITE_OK)
            fail();
    }

    void run(const char *sql, const QVariantList &values = QVariantList())
    {
        if (!ok())
            return;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            fail();
            return;
        }
        // Integers as integers, byte arrays as blobs, the rest as text.
        if (!ZvSqlCipher::bindAll(statement, values)) {
            fail();
            sqlite3_finalize(statement);
            return;
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail();
        sqlite3_finalize(statement);
    }

    // The first column of the first row of sql; empty when none.
    QString value(const char *sql)
    {
        QString text;
        sqlite3_stmt *statement = nullptr;
        if (ok() && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char *cell = sqlite3_column_text(statement, 0);
            text = cell ? QString::fromUtf8(reinterpret_cast<const char *>(cell)) : QString();
        }
        sqlite3_finalize(statement);
        return text;
    }

    QString error;

private:
    void fail() { error = QString::fromUtf8(sqlite3_errmsg(db)); }

    sqlite3 *db = nullptr;
};

} // namespace ZvDemoRoom
