// Open+query+close cycles per second through TzvSqlitectrol on a keyed file
// next to the same on a plain file (a name holding "zvproxylog.db" opens
// without key), plus SQLCipher's own passphrase keying for reference.
//   zvsqlitebench [cycles]
#include "tzvsqlitectrol.h"
#include "zvsqlcipher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <sqlite3.h>

namespace {

double perSecond(int cycles, const std::function<void()> &cycle)
{
    cycle(); // warm-up
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < cycles; ++i)
        cycle();
    return cycles * 1e9 / double(timer.nsecsElapsed());
}

QString fillSql()
{
    QString sql = "create table t(id integer primary key, name text, score real);";
    for (int i = 0; i < 100; ++i)
        sql += QString("insert into t(name, score) values('学生%1', %2);").arg(i).arg(i * 0.5);
    return sql;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    QTemporaryDir dir;
    qputenv("ZV_APPDIR", QFile::encodeName(dir.path()));
    const QString folder = dir.path() + "/";
    QTextStream out(stdout);

    QElapsedTimer derive;
    derive.start();
    ZvSqlCipher::rawKeyText(ZvSqlCipher::configuredKey());
    out << "raw key derivation, once per process: " << derive.nsecsElapsed() / 1e6 << " ms\n";

    for (const char *name : {"proxy.db", "zvproxylog.db"}) {
        QFile(folder + name).open(QIODevice::WriteOnly);
        TzvSqlitectrol ctrl(TzvSqlitectrol::Form::Server, nullptr);
        ctrl.databasename = name;
        if (!ctrl.execsql(fillSql())) {
            out << "cannot fill " << name << "\n";
            return 1;
        }
    }

    struct Case {
        const char *label;
        std::function<void(TzvSqlitectrol &)> run;
    };
    const Case cases[] = {
        {"querycount (1 value)", [](TzvSqlitectrol &c) { c.querycount("select count(*) from t"); }},
        {"queryobjlist (10 rows)",
         [](TzvSqlitectrol &c) {
             QMap<int, QVariantMap> rows;
             c.queryobjlist("select * from t where id <= 10", rows);
         }},
        {"readquery (100 rows)", [](TzvSqlitectrol &c) { c.readquery("select * from t", ",", ";"); }},
        {"execsql (1 update)", [](TzvSqlitectrol &c) { c.execsql("update t set score = score + 1 where id = 1"); }},
    };

    out << QString("%1 %2 %3 %4\n").arg("open+query+close cycle", -26).arg("keyed/s", 10).arg("plain/s", 10).arg("plain:keyed", 12);
    for (const Case &c : cases) {
        TzvSqlitectrol keyed(TzvSqlitectrol::Form::Server, nullptr);
        keyed.databasename = "proxy.db";
        TzvSqlitectrol plain(TzvSqlitectrol::Form::Server, nullptr);
        plain.databasename = "zvproxylog.db";
        const double k = perSecond(cycles, [&] { c.run(keyed); });
        const double p = perSecond(cycles, [&] { c.run(plain); });
        out << QString("%1 %2 %3 %4\n")
                   .arg(c.label, -26)
                   .arg(k, 10, 'f', 0)
                   .arg(p, 10, 'f', 0)
                   .arg(QString::number(p / k, 'f', 2) + " x", 12);
    }

    // Reference: SQLCipher deriving the key from the passphrase at every open.
    const QByteArray file = QFile::encodeName(folder + "passphrase.db");
    const QByteArray passphrase = ZvSqlCipher::configuredKey().toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open(file.constData(), &db);
    sqlite3_key(db, passphrase.constData(), passphrase.size());
    sqlite3_exec(db, fillSql().toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const double slow = perSecond(qMax(5, cycles / 100), [&] {
        sqlite3 *c = nullptr;
        sqlite3_open_v2(file.constData(), &c, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(c, passphrase.constData(), passphrase.size());
        char **table = nullptr;
        int rows = 0, columns = 0;
        sqlite3_get_table(c, "select count(*) from t", &table, &rows, &columns, nullptr);
        sqlite3_free_table(table);
        sqlite3_close(c);
    });
    out << QString("%1 %2   (%3 ms per cycle; raw sqlite3 calls, for reference)\n")
               .arg("passphrase key per open", -26)
               .arg(slow, 10, 'f', 0)
               .arg(1000.0 / slow, 0, 'f', 2);
    return 0;
}
