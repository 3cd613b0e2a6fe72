// The two SQL forms of the central statements: SQL Server's (the production
// central databases, reached over ODBC) and MariaDB's (the test and bench
// fixtures behind the same ODBC driver name). A statement is written once
// with these pieces and renders in the form of the server it runs on.
// Plain value object; any thread.
#pragma once

#include <QString>
#include <QStringList>

class ZvSqlDialect
{
public:
    enum Dbms { SqlServer, MariaDb };

    explicit ZvSqlDialect(Dbms dbms = SqlServer)
        : m_dbms(dbms)
    {
    }

    Dbms dbms() const { return m_dbms; }

    // "top n " (placed after select) on SQL Server, nothing on MariaDB.
    QString top(int n) const;
    // " limit n" (placed at the end) on MariaDB, nothing on SQL Server.
    QString limit(int n) const;
    // "dbo.Y" / "Y".
    QString table(const QString &name) const;
    // "X.dbo.Y" / "X.Y".
    QString table(const QString &database, const QString &name) const;
    // "convert(varchar(38), x)" / "cast(x as char(38))".
    QString guidText(const QString &expression) const;
    // "a+b+c" / "concat(a,b,c)".
    QString concat(const QStringList &parts) const;

    // The DBMS named by the text of "select @@version".
    static Dbms fromVersion(const QString &version);
    // The one query both servers answer with their product text.
    static QString versionQuery() { return QStringLiteral("select @@version"); }
    // A database name may stand in a statement only when it is [A-Za-z0-9_]+.
    static bool isDatabaseName(const QString &name);

private:
    Dbms m_dbms;
};
