// Open+query+close cycles per second through TzvSqlitectrol on a keyed file
// next to the same on a plain file (a name holding "zvproxylog.db" opens
// without key), both with the rollback journal removed after each commit,
// and on a keyed answer database (zvproxydata/db/), whose rollback journal
// is kept between commits; plus SQLCipher's own passphrase keying for
// reference.
// Then a bulk load: answer rows in one transaction through exectran, through
// the record base's Insertmaplist(1000), and through raw sqlite3_exec on the
// same text and library, each into a fresh keyed file.
//   zvsqlitebench [cycles] [bulk rows]      (bulk rows 0: no bulk load)
#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvsqlcipher.h"

#include <QCoreApplication>
#include <QDir>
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

// An answer row of a candidate's answer database.
class AnswerItem : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString rUDReport MEMBER rUDReport)
    Q_PROPERTY(QString assessmentItemGuid MEMBER assessmentItemGuid)
    Q_PROPERTY(double score MEMBER score)
    Q_PROPERTY(QString FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid MEMBER response)

public:
    AnswerItem() { tablename = QStringLiteral("Zizezizidi_ASIResponseItem"); }
    QString content;
    QString rUDReport;
    QString assessmentItemGuid;
    double score = 0;
    QString response;
};

const char kAnswerTable[] =
    "create table Zizezizidi_ASIResponseItem (Zizezizidi_ASIResponseItem_guid text default '',"
    " Zizezizidi_ASIResponseItem_dbstate integer default 0, Zizezizidi_ASIResponseItem_content text default '',"
    " Zizezizidi_ASIResponseItem_rUDReport text default '',"
    " Zizezizidi_ASIResponseItem_assessmentItemGuid text default '',"
    " Zizezizidi_ASIResponseItem_score numeric default 0,"
    " FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid text default '');";

QVariantMap answerRow(int n)
{
    const QString uuid = QStringLiteral("%1-4a5b-8c9d-0e1f2a3b4c5d").arg(n, 12, 10, QLatin1Char('0'));
    return {{"guid", uuid},
            {"content", QStringLiteral("考生答案 %1: B,D;第二空 信息技术").arg(n)},
            {"rUDReport", QStringLiteral("<r item=\"%1\" ok=\"1\">得分点 %2 满足</r>").arg(n % 40).arg(n % 7)},
            {"assessmentItemGuid", QStringLiteral("item-%1-0000-0000-000000000000").arg(n % 40, 8, 10, QLatin1Char('0'))},
            {"score", 2.5},
            {"FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid", QStringLiteral("resp-%1").arg(n / 40)}};
}

// A fresh keyed file with the answer table under folder.
bool freshAnswerFile(const QString &folder, const QString &name)
{
    QFile(folder + name).open(QIODevice::WriteOnly);
    TzvSqlitectrol ctrl(TzvSqlitectrol::Form::Server, nullptr);
    ctrl.databasename = name;
    return ctrl.execsql(kAnswerTable);
}

float answerCount(const QString &name)
{
    TzvSqlitectrol ctrl(TzvSqlitectrol::Form::Server, nullptr);
    ctrl.databasename = name;
    return ctrl.querycount("select count(*) from Zizezizidi_ASIResponseItem");
}

double seconds(const std::function<bool()> &run, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = run();
    return timer.nsecsElapsed() / 1e9;
}

