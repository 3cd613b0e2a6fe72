// Statements whose values come from the central service (or another
// outside source): the values are bound to "?" marks, never spliced into
// the statement text. A write runs all its statements in one transaction
// on one keyed file, so a failure leaves every row as it was. A write to
// proxy.db on a main server with backup switched on goes to the standby
// journal inside the same transaction (ZvSqlJournal, past the full copy's
// cut like every journalled write): the statements as text, each value
// written as an SQL literal (numbers bare, texts quoted by zvSqlQuote).
//
// One object per call site and thread; each operation opens, uses and
// closes its own connection (busy files are retried, 100 ms apart).
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QObject;

struct ZvBoundSql
{
    QString sql;         // "?" marks each value, in order
    QVariantList values; // text, integers, floating numbers or null
    // The write fails (and is undone) when this statement changes no row.
    bool mustchange = false;

    // The statement with its values written as literals (for the journal
    // and the error log).
    QString text() const;

    // The insert of every property of record (index 1 upwards, so guid and
    // dbstate first) into table: a property whose name contains "FK_" is
    // its own column, any other is table + "_" + name; values as the
    // property accessors give them (the guid upper-cased).
    static ZvBoundSql insertOf(const QObject *record, const QString &table);
};

class ZvSyncSql
{
public:
    // database: a file name in the program folder ("proxy.db" by default).
    explicit ZvSyncSql(const QString &database = QStringLiteral("proxy.db"));

    // Runs the statements in order in one transaction. False when one of
    // them fails or a mustchange statement changes nothing; then nothing
    // is written and failedat() tells which one (from 0; -1 when the file
    // could not be opened or the transaction not begun or committed).
    bool run(const QList<ZvBoundSql> &statements, const char *method);
    int failedat() const { return failed; }

    // The first cell of the first row as a number; 0 when there is none or
    // the query fails.
    double count(const ZvBoundSql &query, const char *method);

    // Every row, keyed by column name without the leading table + "_"
    // (a column beginning "FK_" keeps its name), values as text (NULL as
    // empty text), in answer order. Empty when the query fails.
    QList<QVariantMap> rows(const ZvBoundSql &query, const QString &table, const char *method);

private:
    QString databasename;
    int failed = -1;
};
