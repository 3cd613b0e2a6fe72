#include "tzvgetproxyip.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvthreadnet.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QUrl>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTimer>
#include <QtEndian>

namespace {

// Default gateways by interface name from the kernel's routing table.
QHash<QString, QString> defaultGateways()
{
    QHash<QString, QString> gateways;
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return gateways;
    const QList<QByteArray> lines = routes.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 3 || fields.at(1) != "00000000")
            continue;
        bool ok = false;
        const quint32 raw = fields.at(2).toUInt(&ok, 16);
        if (ok && raw != 0 && !gateways.contains(QString::fromLatin1(fields.at(0))))
            gateways.insert(QString::fromLatin1(fields.at(0)), QHostAddress(qFromBigEndian(raw)).toString());
    }
    return gateways;
}

} // namespace

ZvProxyFinder::ZvProxyFinder(QObject *parent)
    : TZVGetproxyip(parent)
{
}

ZvProxyFinder::~ZvProxyFinder()
{
    wait();
}

void ZvProxyFinder::iniproxy()
{
    found = false;
    proxyhost = QStringLiteral("127.0.0.1");
    proxyport = 80;
}

void ZvProxyFinder::valuetonode(QDomNode &node, QDomDocument &document, const QString &name, const QString &text)
{
    QDomElement element = document.createElement(name);
    element.appendChild(document.createTextNode(text));
    node.appendChild(element);
}

QString ZvProxyFinder::iplist(const QList<Adapter> &adapters)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("zvip"));
    document.appendChild(root);
    for (const Adapter &adapter : adapters) {
        if (adapter.gateway.trimmed().isEmpty())
            continue;
        QDomElement item = document.createElement(QStringLiteral("item"));
        root.appendChild(item);
        valuetonode(item, document, QStringLiteral("IPAddress"), adapter.address);
        valuetonode(item, document, QStringLiteral("Netmask"), adapter.netmask);
        valuetonode(item, document, QStringLiteral("Broadcast"), adapter.gateway);
        valuetonode(item, document, QStringLiteral("localport"), QStringLiteral("8080"));
        break;
    }
    QString text = QString::fromLatin1(document.toString(1).toUtf8().toBase64());
    return text.replace(QLatin1Char('+'), QStringLiteral("morvanta"));
}

QList<ZvProxyFinder::Adapter> ZvProxyFinder::systemadapters()
{
    const QHash<QString, QString> gateways = defaultGateways();
    QList<Adapter> adapters;
    for (const QNetworkInterface &face : QNetworkInterface::allInterfaces()) {
        if (!(face.flags() & QNetworkInterface::IsUp) || (face.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : face.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            adapters << Adapter{entry.ip().toString(), entry.netmask().toString(), gateways.value(face.name())};
            break;
        }
    }
    return adapters;
}

QString ZvProxyFinder::GetComputerIPList()
{
    return zvGuarded("TZVGetproxyip", "GetComputerIPList", QString(), [&] { return iplist(systemadapters()); });
}

QString ZvProxyFinder::Gethttpservervalue(const QString &url)
{
    return zvGuarded("TZVGetproxyip", "Gethttpservervalue", QString(), [&] {
        const ZvBlockingReply reply = zvBlockingRequest(QNetworkRequest(QUrl(url)), 10000);
        return reply.ok ? zvUtf8UpToNul(reply.body) : QString();
    });
}

void ZvProxyFinder::GetproxyInformation()
{
    zvGuardedVoid("TZVGetproxyip", "GetproxyInformation", [&] {
        QString base = centralbase;
        if (base.isEmpty())
            base = ZvCommon::configAttribute(QStringLiteral("centralurl"));
        if (base.isEmpty())
            return;
        const QString list = GetComputerIPList();
        // The Base64 list travels percent-encoded ("/" and "=" are not taken as they stand).
        lookupurl = base + "/getproxyip.ashx?usertype=student&ip=" + QString::fromLatin1(QUrl::toPercentEncoding(list));
        QString text = zvUtf8UpToNul(QByteArray::fromBase64(Gethttpservervalue(lookupurl).toLatin1()));
        if (text.startsWith(QLatin1String("OK+")))
            text = text.mid(3);
        for (const QString &candidate : text.split(QLatin1Char(','))) {
            const QStringList parts = candidate.trimmed().split(QLatin1Char(':'));
            bool numeric = false;
            const int port = parts.value(1).toInt(&numeric);
            // A candidate without a port is passed over.
            if (parts.size() != 2 || parts.at(0).isEmpty() || !numeric)
                continue;
            const QString probe = "http://" + candidate.trimmed() + "/communication.ashx";
            qDebug() << probe;
            if (Gethttpservervalue(probe) == QLatin1String("OK+")) {
                proxyhost = parts.at(0);
                proxyport = port;
                found = true;
                qDebug() << proxyhost << proxyport;
                return;
            }
        }
    });
}

void ZvProxyFinder::run()
{
    QMutexLocker locker(&lock);
    iniproxy();
    GetproxyInformation();
    // A server found on this machine (127.0.0.1) is announced as well.
    if (found || proxyhost != QLatin1String("127.0.0.1"))
        emit GetNewProxyFromthread(proxyhost, proxyport);
}

// A page asks for a room server: one lookup on the finder's thread, unless
// one runs already.
void ZvProxyFinder::GetNewProxy()
{
    zvGuardedVoid("TZVGetproxyip", "GetNewProxy", [&] {
        if (!isRunning())
            start(QThread::InheritPriority);
    });
}
