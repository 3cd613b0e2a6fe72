#include "zvpackagedb.h"

#include "zvsqlcipher.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

ZvPackageDb::ZvPackageDb(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return;
    ZvSqlCipher::initLibrary();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) != SQLITE_OK
        || sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 5000);
    m_db = db;
}

ZvPackageDb::~ZvPackageDb()
{
    rollback();
    sqlite3_close(m_db);
}

bool ZvPackageDb::run(const char *sql)
{
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ZvPackageDb::begin()
{
    return run("BEGIN IMMEDIATE");
}

bool ZvPackageDb::commit()
{
    return run("COMMIT");
}

void ZvPackageDb::rollback()
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool ZvPackageDb::clear()
{
    return run("delete from directory");
}

bool ZvPackageDb::vacuum()
{
    return run("VACUUM");
}

bool ZvPackageDb::insert(const QString &filename, const QByteArray &content, const QString &ftype)
{
    if (!m_db)
        return false;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "insert into directory (filename, content, ftype) values (?, ?, ?)", -1, &statement,
                           nullptr)
        != SQLITE_OK)
        return false;
    const QByteArray name = filename.toUtf8();
    const QByteArray type = ftype.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, content.constData(), content.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, type.constData(), type.size(), SQLITE_TRANSIENT);
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done;
}

bool ZvPackageDb::rows(QList<QVariantMap> *out)
{
    out->clear();
    if (!m_db)
        return false;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "select * from directory ", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        QVariantMap row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            const int bytes = sqlite3_column_bytes(statement, i);
            row.insert(QString::fromUtf8(sqlite3_column_name(statement, i)).toLower(),
                       QString::fromUtf8(text, bytes));
        }
        out->append(row);
    }
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}
