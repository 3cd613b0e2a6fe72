#include "zvsyncsql.h"

#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvjournalgate.h"
#include "zvsqlcipher.h"
#include "zvsqljournal.h"
#include "zvsqltext.h"

#include <sqlite3.h>

#include <QLocale>
#include <QMetaProperty>
#include <QThread>

#include <cmath>
#include <memory>

namespace {

const char kClass[] = "ZvSyncSql";
const int kBusyPauseMs = 100;
// A file busy for this long (600 pauses of 100 ms) fails the operation.
const int kBusyTries = 600;

// Runs one step, retrying a busy file.
int stepBusy(sqlite3_stmt *statement)
{
    int rc = sqlite3_step(statement);
    for (int tries = 0; rc == SQLITE_BUSY && tries < kBusyTries; ++tries) {
        sqlite3_reset(statement);
        QThread::msleep(kBusyPauseMs);
        rc = sqlite3_step(statement);
    }
    return rc;
}

int execBusy(sqlite3 *db, const char *sql)
{
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    for (int tries = 0; rc == SQLITE_BUSY && tries < kBusyTries; ++tries) {
        QThread::msleep(kBusyPauseMs);
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    return rc;
}

// A float property as the record statements write it: six significant
// digits (4.5f is 4.5, 0.4f is 0.4, not 0.40000000596).
QString literal(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        return QString::number(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = ZvSqlCipher::numberOf(value);
        return std::isfinite(number) ? QString::number(number, 'g', QLocale::FloatingPointShortest)
                                     : QStringLiteral("NULL");
    }
    case QMetaType::QByteArray:
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    default:
        if (value.isNull() && value.userType() != QMetaType::QString)
            return QStringLiteral("NULL");
        return zvSqlQuote(value.toString());
    }
}

// One open keyed connection, closed when it goes.
class Connection
{
public:
    Connection(const QString &database, const char *method)
        : ctrl(TzvSqlitectrol::Form::Server, nullptr)
    {
        ctrl.databasename = database;
        ctrl.methodname = QString::fromLatin1(method);
        if (!ctrl.opendatabase())
            ctrl.Logerror(database, QString());
    }
    ~Connection() { ctrl.closedatabase(2); }

    sqlite3 *db() const { return ctrl.db; }
    void logerror(const QString &sql) { ctrl.Logerror(ctrl.databasename, sql); }

private:
    TzvSqlitectrol ctrl;
};

} // namespace

QString ZvBoundSql::text() const
{
    QString out;
    int next = 0;
    for (const QChar c : sql) {
        if (c == QLatin1Char('?') && next < values.size())
            out += literal(values.at(next++));
        else
            out += c;
    }
    return out;
}

ZvBoundSql ZvBoundSql::insertOf(const QObject *record, const QString &table)
{
    QStringList columns;
    QStringList marks;
    ZvBoundSql insert;
    const QMetaObject *meta = record->metaObject();
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        columns << (name.contains(QLatin1String("FK_")) ? name : table + QLatin1Char('_') + name);
        marks << QStringLiteral("?");
        insert.values << property.read(record);
    }
    insert.sql = QStringLiteral("insert into ") + table + QLatin1Char('(') + columns.join(QLatin1Char(','))
                 + QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return insert;
}

ZvSyncSql::ZvSyncSql(const QString &database)
    : databasename(database)
{
}

bool ZvSyncSql::run(const QList<ZvBoundSql> &statements, const char *method)
{
    failed = -1;
    return zvGuarded(kClass, "run", false, [&] {
        // proxy.db's writes go to the standby journal inside their own
        // transaction, and pass the full copy's cut with it.
        const bool mainDatabase = databasename.isEmpty() || databasename == QLatin1String("proxy.db");
        const ZvJournalGate::Writer gate(mainDatabase);
        std::unique_ptr<ZvSqlJournal> journal;
        if (mainDatabase && !isbackserver && backdataflag == 1)
            journal = std::make_unique<ZvSqlJournal>(appdir + QStringLiteral("back/"));

        Connection connection(databasename, method);
        sqlite3 *db = connection.db();
        if (!db)
            return false;
        // The write lock from the start: no statement below meets a busy file.
        if (execBusy(db, "begin immediate") != SQLITE_OK) {
            connection.logerror(QStringLiteral("begin immediate"));
            return false;
        }
        auto undo = [&] {
            sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
            if (journal)
                journal->rolledBack();
            return false;
        };
        QString done;
        for (int i = 0; i < statements.size(); ++i) {
            const ZvBoundSql &bound = statements.at(i);
            const QByteArray sql = bound.sql.toUtf8();
            sqlite3_stmt *statement = nullptr;
            int rc = sqlite3_prepare_v2(db, sql.constData(), sql.size(), &statement, nullptr);
            if (rc == SQLITE_OK && statement && ZvSqlCipher::bindAll(statement, bound.values))
                rc = stepBusy(statement);
            else if (rc == SQLITE_OK)
                rc = SQLITE_MISUSE;
            sqlite3_finalize(statement);
            const bool changed = sqlite3_changes(db) > 0;
            if ((rc != SQLITE_DONE && rc != SQLITE_ROW) || (bound.mustchange && !changed)) {
                failed = i;
                connection.logerror(bound.text());
                return undo();
            }
            done += bound.text() + QLatin1Char(';');
        }
        if (journal && journal->record(db, done.toUtf8()) != SQLITE_OK) {
            connection.logerror(QStringLiteral("journal"));
            return undo();
        }
        if (execBusy(db, "commit") != SQLITE_OK) {
            connection.logerror(QStringLiteral("commit"));
            return undo();
        }
        if (journal)
            journal->committed();
        return true;
    });
}

double ZvSyncSql::count(const ZvBoundSql &query, const char *method)
{
    const QList<QVariantMap> found = rows(query, QString(), method);
    if (found.isEmpty() || found.first().isEmpty())
        return 0;
    return found.first().first().toString().toDouble();
}

QList<QVariantMap> ZvSyncSql::rows(const ZvBoundSql &query, const QString &table, const char *method)
{
    return zvGuarded(kClass, "rows", QList<QVariantMap>(), [&] {
        QList<QVariantMap> out;
        Connection connection(databasename, method);
        sqlite3 *db = connection.db();
        if (!db)
            return out;
        const QByteArray sql = query.sql.toUtf8();
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.constData(), sql.size(), &statement, nullptr);
        if (rc != SQLITE_OK || !statement || !ZvSqlCipher::bindAll(statement, query.values)) {
            sqlite3_finalize(statement);
            connection.logerror(query.text());
            return out;
        }
        const QString prefix = table + QLatin1Char('_');
        while ((rc = stepBusy(statement)) == SQLITE_ROW) {
            QVariantMap row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                QString key = QString::fromUtf8(sqlite3_column_name(statement, c));
                if (!table.isEmpty() && !key.startsWith(QLatin1String("FK_")) && key.startsWith(prefix))
                    key = key.mid(prefix.size());
                const unsigned char *text = sqlite3_column_text(statement, c);
                row.insert(key, text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString());
            }
            out << row;
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            connection.logerror(query.text());
            out.clear();
        }
        return out;
    });
}
