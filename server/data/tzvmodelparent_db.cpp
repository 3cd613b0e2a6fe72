// tzvmodelparent: operations on the keyed SQLite files (through the record's
// TzvSqlitectrol) and on QtSql connections (through its TZVDataBaseCtrol).
// Every keyed-SQLite operation names itself in the access object's
// methodname (printed by its error reports), hands over databasename and,
// for reads, tablename, and copies the access object's status text back.
#include "tzvmodelparent.h"
#include "tzvmodelparent_p.h"

#include "tzvdatabasectrol.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvjournalgate.h"
#include "zvsqljournal.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {
const char kClass[] = "tzvmodelparent";

// Separators of Getobjliststr by form: fields, rows.
QPair<QString, QString> listSeparators(int form)
{
    switch (form) {
    case 2:
        return {QStringLiteral(","), QStringLiteral("||")};
    case 3:
        return {QStringLiteral(","), QStringLiteral("|")};
    case 98:
        return {QStringLiteral("/"), QStringLiteral("/")};
    case 99:
        return {QStringLiteral("#"), QStringLiteral("|")};
    default:
        return {QStringLiteral(","), QStringLiteral(",")};
    }
}
// Writes to proxy.db may be journalled for a standby server: they pass the
// journal gate (see ZvJournalGate).
bool journalledFile(const QString &databasename)
{
    return databasename.isEmpty() || databasename == QLatin1String("proxy.db");
}
} // namespace

tzvmodelparent::~tzvmodelparent()
{
    // Deleted here rather than deferred: a job thread may have no event loop.
    delete sqlitectrl;
}

TzvSqlitectrol *tzvmodelparent::sqlite(const char *method, bool withTable)
{
    if (!sqlitectrl)
        sqlitectrl = new TzvSqlitectrol(nullptr);
    sqlitectrl->methodname = QString::fromLatin1(method);
    sqlitectrl->databasename = databasename;
    if (withTable)
        sqlitectrl->tablename = tablename;
    return sqlitectrl;
}

void tzvmodelparent::takeStatus()
{
    statustext = sqlitectrl->statustext;
}

// ---- reads ------------------------------------------------------------------

void tzvmodelparent::Getobj(QString sql)
{
    zvGuardedVoid(kClass, "Getobj", [&] {
        currentmap.clear();
        const bool before = std::exchange(readfailed, true); // an exception is a failed read too
        readfailed = !sqlite("Getobj", true)->queryobj(sql, currentmap) || before;
        takeStatus();
    });
}

void tzvmodelparent::Getobjectlist(QString sql)
{
    zvGuardedVoid(kClass, "Getobjectlist", [&] {
        resultlist.clear();
        const bool before = std::exchange(readfailed, true);
        TzvSqlitectrol *ctrl = sqlite("Getobjectlist", true);
        readfailed = !ctrl->queryobjlist(sql, resultlist) || before;
        ctrl->resulttext.clear();
        ctrl->resultlist.clear();
        takeStatus();
    });
}

float tzvmodelparent::Getcount(QString sql)
{
    return zvGuarded(kClass, "Getcount", 0.0f, [&] {
        const bool before = std::exchange(readfailed, true);
        TzvSqlitectrol *ctrl = sqlite("Getcount", false);
        const float count = ctrl->querycount(sql);
        readfailed = ctrl->readfailed || before;
        takeStatus();
        return count;
    });
}

QString tzvmodelparent::Getobjliststr(QString sql, int form)
{
    return zvGuarded(kClass, "Getobjliststr", QString(), [&] {
        const auto separators = listSeparators(form);
        const bool before = std::exchange(readfailed, true);
        TzvSqlitectrol *ctrl = sqlite("Getobjliststr", true);
        const QString text = ctrl->readquery(sql, separators.first, separators.second);
        readfailed = ctrl->readfailed || before;
        takeStatus();
        return text;
    });
}

// ---- writes -----------------------------------------------------------------

bool tzvmodelparent::journalled(TzvSqlitectrol *ctrl, const std::function<bool()> &write)
{
    // The write and its journal file pass the standby's full-copy cut
    // together (ZvJournalGate).
    const ZvJournalGate::Writer gate(journalledFile(databasename));
    std::unique_ptr<ZvSqlJournal> journal;
    if (journalApplies())
        journal = std::make_unique<ZvSqlJournal>(appdir + QStringLiteral("back/"));
    struct Detach {
        TzvSqlitectrol *ctrl;
        ~Detach() { ctrl->writelog = nullptr; }
    } detach{ctrl};
    ctrl->writelog = journal.get();
    const bool done = write();
    if (done)
        journalon = true;
    return done;
}

bool tzvmodelparent::runStatement(const char *method, const QString &sql)
{
    TzvSqlitectrol *ctrl = sqlite(method, false);
    const bool done = journalled(ctrl, [&] { return ctrl->execsql(sql); });
    takeStatus();
    return done;
}

bool tzvmodelparent::addsql(QString &sql)
{
    return zvGuarded(kClass, "addsql", false, [&] {
        if (sql.isEmpty())
            sql = addsqlgroup();
        return runStatement("addsql", sql);
    });
}

bool tzvmodelparent::updatesql(QString &sql, QString &where)
{
    return zvGuarded(kClass, "updatesql", false, [&] {
        if (sql.isEmpty()) {
            where = QLatin1Char(' ') + where;
            sql = updategroup() + where;
        }
        return runStatement("updatesql", sql);
    });
}

