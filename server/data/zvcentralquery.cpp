#include "zvcentralquery.h"

#include "zvcommon.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QMutex dialectLock;
QHash<QString, ZvSqlDialect::Dbms> &knownDialects()
{
    static QHash<QString, ZvSqlDialect::Dbms> known;
    return known;
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("zvcentral-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString driverError(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

ZvCentralQuery::ZvCentralQuery(const QString &connection)
    : m_connection(connection)
    , m_name(nextConnectionName())
{
}

ZvCentralQuery::~ZvCentralQuery()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool ZvCentralQuery::open()
{
    if (m_tried) {
        m_failed = !m_open;
        return m_open;
    }
    m_tried = true;
    m_failed = true;
    if (m_connection.trimmed().isEmpty()) {
        errtext = QStringLiteral("打开数据库失败");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    db.setDatabaseName("DRIVER={SQL SERVER};" + m_connection);
    m_open = db.open();
    m_failed = !m_open;
    if (!m_open) {
        errtext = QStringLiteral("打开数据库失败");
        log(QString());
    }
    return m_open;
}

ZvSqlDialect ZvCentralQuery::dialect()
{
    {
        QMutexLocker lock(&dialectLock);
        const auto it = knownDialects().constFind(m_connection);
        if (it != knownDialects().constEnd())
            return ZvSqlDialect(it.value());
    }
    if (!open())
        return ZvSqlDialect();
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    if (!query.exec(ZvSqlDialect::versionQuery()) || !query.next())
        return ZvSqlDialect();
    const ZvSqlDialect::Dbms dbms = ZvSqlDialect::fromVersion(query.value(0).toString());
    QMutexLocker lock(&dialectLock);
    knownDialects().insert(m_connection, dbms);
    return ZvSqlDialect(dbms);
}

bool ZvCentralQuery::run(const QString &sql, const QVariantList &binds, QSqlQuery &query)
{
    m_failed = true;
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        errtext = driverError(query.lastError());
        log(sql);
        return false;
    }
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec()) {
        errtext = driverError(query.lastError());
        log(sql);
        return false;
    }
    m_failed = false;
    return true;
}

QMap<int, QVariantMap> ZvCentralQuery::rows(const QString &sql, const QVariantList &binds)
{
    QMap<int, QVariantMap> result;
    if (!open())
        return result;
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    if (!run(sql, binds, query))
        return result;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap map;
        for (int i = 0; i < record.count(); ++i)
            map.insert(record.fieldName(i), record.value(i));
        result.insert(result.size() + 1, map);
    }
    // A connection lost while the rows come ends the walk early: a failure,
    // not a shorter answer.
    if (query.lastError().isValid()) {
        errtext = driverError(query.lastError());
        log(sql);
        m_failed = true;
        return {};
    }
    return result;
}

QVariantMap ZvCentralQuery::row(const QString &sql, const QVariantList &binds)
{
    return rows(sql, binds).value(1);
}

int ZvCentralQuery::exec(const QString &sql, const QVariantList &binds)
{
    if (!open())
        return -1;
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    if (!run(sql, binds, query))
        return -1;
    return query.numRowsAffected();
}

bool ZvCentralQuery::transaction()
{
    if (!open())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    m_failed = !db.transaction();
    if (!m_failed)
        return true;
    errtext = driverError(db.lastError());
    log(QStringLiteral("begin transaction"));
    return false;
}

bool ZvCentralQuery::commit()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    m_failed = !db.commit();
    if (!m_failed)
        return true;
    errtext = driverError(db.lastError());
    log(QStringLiteral("commit"));
    db.rollback();
    return false;
}

void ZvCentralQuery::rollback()
{
    QSqlDatabase::database(m_name, false).rollback();
}

void ZvCentralQuery::log(const QString &sql) const
{
    // The connection text carries credentials and bound values may be
    // passwords: the report names neither.
    QString text = sql.isEmpty() ? QStringLiteral("打不开的中心数据库") : "出错的SQL语句----" + sql;
    text += "--方法名--" + methodname + ":" + errtext + "\r\n";
    // Appended: two reports of one millisecond share the file.
    ZvCommon::CreateDirIfMissing(appdir + "log");
    ZvCommon::AppendStrFromFile(
        appdir + "log/" + QDateTime::currentDateTime().toString("yyyy-MM-dd-hhmmsszzz") + ".txt", text);
}
