#include "zvreadonlyquery.h"

#include "zvsqlcipher.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

namespace {

const int kBusyMs = 10000;

int readOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

struct Connection
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    ~Connection()
    {
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
};

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString keyOf(const QString &column, const QString &table)
{
    if (column.startsWith(QLatin1String("FK_")) || table.isEmpty())
        return column;
    QString key = column;
    key.remove(table + QLatin1Char('_'));
    return key;
}

} // namespace

bool ZvReadOnlyQuery::run(const QString &path, const QString &sql, const QString &table,
                          QMap<int, QVariantMap> *rows, QString *error,
                          const QStringList &params)
{
    rows->clear();
    if (!QFileInfo(path).isFile())
        return fail(error, QStringLiteral("数据库找不到"));
    ZvSqlCipher::initLibrary();
    Connection c;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &c.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || ZvSqlCipher::keyConnection(c.db, ZvSqlCipher::configuredKey()) != SQLITE_OK)
        return fail(error, QStringLiteral("数据库打开失败"));
    sqlite3_busy_timeout(c.db, kBusyMs);
    sqlite3_set_authorizer(c.db, readOnlyAuthorizer, nullptr);

    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(c.db, text.constData(), text.size(), &c.stmt, &tail) != SQLITE_OK || !c.stmt)
        return fail(error, QStringLiteral("查询语句不正确"));
    for (const char *p = tail; p && p < text.constData() + text.size(); ++p) {
        if (*p != ';' && !QChar::isSpace(uchar(*p)))
            return fail(error, QStringLiteral("只允许一条查询语句"));
    }
    if (!sqlite3_stmt_readonly(c.stmt))
        return fail(error, QStringLiteral("只允许查询语句"));

    for (int i = 0; i < params.size(); ++i) {
        const QByteArray value = params.at(i).toUtf8();
        if (sqlite3_bind_text(c.stmt, i + 1, value.constData(), value.size(), SQLITE_TRANSIENT) != SQLITE_OK)
            return fail(error, QStringLiteral("查询参数不正确"));
    }
    const int columns = sqlite3_column_count(c.stmt);
    QStringList keys;
    for (int i = 0; i < columns; ++i)
        keys << keyOf(QString::fromUtf8(sqlite3_column_name(c.stmt, i)), table);
    int step;
    int number = 0;
    while ((step = sqlite3_step(c.stmt)) == SQLITE_ROW) {
        QVariantMap row;
        for (int i = 0; i < columns; ++i) {
            const char *cell = reinterpret_cast<const char *>(sqlite3_column_text(c.stmt, i));
            row.insert(keys.at(i), cell ? QString::fromUtf8(cell) : QString());
        }
        rows->insert(++number, row);
    }
    if (step != SQLITE_DONE) {
        rows->clear();
        return fail(error, QStringLiteral("查询失败"));
    }
    return true;
}
