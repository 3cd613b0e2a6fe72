#include "tzvdatabasectrol.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace {

const char *const kClassName = "TZVDataBaseCtrol";
const char *const kOdbcConnection = "odbc";
const char *const kMysqlConnection = "mysql";

QSqlDatabase sharedConnection(const char *name, const char *driver)
{
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    return QSqlDatabase::addDatabase(driver, name);
}

// Opens the connection, runs sql and hands each row to row(); false when
// the connection does not open or the query fails.
bool eachRow(TZVDataBaseCtrol &ctrl, const QString &sql, const std::function<void(const QSqlQuery &)> &row)
{
    if (!ctrl.opendatabase())
        return false;
    QSqlQuery query(ctrl.db);
    if (!query.exec(sql))
        return false;
    while (query.next())
        row(query);
    return true;
}

} // namespace

TZVDataBaseCtrol::TZVDataBaseCtrol(QObject *owner)
    : QObject(owner)
{
}

QString TZVDataBaseCtrol::maskedConnection(const QString &connection)
{
    static const QRegularExpression secret(QStringLiteral("(^|;)(\\s*(?:pwd|password)\\s*=)[^;]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString masked = connection;
    masked.replace(secret, QStringLiteral("\\1\\2***"));
    return masked;
}

bool TZVDataBaseCtrol::opendatabase()
{
    return zvGuarded(kClassName, "opendatabase", false, [&] {
        if (connectstr.isEmpty())
            return false;
        if (dbtype != QLatin1String("MYSQL")) {
            const QString odbc =
                dbtype == QLatin1String("MSACCESS")
                    ? "DRIVER={Microsoft Access Driver (*.mdb)};FIL={MS Access};DBQ=" + connectstr
                    : "DRIVER={SQL SERVER};" + connectstr;
            if (db.databaseName() != odbc) {
                db = sharedConnection(kOdbcConnection, "QODBC");
                if (db.isOpen())
                    db.close();
                db.setDatabaseName(odbc);
            }
        } else {
            db = sharedConnection(kMysqlConnection, "QMYSQL");
            if (db.isOpen())
                db.close();
            ParseConnectString();
        }
        if (db.isOpen())
            db.close();
        if (!db.open()) {
            errtext = QStringLiteral("打开数据库失败");
            WriteSqlErrorLog(connectstr, QString());
            return false;
        }
        return true;
    });
}

void TZVDataBaseCtrol::closedatabase()
{
    zvGuardedVoid(kClassName, "closedatabase", [&] {
        if (db.isOpen())
            db.close();
    });
}

void TZVDataBaseCtrol::ParseConnectString()
{
    QMap<QString, QString> pairs;
    for (const QString &piece : connectstr.split(';', Qt::SkipEmptyParts)) {
        const int eq = piece.indexOf('=');
        if (eq <= 0)
            continue;
        pairs.insert(piece.left(eq), piece.mid(eq + 1));
    }
    db.setHostName(pairs.value("server"));
    db.setPort(pairs.value("port").toInt());
    db.setDatabaseName(pairs.value("database"));
    db.setUserName(pairs.value("user"));
    db.setPassword(pairs.value("password"));
}

QVariantMap TZVDataBaseCtrol::RecordToMap(const QSqlRecord &record) const
{
    const QString table = parent() ? parent()->property("tablename").toString() : QString();
    QVariantMap map;
    for (int i = 0; i < record.count(); ++i) {
        QString name = record.fieldName(i);
        if (!name.startsWith("FK_") && !table.isEmpty())
            name.remove(table + "_");
        map.insert(name, record.value(i));
    }
    return map;
}

bool TZVDataBaseCtrol::LogQueryError(QSqlQuery &query, const QString &sql)
{
    if (query.exec(sql))
        return true;
    const QSqlError error = query.lastError();
    errtext = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    WriteSqlErrorLog(connectstr, sql);
    return false;
}

void TZVDataBaseCtrol::WriteSqlErrorLog(const QString &database, const QString &sql)
{
    zvGuardedVoid(kClassName, "WriteSqlErrorLog", [&] {
        // Connection texts carry credentials; reports never do.
        const QString name = maskedConnection(database);
        QString text = sql.isEmpty() ? "打不开的数据库----" + name
                                     : "数据库名称为:" + name + "出错的SQL语句----" + sql;
        text += "--方法名--" + methodname + ":" + errtext;
        ZvCommon::WriteStrFromFile(
            appdir + "/log/" + QDateTime::currentDateTime().toString("yyyy-MM-dd-hhmmsszzz") + ".txt",
            text);
    });
}

bool TZVDataBaseCtrol::queryexec(const QString &sql)
{
    return zvGuarded(kClassName, "queryexec", false, [&] {
        if (!opendatabase())
            return false;
        bool ok;
        {
            QSqlQuery query(db);
            ok = LogQueryError(query, sql);
        }
        closedatabase();
        return ok;
    });
}

bool TZVDataBaseCtrol::queryexec(const QMap<int, QString> &statements)
{
    return zvGuarded(kClassName, "queryexec", false, [&] {
        if (!opendatabase())
            return false;
        if (!db.transaction()) {
            errtext = db.lastError().text();
            closedatabase();
            return false;
        }
        bool ok = true;
        {
            QSqlQuery query(db);
            QString tried;
            for (int key = 1; statements.contains(key); ++key) {
                const QString sql = statements.value(key);
                tried += sql + " ;";
                if (!query.exec(sql)) {
                    const QSqlError error = query.lastError();
                    errtext = error.databaseText().isEmpty() ? error.text() : error.databaseText();
                    query.finish();
                    db.rollback();
                    WriteSqlErrorLog(connectstr, tried);
                    ok = false;
                    break;
                }
            }
        }
        if (ok && !db.commit()) {
            errtext = db.lastError().text();
            db.rollback();
            ok = false;
        }
        closedatabase();
        return ok;
    });
}

int TZVDataBaseCtrol::querycount(const QString &sql)
{
    return zvGuarded(kClassName, "querycount", -1, [&] {
        if (!opendatabase())
            return -1;
        int count = -1;
        {
            QSqlQuery query(db);
            if (LogQueryError(query, sql))
                count = query.next() ? query.value(0).toInt() : 0;
        }
        closedatabase();
        return count;
    });
}

QVariantMap TZVDataBaseCtrol::queryobj(const QString &sql)
{
    return zvGuarded(kClassName, "queryobj", QVariantMap(), [&] {
        QVariantMap map;
        if (!opendatabase())
            return map;
        {
            QSqlQuery query(db);
            if (LogQueryError(query, sql) && query.next())
                map = RecordToMap(query.record());
        }
        closedatabase();
        return map;
    });
}

QMap<int, QVariantMap> TZVDataBaseCtrol::rows(const QString &method, const QString &sql,
                                              bool propertyNames)
{
    return zvGuarded(kClassName, method.toLatin1().constData(), QMap<int, QVariantMap>(), [&] {
        QMap<int, QVariantMap> result;
        if (!opendatabase())
            return result;
        {
            QSqlQuery query(db);
            if (LogQueryError(query, sql)) {
                int row = 0;
                while (query.next()) {
                    const QSqlRecord record = query.record();
                    QVariantMap map;
                    if (propertyNames) {
                        map = RecordToMap(record);
                    } else {
                        for (int i = 0; i < record.count(); ++i)
                            map.insert(record.fieldName(i), record.value(i));
                    }
                    result.insert(++row, map);
                }
            }
        }
        closedatabase();
        return result;
    });
}

QMap<int, QVariantMap> TZVDataBaseCtrol::queryobjlist(const QString &sql)
{
    return rows(QStringLiteral("queryobjlist"), sql, true);
}

QMap<int, QVariantMap> TZVDataBaseCtrol::queryobjALLlist(const QString &sql)
{
    return rows(QStringLiteral("queryobjALLlist"), sql, false);
}


// The three text queries report nothing and leave the connection open for the caller.
QString TZVDataBaseCtrol::querymoredataretstr(const QString &sql, int columns,
                                              const QString &separator)
{
    return zvGuarded(kClassName, "querymoredataretstr", QString(), [&] {
        QString text;
        const bool ran = eachRow(*this, sql, [&](const QSqlQuery &query) {
            for (int c = 0; c < columns; ++c)
                text += query.value(c).toString() + separator;
        });
        if (!ran || columns <= 0)
            return QString();
        text.chop(separator.size());
        return text;
    });
}

QString TZVDataBaseCtrol::querymoreretstr(const QString &sql, const QString &rowSeparator,
                                          int columns)
{
    return zvGuarded(kClassName, "querymoreretstr", QString(), [&] {
        QString text;
        const bool ran = eachRow(*this, sql, [&](const QSqlQuery &query) {
            QStringList values;
            for (int c = 0; c < columns; ++c)
                values << query.value(c).toString();
            text += values.join(',') + rowSeparator;
        });
        if (!ran || text.size() < 2)
            return QString();
        text.chop(rowSeparator.size());
        return text;
    });
}

QString TZVDataBaseCtrol::querydianxianretstr(const QString &sql)
{
    return zvGuarded(kClassName, "querydianxianretstr", QString(), [&] {
        QString text;
        if (!eachRow(*this, sql, [&](const QSqlQuery &query) {
                text += query.value(0).toString() + "#" + query.value(1).toString() + "|";
            }))
            return QString();
        text.chop(1);
        return text;
    });
}
