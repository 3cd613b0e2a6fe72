// Test peer: runs TzvSqlitectrol or record operations on a keyed file in its
// own process. ZV_APPDIR names the program folder (config/security.ini, log/).
//   zvsqlitepeer count <db> <sql>          prints the count
//   zvsqlitepeer write <db> <n> <tag>      n single inserts into t(v) through execsql
//   zvsqlitepeer tran <db> <n> <tag>       one exectran of n inserts
//   zvsqlitepeer immediate <db> <n> <tag>  one execimmediate of n inserts
//   zvsqlitepeer rekey <db> <to>           prints "ready", then puts the
//                                          configured key on a plain file
//                                          (to "keyed") or takes it off (to "plain")
//   zvsqlitepeer journal <folder> <n>      with <folder> as appdir and the
//                                          journal on, prints "ready", then n
//                                          journalled writes into proxy.db's
//                                          table J(guid, data)
// Exit code 0 when every operation succeeded.
#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvsqlcipher.h"

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

namespace {

void ready()
{
    QTextStream(stdout) << "ready" << Qt::endl;
}

// Writes of every journalled kind in turn; guids are "<pid>-<n>-<letter>".
// Every fifth write fails (and must leave no journal file).
int journalWrites(int count)
{
    const QString tag = QString::number(::getpid());
    tzvmodelparent record;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const QString guid = tag + "-" + QString::number(i);
        const bool fails = i % 5 == 4;
        const QString table = fails ? "NoSuchTable" : "J";
        bool done = false;
        switch (i % 6) {
        case 0:
        case 2:
        case 4: {
            QString sql = "insert into " + table + "(guid) values('" + guid + "-a')";
            done = record.addsql(sql);
            break;
        }
        case 5: {
            QMap<int, QString> list{{1, "insert into J(guid) values('" + guid + "-b')"},
                                    {2, "insert into " + table + "(guid) values('" + guid + "-c')"}};
            done = record.Sqltran(list);
            break;
        }
        default:
            done = record.updatearrsql(QByteArray("\0blob", 5),
                                       "insert into " + table + "(guid, data) values('" + guid + "-d', ?)");
            break;
        }
        if (done == fails)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString mode = args.at(1);
    if (mode == "journal") {
        appdir = args.at(2) + "/";
        backdataflag = 1;
        ZvSqlCipher::rawKeyText(ZvSqlCipher::configuredKey());
        ready();
        return journalWrites(args.at(3).toInt());
    }
    TzvSqlitectrol ctrl(TzvSqlitectrol::Form::Server, nullptr);
    ctrl.databasename = args.at(2);
    ctrl.methodname = "peer";
    if (mode == "count") {
        QTextStream(stdout) << ctrl.querycount(args.at(3)) << "\n";
        return ctrl.resultcode == 0 ? 0 : 1;
    }
    if (mode == "rekey") {
        ZvSqlCipher::rawKeyText(ctrl.keytext);
        ready();
        const bool ok = args.at(3) == "keyed" ? ctrl.rekeydatabase(QString(), args.at(2))
                                              : ctrl.changekey(QString(), args.at(2));
        return ok ? 0 : 1;
    }
    if (args.size() < 5)
        return 2;
    const int n = args.at(3).toInt();
    const QString tag = args.at(4);
    auto insert = [&](int i) { return QString("insert into t(v) values('%1-%2')").arg(tag).arg(i); };
    if (mode == "write") {
        for (int i = 0; i < n; ++i) {
            if (!ctrl.execsql(insert(i)))
                return 1;
        }
        return 0;
    }
    if (mode == "tran") {
        QStringList all;
        for (int i = 0; i < n; ++i)
            all << insert(i);
        return ctrl.exectran(all.join(";").toUtf8()) ? 0 : 1;
    }
    if (mode == "immediate") {
        QMap<int, QString> list;
        for (int i = 0; i < n; ++i)
            list.insert(i + 1, insert(i));
        return ctrl.execimmediate(list) ? 0 : 1;
    }
    return 2;
}
