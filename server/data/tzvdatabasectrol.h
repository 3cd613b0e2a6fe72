// QtSql access for the record base class's database variants: SQL Server
// over ODBC (the connection text follows "DRIVER={SQL SERVER};"), Access files
// over ODBC and MySQL through QMYSQL. Every operation opens the connection,
// runs its statements and closes it again, except the three text queries,
// whose caller closes with closedatabase().
//
// The process holds at most two connections for this class, "odbc" and
// "mysql", shared by every instance: operations run on the GUI thread and must
// not overlap. Column names lose the owner's table name + "_" (read from the
// owner's "tablename" property); "FK_" columns keep their names.
#pragma once

#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

class QSqlQuery;
class QSqlRecord;

class TZVDataBaseCtrol : public QObject
{
    Q_OBJECT
public:
    explicit TZVDataBaseCtrol(QObject *owner = nullptr);

    bool opendatabase();
    void closedatabase();
    bool queryexec(const QString &sql);
    bool queryexec(const QMap<int, QString> &statements);
    int querycount(const QString &sql);
    QVariantMap queryobj(const QString &sql);
    QMap<int, QVariantMap> queryobjlist(const QString &sql);
    QMap<int, QVariantMap> queryobjALLlist(const QString &sql);
    QString querymoredataretstr(const QString &sql, int columns, const QString &separator);
    QString querymoreretstr(const QString &sql, const QString &rowSeparator, int columns);
    QString querydianxianretstr(const QString &sql);

    // connection with the values of pwd= and password= pairs masked.
    static QString maskedConnection(const QString &connection);

    QString dbtype;
    QSqlDatabase db;
    QString connectstr = QStringLiteral("proxy.db");
    QString methodname;
    QString errtext;

private:
    void ParseConnectString();
    QVariantMap RecordToMap(const QSqlRecord &record) const;
    bool LogQueryError(QSqlQuery &query, const QString &sql);
    void WriteSqlErrorLog(const QString &database, const QString &sql);
    QMap<int, QVariantMap> rows(const QString &method, const QString &sql, bool propertyNames);
};