int bulk(const QString &folder, int rows, QTextStream &out)
{
    // The statement text, built once as the record base builds it.
    AnswerItem builder;
    QByteArray text;
    QMap<int, QVariantMap> list;
    for (int n = 1; n <= rows; ++n) {
        builder.currentmap = answerRow(n);
        builder.maptoobj();
        text += (builder.addsqlgroup() + QLatin1Char(';')).toUtf8();
        list.insert(n, builder.currentmap);
    }
    out << QString("bulk load of %1 answer rows (%2 MB of statements), one keyed file each:\n")
               .arg(rows)
               .arg(text.size() / 1e6, 0, 'f', 1);

    bool ok = false;
    if (!freshAnswerFile(folder, "raw.db"))
        return 1;
    const QByteArray rawFile = QFile::encodeName(folder + "raw.db");
    const double raw = seconds(
        [&] {
            sqlite3 *db = nullptr;
            bool done = sqlite3_open_v2(rawFile.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                        && ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) == SQLITE_OK
                        && sqlite3_exec(db, "begin transaction", nullptr, nullptr, nullptr) == SQLITE_OK
                        && sqlite3_exec(db, text.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
                        && sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close_v2(db);
            return done;
        },
        &ok);
    if (!ok || answerCount("raw.db") != rows)
        return 1;
    out << QString("  %1 %2 s\n").arg("raw sqlite3_exec, one transaction", -40).arg(raw, 8, 'f', 3);

    if (!freshAnswerFile(folder, "tran.db"))
        return 1;
    TzvSqlitectrol ctrl(TzvSqlitectrol::Form::Server, nullptr);
    ctrl.databasename = "tran.db";
    const double tran = seconds([&] { return ctrl.exectran(text); }, &ok);
    if (!ok || answerCount("tran.db") != rows)
        return 1;
    out << QString("  %1 %2 s   %3 x raw (100 ms of it is the fixed pause before the statements)\n")
               .arg("exectran", -40)
               .arg(tran, 8, 'f', 3)
               .arg(tran / raw, 0, 'f', 2);

    if (!freshAnswerFile(folder, "maps.db"))
        return 1;
    AnswerItem record;
    record.databasename = "maps.db";
    record.resultlist = list;
    const double maps = seconds([&] { return record.Insertmaplist(1000); }, &ok);
    if (!ok || answerCount("maps.db") != rows)
        return 1;
    out << QString("  %1 %2 s   %3 x raw (%4 transactions, each with the 100 ms pause)\n")
               .arg("Insertmaplist(1000)", -40)
               .arg(maps, 8, 'f', 3)
               .arg(maps / raw, 0, 'f', 2)
               .arg((rows + 999) / 1000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const int bulkRows = argc > 2 ? QByteArray(argv[2]).toInt() : 100000;
    QTemporaryDir dir;
    qputenv("ZV_APPDIR", QFile::encodeName(dir.path()));
    const QString folder = dir.path() + "/";
    appdir = folder; // the record base's program folder
    QTextStream out(stdout);

    QElapsedTimer derive;
    derive.start();
    ZvSqlCipher::rawKeyText(ZvSqlCipher::configuredKey());
    out << "raw key derivation, once per process: " << derive.nsecsElapsed() / 1e6 << " ms\n";

    // Not proxy.db: it writes ahead into a log.
    const QString keyedName = "keyed.db";
    const QString plainName = "zvproxylog.db";
    const QString answerName = "zvproxydata/db/A1000001-3333-4C44-8D55-2E66F77A8B01.db";
    QDir().mkpath(folder + "zvproxydata/db");
    for (const QString &name : {keyedName, plainName, answerName}) {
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

    out << QString("%1 %2 %3 %4 %5\n")
               .arg("open+query+close cycle", -26)
               .arg("keyed/s", 10)
               .arg("plain/s", 10)
               .arg("plain:keyed", 12)
               .arg("kept journal/s", 15);
    for (const Case &c : cases) {
        TzvSqlitectrol keyed(TzvSqlitectrol::Form::Server, nullptr);
        keyed.databasename = keyedName;
        TzvSqlitectrol plain(TzvSqlitectrol::Form::Server, nullptr);
        plain.databasename = plainName;
        TzvSqlitectrol answers(TzvSqlitectrol::Form::Server, nullptr);
        answers.databasename = answerName;
        const double k = perSecond(cycles, [&] { c.run(keyed); });
        const double p = perSecond(cycles, [&] { c.run(plain); });
        const double a = perSecond(cycles, [&] { c.run(answers); });
        out << QString("%1 %2 %3 %4 %5\n")
                   .arg(c.label, -26)
                   .arg(k, 10, 'f', 0)
                   .arg(p, 10, 'f', 0)
                   .arg(QString::number(p / k, 'f', 2) + " x", 12)
                   .arg(a, 15, 'f', 0);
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
    if (bulkRows > 0 && bulk(folder, bulkRows, out) != 0) {
        out << "bulk load failed\n";
        return 1;
    }
    return 0;
}

#include "zvsqlitebench.moc"
