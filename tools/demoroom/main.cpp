// zvdemoroom pack <content folder> <package.db>
// zvdemoroom room <program folder> <http port> <package.db> [central address] [options]
//   --assess=0: the exam scores a paper at its hand-in (else deferred).
//   --examtime=<minutes>: the exam's length (60 when not given).
//   prints the room's accounts: "teacher <code> <password>", then one
//   "candidate <code> <password> <name>" line per candidate and one
//   "second <code> <password> <name>" line per student of the stand-in's
//   second batch.
#include "zvdemoroom.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int assess = 1;
    int examMinutes = 60;
    QString error;
    for (int i = args.size() - 1; i > 0 && args[i].startsWith("--"); --i) {
        const QString option = args.takeAt(i);
        bool ok = true;
        if (option == "--assess=0")
            assess = 0;
        else if (option.startsWith("--examtime="))
            examMinutes = option.mid(11).toInt(&ok);
        else
            ok = false;
        if (!ok || examMinutes < 1 || examMinutes > 24 * 60)
            error = "bad option: " + option;
    }
    QTextStream err(stderr);
    if (!error.isEmpty()) {
        err << error << "\n";
        return 1;
    }
    if (args.size() == 4 && args[1] == "pack") {
        if (ZvDemoRoom::packContent(args[2], args[3], &error))
            return 0;
    } else if ((args.size() == 5 || args.size() == 6) && args[1] == "room") {
        bool ok = false;
        const int port = args[3].toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            error = "bad port: " + args[3];
        else if (ZvDemoRoom::writeDemoRoom(args[2], port, args[4], &error, args.value(5), assess, examMinutes)) {
            QTextStream out(stdout);
            out.setCodec("UTF-8");
            const ZvDemoRoom::Account teacher = ZvDemoRoom::teacher();
            out << "teacher " << teacher.code << ' ' << teacher.password << '\n';
            for (const ZvDemoRoom::Candidate &c : ZvDemoRoom::candidates())
                out << "candidate " << c.code << ' ' << c.password << ' ' << c.name << '\n';
            for (const ZvDemoRoom::Candidate &c : ZvDemoRoom::secondBatchCandidates())
                out << "second " << c.code << ' ' << c.password << ' ' << c.name << '\n';
            return 0;
        }
    } else {
        error = "usage: zvdemoroom pack <content folder> <package.db> | room <folder> <port> <package.db> "
                "[central address] [--assess=0] [--examtime=<minutes>]";
    }
    err << error << "\n";
    return 1;
}
