#include "zvtest.h"
#include "zvtsanqt_p.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

struct Entry {
    const char *name;
    ZvTest::Factory factory;
};

std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

bool ZvTest::registerClass(const char *name, Factory factory)
{
    registry().push_back({name, std::move(factory)});
    return true;
}

QString ZvTest::sourceDir()
{
    const QByteArray env = qgetenv("ZV_TEST_SOURCE_DIR");
    return env.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(env);
}

QString ZvTest::dataPath(const QString &relative)
{
    return sourceDir() + "/tests/data/" + relative;
}

QString ZvTest::buildDir()
{
    const QByteArray env = qgetenv("ZV_BUILD_DIR");
    return env.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(env);
}

QString ZvTest::built(const char *relative)
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromUtf8(relative)));
}

namespace {

// Listens on every address at port (0: any) as a server would; the port
// bound, 0 when it is taken.
quint16 probePort(quint16 port)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        return 0;
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    quint16 bound = 0;
    if (::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(sock, 1) == 0
        && ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(sock);
    return bound;
}

} // namespace

quint16 ZvTest::freePort()
{
    int ephemeralLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int low = QString::fromLatin1(range.readAll()).simplified().section(' ', 0, 0).toInt(&ok);
        if (ok)
            ephemeralLow = low;
    }
    const int first = 10000;
    for (int tries = 0; ephemeralLow > first + 1000 && tries < 200; ++tries) {
        const quint16 port = quint16(QRandomGenerator::global()->bounded(first, ephemeralLow));
        if (probePort(port) == port)
            return port;
    }
    return probePort(0);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // -class A,B runs those classes only, -notclass A,B all others.
    QStringList args = app.arguments();
    auto classList = [&args](const char *option) {
        const int at = args.indexOf(QLatin1String(option));
        if (at < 0 || at + 1 >= args.size())
            return QStringList();
        const QStringList names = args.at(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        args.removeAt(at + 1);
        args.removeAt(at);
        return names;
    };
    const QStringList only = classList("-class");
    const QStringList others = classList("-notclass");

    int failed = 0;
    for (const Entry &entry : registry()) {
        const QString name = QString::fromLatin1(entry.name);
        if ((!only.isEmpty() && !only.contains(name)) || others.contains(name))
            continue;
        std::unique_ptr<QObject> test(entry.factory());
        failed += QTest::qExec(test.get(), args);
    }
    return failed == 0 ? 0 : 1;
}
