// Busy files: no busy time-out is set on connections; the retry loops here
// are the only waiting. Every retry pauses first (reads 10 ms, writes 100 ms,
// immediate transactions 200 ms) and retries only what has not run yet, or
// undoes and restarts a deferred transaction, so no statement runs twice.
#include "tzvsqlitectrol.h"

#include "zvcrashguard.h"
#include "zvsecurity.h"
#include "zvsqlcipher.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <sqlite3.h>

namespace {

std::atomic<int> g_defaultForm{int(TzvSqlitectrol::Form::Server)};

// Pauses between tries on a busy file. Reads retry without limit, as writes do.
const int kReadPauseMs = 10;
const int kWritePauseMs = 100;
const int kImmediatePauseMs = 200;

const char *const kClassName = "TzvSqlitectrol";

// The exam client links this class without the server's shared services
// object, so its file writer is not used here.
void writeTextFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

QString cellText(const char *cell)
{
    return cell ? QString::fromUtf8(cell) : QString();
}

// Runs the statements of sql one after another. A busy statement is tried
// again after a pause; the statements before it are not run again. With
// abortOnBusy the first busy answer is returned instead (a deferred
// transaction must be undone and started over, or two writers could wait for
// each other for ever).
int runStatements(sqlite3 *db, const QByteArray &sql, int pauseMs, bool abortOnBusy,
                  char **errormessage)
{
    if (!db)
        return SQLITE_MISUSE;
    const char *tail = sql.constData();
    const char *end = tail + sql.size();
    while (tail < end) {
        sqlite3_stmt *stmt = nullptr;
        const char *next = nullptr;
        int rc;
        for (;;) {
            rc = sqlite3_prepare_v2(db, tail, int(end - tail), &stmt, &next);
            if (rc != SQLITE_BUSY || abortOnBusy)
                break;
            QThread::msleep(pauseMs);
        }
        if (rc == SQLITE_OK && stmt) {
            for (;;) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW)
                    continue;
                if (rc != SQLITE_BUSY || abortOnBusy)
                    break;
                sqlite3_reset(stmt);
                QThread::msleep(pauseMs);
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK && errormessage) {
            sqlite3_free(*errormessage);
            *errormessage = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK)
            return rc;
        tail = next;
    }
    return SQLITE_OK;
}

} // namespace

TzvSqlitectrol::TzvSqlitectrol(QObject *parent)
    : TzvSqlitectrol(defaultForm(), parent)
{
}

TzvSqlitectrol::TzvSqlitectrol(Form form, QObject *parent)
    : QObject(parent)
    , statustext(QStringLiteral("OK"))
    , keytext(ZvSqlCipher::configuredKey())
    , m_form(form)
{
}

TzvSqlitectrol::~TzvSqlitectrol()
{
    closedatabase(2);
    freeError();
}

void TzvSqlitectrol::setDefaultForm(Form form)
{
    g_defaultForm = int(form);
}

TzvSqlitectrol::Form TzvSqlitectrol::defaultForm()
{
    return Form(g_defaultForm.load());
}

// The program folder with "/" appended, taken at each call; in the room
// server this is the shared services object's appdir.
QString TzvSqlitectrol::appFolder() const
{
    return ZvSecurity::programDir() + "/";
}

void TzvSqlitectrol::freeError()
{
    sqlite3_free(errormessage);
    errormessage = nullptr;
}

bool TzvSqlitectrol::opendatabase()
{
    return zvGuarded(kClassName, "opendatabase", false, [&] {
        closedatabase(2);
        if (databasename.isEmpty())
            databasename = m_form == Form::Client ? QStringLiteral("monitoring.db")
                                                  : QStringLiteral("proxy.db");
        QString path = appFolder() + databasename;
        if (databasename.lastIndexOf('/') >= 1 && QFileInfo::exists(databasename))
            path = databasename;
        if (!QFileInfo::exists(path)) {
            if (m_form != Form::Client)
                statustext = QStringLiteral("数据库找不到");
            return false;
        }

        ZvSqlCipher::initLibrary();
        // ".bak" files were opened with create allowed; they must exist here too,
        // so every file opens read-write without create.
        const bool bak = m_form != Form::Client && databasename.lastIndexOf(".bak") >= 1;
        const int flags = bak ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        opencode = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
        if (opencode != SQLITE_OK) {
            statustext = QStringLiteral("数据库类型错误");
            closedatabase(1);
            return false;
        }
        if (databasename.contains("zvproxylog.db"))
            return true;
        opencode = ZvSqlCipher::keyConnection(db, keytext);
        if (opencode != SQLITE_OK) {
            statustext = QStringLiteral("密钥不正确");
            closedatabase(1);
            return false;
        }
        return true;
    });
}

