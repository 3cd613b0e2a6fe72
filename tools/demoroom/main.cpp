// zvdemoroom pack <content folder> <package.db>
// zvdemoroom room <program folder> <http port> <package.db> [central address] [--assess=0]
//   --assess=0: the exam scores a paper at its hand-in (else deferred).
//   prints the room's accounts: "teacher <code> <password>", then one
//   "candidate <code> <password> <name>" line per candidate.
#include "zvdemoroom.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int assess = 1;
    if (args.size() > 1 && args.last() == "--assess=0") {
        assess = 0;
        args.removeLast();
    }
    QTextStream err(stderr);
    QString error;
    if (args.size() == 4 && args[1] == "pack") {
        if (ZvDemoRoom::packContent(args[2], args[3], &error))
            return 0;
    } else if ((args.size() == 5 || args.size() == 6) && args[1] == "room") {
        bool ok = false;
        const int port = args[3].toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            error = "bad port: " + args[3];
        else if (ZvDemoRoom::writeDemoRoom(args[2], port, args[4], &error, args.value(5), assess)) {
            QTextStream out(stdout);
            out.setCodec("UTF-8");
            const ZvDemoRoom::Account teacher = ZvDemoRoom::teacher();
            out << "teacher " << teacher.code << ' ' << teacher.password << '\n';
            for (const ZvDemoRoom::Candidate &c : ZvDemoRoom::candidates())
                out << "candidate " << c.code << ' ' << c.password << ' ' << c.name << '\n';
            return 0;
        }
    } else {
        error = "usage: zvdemoroom pack <content folder> <package.db> | room <folder> <port> <package.db> [central address] [--assess=0]";
    }
    err << error << "\n";
    return 1;
}
