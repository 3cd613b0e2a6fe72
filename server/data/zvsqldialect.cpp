#include "zvsqldialect.h"

#include <QRegularExpression>

QString ZvSqlDialect::top(int n) const
{
    return m_dbms == SqlServer ? QStringLiteral("top %1 ").arg(n) : QString();
}

QString ZvSqlDialect::limit(int n) const
{
    return m_dbms == MariaDb ? QStringLiteral(" limit %1").arg(n) : QString();
}

QString ZvSqlDialect::table(const QString &name) const
{
    return m_dbms == SqlServer ? "dbo." + name : name;
}

QString ZvSqlDialect::table(const QString &database, const QString &name) const
{
    return database + (m_dbms == SqlServer ? ".dbo." : ".") + name;
}

QString ZvSqlDialect::guidText(const QString &expression) const
{
    return m_dbms == SqlServer ? "convert(varchar(38), " + expression + ")"
                               : "cast(" + expression + " as char(38))";
}

QString ZvSqlDialect::concat(const QStringList &parts) const
{
    return m_dbms == SqlServer ? parts.join('+') : "concat(" + parts.join(',') + ")";
}

ZvSqlDialect::Dbms ZvSqlDialect::fromVersion(const QString &version)
{
    return version.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)
                   || version.contains(QLatin1String("MySQL"), Qt::CaseInsensitive)
               ? MariaDb
               : SqlServer;
}

bool ZvSqlDialect::isDatabaseName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plain.match(name).hasMatch();
}
