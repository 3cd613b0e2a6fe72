// Test peer: runs one TzvSqlitectrol operation on a keyed file in its own
// process. ZV_APPDIR names the program folder (config/security.ini, log/).
//   zvsqlitepeer count <db> <sql>          prints the count
//   zvsqlitepeer write <db> <n> <tag>      n single inserts into t(v) through execsql
//   zvsqlitepeer tran <db> <n> <tag>       one exectran of n inserts
//   zvsqlitepeer immediate <db> <n> <tag>  one execimmediate of n inserts
// Exit code 0 when every operation succeeded.
#include "tzvsqlitectrol.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    TzvSqlitectrol ctrl(TzvSqlitectrol::Form::Server, nullptr);
    ctrl.databasename = args.at(2);
    ctrl.methodname = "peer";
    const QString mode = args.at(1);
    if (mode == "count") {
        QTextStream(stdout) << ctrl.querycount(args.at(3)) << "\n";
        return ctrl.resultcode == 0 ? 0 : 1;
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
