// zvcentral: stand-in of the central exam service.
//   zvcentral <port> [--data <folder>] [--host <address>]
// Port 0 takes any free port. The first line on stdout is the port in use.
#include "centraldata.h"
#include "centralserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Central exam service stand-in"));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("port"), QStringLiteral("Port to serve on (0: any free port)."));
    options.addOption({QStringLiteral("data"), QStringLiteral("Folder of the demo school."),
                       QStringLiteral("folder"), QCoreApplication::applicationDirPath() + QStringLiteral("/demo")});
    options.addOption({QStringLiteral("host"), QStringLiteral("Address to listen on."),
                       QStringLiteral("address"), QStringLiteral("127.0.0.1")});
    options.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    const uint port = options.positionalArguments().value(0).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "zvcentral: a port number (0-65535) is required\n";
        return 2;
    }
    CentralData data;
    QString error;
    if (!data.load(options.value(QStringLiteral("data")), &error)) {
        err << "zvcentral: " << error << "\n";
        return 1;
    }
    CentralServer server(data);
    addCentralRoutes(server);
    const QHostAddress host(options.value(QStringLiteral("host")));
    if (host.isNull() || !server.listen(host, quint16(port))) {
        err << "zvcentral: cannot listen: " << server.errorString() << "\n";
        return 1;
    }
    QTextStream(stdout) << server.port() << "\n" << Qt::flush;
    return app.exec();
}
