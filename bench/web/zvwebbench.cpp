// Serves the engine on 127.0.0.1 for nginx_compare.sh: /static.bin through
// the file sender (page cache), /dynamic as a small text reply, everything
// else 404. Runs until SIGINT or SIGTERM, then stops the engine.
//   zvwebbench PORT ROOT   (ROOT holds zvproxydata/static.bin)
#include "chttpiocontext.h"
#include "chttprequest.h"
#include "chttpsvriocontext.h"
#include "ciocp.h"
#include "tzvuploadcontent.h"
#include "zvcommon.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>

#include <netinet/in.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: zvwebbench PORT ROOT\n");
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // every engine thread inherits it

    appdir = QString::fromLocal8Bit(argv[2]) + "/";
    QLoggingCategory::setFilterRules("default.debug=false");
    CHttpIoContext::setJobHandler([](CHttpIoContext *context, const QByteArray &request) {
        CHttpRequest parsed;
        if (!parsed.HttpParseRequest(request)) {
            context->HttpSendError("400 Bad Request",
                                   "Your browser sent a request that this server could not understand.",
                                   true);
            return;
        }
        if (parsed.url == "/static.bin") {
            QString path = appdir + "zvproxydata/static.bin";
            context->HttpSendStyle("bin", path, parsed.keepAlive);
        } else if (parsed.url == "/dynamic") {
            context->HttpSendstr("+OK/student/studentindex.html", parsed.keepAlive);
        } else {
            context->HttpSendError("404", "NOT FOUND", parsed.keepAlive);
        }
    });

    CIOCP engine;
    CHttpSvrIoContext listener;
    uploadcontent->initpools();
    if (!engine.Start() || !listener.StartSvr(quint16(atoi(argv[1])), INADDR_LOOPBACK)) {
        std::fprintf(stderr, "zvwebbench: cannot listen on port %s\n", argv[1]);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u with %d I/O and %d job threads\n", listener.LocalPort(),
                engine.IoThreadCount(), engine.JobThreadCount());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    engine.Stop();
    return 0;
}