void TzvSqlitectrol::closedatabase(int mode)
{
    if (mode >= 2 && resulttable) {
        sqlite3_free_table(resulttable);
        resulttable = nullptr;
    }
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

void TzvSqlitectrol::gettable(const QString &sql)
{
    zvGuardedVoid(kClassName, "gettable", [&] {
        const QByteArray text = sql.toUtf8();
        auto run = [&] {
            for (;;) {
                if (resulttable) {
                    sqlite3_free_table(resulttable);
                    resulttable = nullptr;
                }
                freeError();
                rowcount = columncount = 0;
                resultcode = db ? sqlite3_get_table(db, text.constData(), &resulttable, &rowcount,
                                                    &columncount, &errormessage)
                                : SQLITE_MISUSE;
                if (resultcode != SQLITE_BUSY)
                    return;
                QThread::msleep(kReadPauseMs);
            }
        };
        run();
        if (resultcode == SQLITE_NOTADB && m_form != Form::Client) {
            run();
            if (resultcode == SQLITE_NOTADB)
                statustext = QStringLiteral("查询出错");
        }
        closedatabase(1);
    });
}

QString TzvSqlitectrol::rowKey(const QString &column, const QString &table) const
{
    QString key = column;
    // An empty table name would strip every "_" from every column.
    if (!column.startsWith("FK_") && !table.isEmpty())
        key.remove(table + "_");
    if (m_form == Form::Client)
        key = key.toLower();
    return key;
}

bool TzvSqlitectrol::tabletomaps(const QString &table, QMap<int, QVariantMap> &out)
{
    zvGuardedVoid(kClassName, "tabletomaps", [&] {
        if (!resulttable)
            return;
        for (int r = 1; r <= rowcount; ++r) {
            QVariantMap row;
            for (int c = 0; c < columncount; ++c)
                row.insert(rowKey(cellText(resulttable[c]), table),
                           cellText(resulttable[r * columncount + c]));
            out.insert(r, row);
        }
    });
    closedatabase(2);
    return true;
}

bool TzvSqlitectrol::readtable(const QString &sql, const QString &openName)
{
    if (!opendatabase()) {
        Logerror(openName, QString());
        return false;
    }
    gettable(sql);
    if (resultcode != SQLITE_OK) {
        closedatabase(2);
        Logerror(databasename, sql);
        return false;
    }
    closedatabase(1);
    return true;
}

bool TzvSqlitectrol::queryobjlist(const QString &sql, QMap<int, QVariantMap> &out)
{
    const bool ok = zvGuarded(kClassName, "queryobjlist", false, [&] {
        if (!readtable(sql, databasename))
            return false;
        return tabletomaps(tablename, out);
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::queryobj(const QString &sql, QVariantMap &out)
{
    const bool ok = zvGuarded(kClassName, "queryobj", false, [&] {
        if (!readtable(sql, databasename))
            return false;
        if (resulttable && rowcount >= 1 && columncount >= 1) {
            for (int c = 0; c < columncount; ++c)
                out.insert(rowKey(cellText(resulttable[c]), tablename),
                           cellText(resulttable[columncount + c]));
        }
        closedatabase(2);
        return true;
    });
    closedatabase(2);
    return ok;
}

float TzvSqlitectrol::querycount(const QString &sql)
{
    const float value = zvGuarded(kClassName, "querycount", 0.0f, [&] {
        if (!opendatabase()) {
            Logerror(databasename, QString());
            return 0.0f;
        }
        gettable(sql);
        if (resultcode != SQLITE_OK) {
            closedatabase(2);
            Logerror(databasename, sql);
        }
        float result = 0.0f;
        if (resulttable && rowcount >= 1 && columncount >= 1 && resulttable[columncount]) {
            const QString text = QString::fromUtf8(resulttable[columncount]);
            result = text.isEmpty() ? 0.0f : text.toFloat();
        }
        closedatabase(2);
        return result;
    });
    closedatabase(2);
    return value;
}

QString TzvSqlitectrol::joinRows(const QString &fieldSep, const QString &rowSep) const
{
    QString text;
    for (int r = 1; r <= rowcount; ++r) {
        for (int c = 0; c < columncount; ++c) {
            const char *cell = resulttable[r * columncount + c];
            text += cell ? QString::fromUtf8(cell) : QStringLiteral(" ");
            text += fieldSep;
        }
        if (fieldSep != rowSep) {
            text.chop(fieldSep.size());
            text += rowSep;
        }
    }
    if (text.size() < rowSep.size())
        return QString();
    text.chop(rowSep.size());
    return text;
}

QString TzvSqlitectrol::readquery(const QString &sql, const QString &fieldSep, const QString &rowSep)
{
    const QString text = zvGuarded(kClassName, "readquery", QString(), [&] {
        if (!readtable(sql, "打开数据库" + databasename + "失败"))
            return QString();
        const QString result = resulttable ? joinRows(fieldSep, rowSep) : QString();
        closedatabase(2);
        return result;
    });
    closedatabase(2);
    return text;
}

QString TzvSqlitectrol::querymoredataretstr(const QString &sql, int columns, const QString &sep)
{
    Q_UNUSED(columns) // every column is taken
    return readquery(sql, sep, sep);
}

QString TzvSqlitectrol::querydianxianretstr(const QString &sql)
{
    return readquery(sql, QStringLiteral("#"), QStringLiteral("|"));
}

QString TzvSqlitectrol::querymoreretstr(const QString &sql, const QString &rowSep)
{
    return readquery(sql, QStringLiteral(","), rowSep);
}

void TzvSqlitectrol::WriteSqlErrorLog(const QString &name, const QString &sql)
{
    zvGuardedVoid(kClassName, "WriteSqlErrorLog", [&] {
        const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd-hhmmsszzz");
        QString path;
        QString text;
        if (m_form == Form::Client) {
            path = appFolder() + "log/" + stamp + ".txt";
            text = sql.isEmpty() ? "打不开的数据库----" + name
                                 : "出错的工作日志轨迹" + statustext + "错误状态码:"
                                       + QString::number(opencode) + "数据库名称为:" + name
                                       + "出错的SQL语句----" + sql;
        } else {
            path = appFolder() + "log/" + stamp + QUuid::createUuid().toString() + ".txt";
            text = sql.isEmpty() ? "打不开的数据库----" + name + statustext
                                 : "出错的工作日志轨迹" + statustext + "错误状态码:"
                                       + QString::number(opencode) + "---"
                                       + QString::number(resultcode) + "数据库名称为:" + name
                                       + "出错的SQL语句----" + sql;
        }
        text += "--方法名--" + methodname;
        writeTextFile(path, text);
    });
}

void TzvSqlitectrol::Logerror(const QString &name, const QString &sql)
{
    if (m_form != Form::Client) {
        if (logswitch == QLatin1String("start"))
            return;
        logswitch = QStringLiteral("stop");
    }
    WriteSqlErrorLog(name, sql);
}

int TzvSqlitectrol::runBusy(const QByteArray &sql, int pauseMs)
{
    return runStatements(db, sql, pauseMs, false, &errormessage);
}

int TzvSqlitectrol::execOnce(const QByteArray &sql)
{
    return runStatements(db, sql, 0, true, &errormessage);
}

bool TzvSqlitectrol::execsql(const QString &sql)
{
    const bool ok = zvGuarded(kClassName, "execsql", false, [&] {
        const QByteArray text = sql.toUtf8();
        if (!opendatabase()) {
            Logerror(databasename, QString());
            return false;
        }
        if (m_form == Form::Client)
            runStatements(db, "PRAGMA synchronous = FULL; ", 0, true, nullptr);
        resultcode = runBusy(text, kWritePauseMs);
        if (m_form == Form::Client)
            runStatements(db, "PRAGMA synchronous = OFF; ", 0, true, nullptr);
        closedatabase(1);
        if (resultcode == SQLITE_OK)
            return true;
        freeError();
        Logerror(databasename, sql);
        return false;
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::writeblob(const QByteArray &blob, const QByteArray &statement)
{
    const bool ok = zvGuarded(kClassName, "writeblob", false, [&] {
        if (!opendatabase()) {
            Logerror(databasename, QString());
            return false;
        }
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, statement.constData(), -1, &stmt, nullptr);
        if (rc == SQLITE_OK && stmt) {
            // The whole blob: zero bytes inside images and packed answers belong to it.
            sqlite3_bind_blob(stmt, 1, blob.constData(), blob.size(), SQLITE_STATIC);
            rc = sqlite3_step(stmt);
            while (rc == SQLITE_BUSY) {
                QThread::msleep(kWritePauseMs);
                sqlite3_reset(stmt);
                rc = sqlite3_step(stmt);
            }
        } else if (rc == SQLITE_OK) {
            rc = SQLITE_MISUSE; // no statement in the text
        }
        sqlite3_finalize(stmt);
        closedatabase(1);
        if (rc == SQLITE_DONE)
            return true;
        Logerror(databasename, QString::fromUtf8(statement));
        return false;
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::exectran(const QByteArray &statements)
{
    const bool ok = zvGuarded(kClassName, "exectran", false, [&] {
        const QString text = QString::fromUtf8(statements);
        if (!opendatabase()) {
            Logerror(databasename, QString());
            return false;
        }
        resultcode = execOnce("begin transaction");
        if (resultcode != SQLITE_OK) {
            Logerror(databasename + "开启事务失败", text);
            closedatabase(1);
            return false;
        }
        for (;;) {
            QThread::msleep(kWritePauseMs);
            resultcode = runStatements(db, statements, kWritePauseMs, true, &errormessage);
            if (resultcode != SQLITE_BUSY)
                break;
            // Busy inside the transaction: undo what ran and start the list over.
            runBusy("rollback transaction", kWritePauseMs);
            resultcode = execOnce("begin transaction");
            if (resultcode != SQLITE_OK)
                break;
        }
        if (resultcode == SQLITE_OK) {
            const int commit = runBusy("commit transaction", kWritePauseMs);
            closedatabase(1);
            freeError();
            if (commit == SQLITE_OK)
                return true;
            WriteSqlErrorLog(QStringLiteral("proxy.db"), "提交事务失败了" + text);
            return false;
        }
        if (!sqlite3_get_autocommit(db))
            runBusy("rollback transaction", kWritePauseMs);
        freeError();
        closedatabase(1);
        Logerror(databasename, text);
        return false;
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::execimmediate(const QMap<int, QString> &statements)
{
    const bool ok = zvGuarded(kClassName, "execimmediate", false, [&] {
        statustext.clear();
        batchtext.clear();
        for (int key = 1; statements.contains(key); ++key)
            batchtext = batchtext.isEmpty() ? statements.value(key)
                                            : batchtext + " ; " + statements.value(key);
        if (!opendatabase()) {
            Logerror(databasename, QString());
            return false;
        }
        statustext = QStringLiteral("开启事务");
        opencode = runBusy("BEGIN IMMEDIATE", kImmediatePauseMs);
        if (opencode != SQLITE_OK) {
            closedatabase(1);
            return false;
        }
        // The write lock is held from here on, so a busy statement can be retried alone.
        opencode = runBusy(batchtext.toUtf8(), kImmediatePauseMs);
        if (opencode == SQLITE_OK) {
            for (;;) {
                statustext += QStringLiteral("SQL提交事务");
                opencode = execOnce("COMMIT");
                if (opencode != SQLITE_BUSY)
                    break;
                QThread::msleep(kImmediatePauseMs);
            }
            if (opencode == SQLITE_OK) {
                freeError();
                closedatabase(1);
                return true;
            }
        }
        statustext += QStringLiteral("提交事务失败");
        if (!sqlite3_get_autocommit(db))
            runStatements(db, "ROLLBACK", kImmediatePauseMs, false, nullptr);
        WriteSqlErrorLog(databasename, batchtext);
        freeError();
        closedatabase(1);
        return false;
    });
    closedatabase(2);
    return ok;
}

bool TzvSqlitectrol::execunsafetran(const QMap<int, QString> &statements)
{
    QString text;
    for (int key = 1; statements.contains(key); ++key) {
        if (key > 1)
            text += ';';
        text += statements.value(key);
    }
    return execsql(text);
}

bool TzvSqlitectrol::rekeydatabase(const QString &key, const QString &path)
{
    return zvGuarded(kClassName, "rekeydatabase", false, [&] {
        ZvSqlCipher::initLibrary();
        sqlite3 *plain = nullptr;
        bool ok = sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr)
                  == SQLITE_OK;
        if (ok)
            ok = ZvSqlCipher::exportAndReplace(plain, path, key.isEmpty() ? keytext : key);
        sqlite3_close_v2(plain);
        return ok;
    });
}

bool TzvSqlitectrol::changekey(const QString &newkey, const QString &path)
{
    return zvGuarded(kClassName, "changekey", false, [&] {
        ZvSqlCipher::initLibrary();
        sqlite3 *keyed = nullptr;
        bool ok = sqlite3_open_v2(path.toUtf8().constData(), &keyed,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                  == SQLITE_OK;
        if (ok)
            ok = ZvSqlCipher::keyConnection(keyed, keytext) == SQLITE_OK;
        if (ok)
            ok = ZvSqlCipher::exportAndReplace(keyed, path,
                                               newkey.isEmpty() ? QString() : newkey);
        sqlite3_close_v2(keyed);
        return ok;
    });
}
