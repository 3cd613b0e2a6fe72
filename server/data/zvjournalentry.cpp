#include "zvjournalentry.h"

#include "zvguid.h"
#include "zvsqlcipher.h"
#include "zvsqljournal.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

const int kPhotoNameMax = 128;
const int kReasonMax = 120; // characters of a refused text kept in the reason
const int kBusyMs = 10000;

bool isPhotoChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
           || u == '.';
}

// An answer database's stem: a guid in upper case, as the room names them.
bool isUpperGuid(const QString &guid)
{
    return zvIsGuidName(guid) && guid == guid.toUpper();
}

QString shortened(const QByteArray &text)
{
    const QString whole = QString::fromUtf8(text).simplified();
    return whole.size() > kReasonMax ? whole.left(kReasonMax) + QStringLiteral("...") : whole;
}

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
    sqlite3_busy_timeout(db, kBusyMs);
    return db;
}

// Closes the connection when it goes.
struct Connection
{
    sqlite3 *db;
    explicit Connection(sqlite3 *opened)
        : db(opened)
    {
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
};

// The tables a replayed statement may touch: proxy.db's own, in lower case
// (SQLite compares table names without case); null when the schema cannot
// be read (a wrong key, not a database).
bool ownTables(sqlite3 *db, QSet<QByteArray> *tables)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select name from sqlite_master where type='table'", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QByteArray name = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))).toLower();
        if (!name.startsWith("sqlite_") && name != QByteArray(ZvSqlJournal::pendingTable).toLower())
            tables->insert(name);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// The authorizer of replayed statements: writes and reads of proxy.db's own
// tables, sub-selects and functions (but not the loading of extensions);
// nothing else (no schema change, pragma, attach or transaction).
int authorize(void *data, int action, const char *first, const char *second, const char *database, const char *)
{
    const auto *tables = static_cast<const QSet<QByteArray> *>(data);
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_READ:
        return database && qstrcmp(database, "main") == 0 && first && tables->contains(QByteArray(first).toLower())
                   ? SQLITE_OK
                   : SQLITE_DENY;
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return second && qstricmp(second, "load_extension") != 0 ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// The first word of a statement, in lower case.
QByteArray firstWord(const QByteArray &statement)
{
    int at = 0;
    while (at < statement.size() && QChar::isSpace(uchar(statement.at(at))))
        ++at;
    int end = at;
    while (end < statement.size() && QChar::isLetter(uchar(statement.at(end))))
        ++end;
    return statement.mid(at, end - at).toLower();
}

// Checks one prepared statement of the text: a write of the kinds above,
// without parameters.
bool acceptable(sqlite3_stmt *stmt, const QByteArray &statement)
{
    const QByteArray word = firstWord(statement);
    const bool write = word == "insert" || word == "update" || word == "delete";
    return write && !sqlite3_stmt_readonly(stmt) && sqlite3_bind_parameter_count(stmt) == 0;
}

QByteArray upToZero(const QByteArray &text)
{
    const int nul = text.indexOf('\0');
    return nul >= 0 ? text.left(nul) : text;
}

} // namespace

namespace ZvJournalEntry {

const char *const kFileMarker = "zvfile ";

bool isPhotoName(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = name.mid(dot + 1);
    if (dot < 1 || name.startsWith(QLatin1Char('.')) || name.size() > kPhotoNameMax || suffix.isEmpty()
        || suffix.size() > 4 || suffix.compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
        return false;
    for (const QChar c : suffix) {
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return false;
    }
    for (const QChar c : name) {
        if (!isPhotoChar(c))
            return false;
    }
    return true;
}

bool isAnswerDatabaseName(const QString &name)
{
    return name.endsWith(QLatin1String(".db")) && isUpperGuid(name.left(name.size() - 3));
}

bool isFileName(const QString &relative)
{
    if (relative.startsWith(QLatin1String("pic/")))
        return isPhotoName(relative.mid(4));
    if (relative.startsWith(QLatin1String("db/")))
        return isAnswerDatabaseName(relative.mid(3));
    return false;
}

QString fileOf(const QString &text)
{
    if (isPhotoName(text))
        return QStringLiteral("pic/") + text;
    if (isAnswerDatabaseName(text))
        return QStringLiteral("db/") + text;
    return QString();
}

QString fileText(const QString &relative)
{
    return QString::fromLatin1(kFileMarker) + relative;
}

bool parse(const QString &path, const QByteArray &whole, Batch *batch, QString *error)
{
    const QByteArray text = upToZero(whole);
    Connection connection(openKeyed(path, SQLITE_OPEN_READONLY));
    QSet<QByteArray> tables;
    if (!connection.db || !ownTables(connection.db, &tables)) {
        *error = QStringLiteral("数据库打不开:") + path;
        return false;
    }
    sqlite3_set_authorizer(connection.db, authorize, &tables);
    const QByteArray marker(kFileMarker);
    const char *begin = text.constData();
    int at = 0;
    while (at < text.size()) {
        const char c = text.at(at);
        if (c == ';' || QChar::isSpace(uchar(c))) {
            ++at;
            continue;
        }
        if (text.mid(at, marker.size()) == marker) {
            const int end = text.indexOf(';', at);
            const QString name =
                QString::fromUtf8(text.mid(at + marker.size(), (end < 0 ? text.size() : end) - at - marker.size()));
            if (end < 0 || !isFileName(name)) {
                *error = QStringLiteral("不能复制的文件:") + shortened(text.mid(at, end < 0 ? -1 : end - at));
                return false;
            }
            if (!batch->files.contains(name))
                batch->files << name;
            at = end + 1;
            continue;
        }
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(connection.db, begin + at, text.size() - at, &stmt, &tail);
        const int end = tail ? int(tail - begin) : text.size();
        const QByteArray statement = text.mid(at, end - at);
        if (rc != SQLITE_OK || (stmt && !acceptable(stmt, statement))) {
            *error = QStringLiteral("不能执行的语句:") + shortened(statement.isEmpty() ? text.mid(at) : statement)
                     + (rc != SQLITE_OK ? QStringLiteral(" (") + QString::fromUtf8(sqlite3_errmsg(connection.db))
                                              + QLatin1Char(')')
                                        : QString());
            sqlite3_finalize(stmt);
            return false;
        }
        if (stmt)
            batch->statements << statement;
        sqlite3_finalize(stmt);
        at = qMax(end, at + 1);
    }
    return true;
}

bool apply(const QString &path, const Batch &batch, QString *error)
{
    Connection connection(openKeyed(path, SQLITE_OPEN_READWRITE));
    QSet<QByteArray> tables;
    if (!connection.db || !ownTables(connection.db, &tables)) {
        *error = QStringLiteral("数据库打不开:") + path;
        return false;
    }
    sqlite3 *db = connection.db;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    sqlite3_set_authorizer(db, authorize, &tables);
    for (const QByteArray &statement : batch.statements) {
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, statement.constData(), statement.size(), &stmt, nullptr);
        if (rc == SQLITE_OK && (!stmt || !acceptable(stmt, statement)))
            rc = SQLITE_AUTH;
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
            rc = SQLITE_OK;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            *error = shortened(statement) + QStringLiteral(" (") + QString::fromUtf8(sqlite3_errmsg(db))
                     + QLatin1Char(')');
            sqlite3_set_authorizer(db, nullptr, nullptr);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

bool checkDatabase(const QString &path)
{
    Connection connection(openKeyed(path, SQLITE_OPEN_READONLY));
    if (!connection.db)
        return false;
    sqlite3_stmt *stmt = nullptr;
    bool ok = sqlite3_prepare_v2(connection.db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK
              && sqlite3_step(stmt) == SQLITE_ROW
              && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    return ok;
}

} // namespace ZvJournalEntry