bool tzvmodelparent::updatesql(QByteArray sql)
{
    return zvGuarded(kClass, "updatesql", false, [&] {
        const bool done = sqlite("updatesql", false)->execsql(ZvRecordProperties::utf8UpToZero(sql));
        takeStatus();
        return done;
    });
}

bool tzvmodelparent::updatearrsql(const QByteArray &data, QString sql)
{
    return zvGuarded(kClass, "updatearrsql", false, [&] {
        // The blob keeps its full length and the statement stays UTF-8.
        TzvSqlitectrol *ctrl = sqlite("updatearrsql", true);
        const bool done = journalled(ctrl, [&] { return ctrl->writeblob(data, sql.toUtf8()); });
        takeStatus();
        return done;
    });
}

bool tzvmodelparent::Sqltran(QMap<int, QString> &statements)
{
    return zvGuarded(kClass, "Sqltran", false, [&] {
        QString text;
        for (int key = 1; statements.contains(key); ++key) {
            text += statements.value(key);
            text += QLatin1Char(';');
        }
        TzvSqlitectrol *ctrl = sqlite("Sqltran", false);
        const bool done = journalled(ctrl, [&] { return ctrl->exectran(text.toUtf8()); });
        takeStatus();
        statements.clear();
        sqlmap.clear();
        return done;
    });
}

bool tzvmodelparent::commitBigData(const QByteArray &text)
{
    return zvGuarded(kClass, "commitBigData", false, [&] {
        const bool done = sqlite("commitBigData", false)->exectran(text);
        takeStatus();
        return done;
    });
}

bool tzvmodelparent::commitimmediate(const QByteArray &text)
{
    return zvGuarded(kClass, "commitimmediate", false, [&] {
        TzvSqlitectrol *ctrl = sqlite("commitimmediate", false);
        const bool done = journalled(ctrl, [&] { return ctrl->exectranimmediate(text); });
        takeStatus();
        return done;
    });
}

bool tzvmodelparent::Insertmaplist(int batchsize)
{
    return zvGuarded(kClass, "Insertmaplist", false, [&] {
        const int size = std::max(1, batchsize); // a size of 0 would divide by zero
        sqlmap.clear();
        QByteArray batch;
        for (int n = 1; resultlist.contains(n); ++n) {
            resultit = resultlist.find(n);
            currentmap = resultit.value();
            maptoobj();
            batch += (addsqlgroup() + QLatin1Char(';')).toUtf8();
            if (n % size == 0) {
                if (!commitBigData(batch))
                    return false;
                batch.clear();
            }
        }
        return batch.isEmpty() || commitBigData(batch);
    });
}

bool tzvmodelparent::Encryptdatabase()
{
    return zvGuarded(kClass, "Encryptdatabase", false, [&] {
        TzvSqlitectrol keyer(this);
        return keyer.rekeydatabase(QString(), appdir + databasename);
    });
}

// ---- QtSql variants -------------------------------------------------------------

TZVDataBaseCtrol *tzvmodelparent::qtsql()
{
    if (!dbctrl)
        dbctrl = new TZVDataBaseCtrol(this);
    // The access class names columns by its owner's "tablename" property; a
    // dynamic property, so that the column walk over declared ones skips it.
    setProperty("tablename", tablename);
    dbctrl->dbtype = dbtype;
    dbctrl->connectstr = databasename;
    return dbctrl;
}

bool tzvmodelparent::Sqltrandb(QMap<int, QString> statements)
{
    return zvGuarded(kClass, "Sqltrandb", false, [&] {
        const bool done = qtsql()->queryexec(statements);
        sqlmap.clear();
        return done;
    });
}

bool tzvmodelparent::updatesqldb(QString &sql, QString &where)
{
    return zvGuarded(kClass, "updatesqldb", false, [&] {
        if (sql.isEmpty()) {
            where = QLatin1Char(' ') + where;
            sql = updategroup() + where;
        }
        return qtsql()->queryexec(sql);
    });
}

bool tzvmodelparent::addsqldb(QString &sql)
{
    return zvGuarded(kClass, "addsqldb", false, [&] {
        if (sql.isEmpty())
            sql = addsqlgroup();
        return qtsql()->queryexec(sql);
    });
}

void tzvmodelparent::Getobjdb(QString sql)
{
    zvGuardedVoid(kClass, "Getobjdb", [&] {
        currentmap.clear();
        currentmap = qtsql()->queryobj(sql);
    });
}

void tzvmodelparent::Getobjectlistdb(QString sql)
{
    zvGuardedVoid(kClass, "Getobjectlistdb", [&] {
        resultlist.clear();
        resultlist = qtsql()->queryobjlist(sql);
    });
}

void tzvmodelparent::GetobjectALLlistdb(QString sql)
{
    zvGuardedVoid(kClass, "GetobjectALLlistdb", [&] {
        resultlist.clear();
        resultlist = qtsql()->queryobjALLlist(sql);
    });
}

QString tzvmodelparent::Getobjliststrdb(QString sql, int columns)
{
    return zvGuarded(kClass, "Getobjliststrdb", QString(), [&] {
        TZVDataBaseCtrol *ctrl = qtsql();
        QString text;
        if (columns == 2 || columns == 3)
            text = ctrl->querymoreretstr(sql, QStringLiteral("||"), columns);
        else
            text = ctrl->querymoredataretstr(sql, columns == 0 ? 1 : columns, QStringLiteral(","));
        ctrl->closedatabase();
        return text;
    });
}

double tzvmodelparent::Getcountdb(QString sql)
{
    return zvGuarded(kClass, "Getcountdb", -1.0, [&] { return double(qtsql()->querycount(sql)); });
}
