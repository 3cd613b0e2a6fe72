// Bound reads and writes on one central SQL Server database, reached over
// ODBC with the connection text "DRIVER={SQL SERVER};" + connection. The
// object owns its own connection: it opens on first use, stays open while
// the object lives (one action) and closes when the object goes. The DBMS
// behind the driver name is asked once per connection text per process and
// decides the dialect the caller renders its statements in.
//
// Values reach the statements only as bound "?" parameters. Failures are
// logged under log/ with the statement and the driver's text; neither the
// connection text nor a bound value is ever logged. A read that fails
// answers no rows like a read that finds none: failed() tells them apart.
// GUI thread (or any one thread per object).
#pragma once

#include "zvsqldialect.h"

#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class ZvCentralQuery
{
public:
    explicit ZvCentralQuery(const QString &connection);
    ~ZvCentralQuery();
    ZvCentralQuery(const ZvCentralQuery &) = delete;
    ZvCentralQuery &operator=(const ZvCentralQuery &) = delete;

    bool open();
    // The connection's dialect (SQL Server when it does not open).
    ZvSqlDialect dialect();

    // Rows numbered from 1, each a map of the column names as the server
    // returns them to their values (NULL as an invalid QVariant).
    QMap<int, QVariantMap> rows(const QString &sql, const QVariantList &binds = {});
    // The first row, or an empty map.
    QVariantMap row(const QString &sql, const QVariantList &binds = {});
    // Rows affected, or -1 when the statement failed.
    int exec(const QString &sql, const QVariantList &binds = {});
    // A transaction on the connection; false when it does not open or the
    // driver refuses (commit: the changes are not stored).
    bool transaction();
    bool commit();
    void rollback();
    // True when the last open, rows, row, exec, transaction or commit
    // failed (errtext says why); false after one that succeeded, whether
    // or not it found rows.
    bool failed() const { return m_failed; }

    QString errtext;
    QString methodname;

private:
    bool run(const QString &sql, const QVariantList &binds, class QSqlQuery &query);
    void log(const QString &sql) const;

    QString m_connection;
    QString m_name;
    bool m_tried = false;
    bool m_open = false;
    bool m_failed = false;
};
