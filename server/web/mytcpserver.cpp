#include "mytcpserver.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvtick.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>

// Empty until a standby server contacts this one: a client is never told
// that its own loopback is the standby.
QString backserverurl;

namespace {

const char heartbeatAnswer[] = "status=100,command=OK+";

std::atomic<myTcpServer *> g_running{nullptr};

QByteArray cutAtNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

} // namespace

myClientSocket::myClientSocket(QObject *parent)
    : QObject(parent)
{
}

void myClientSocket::setsocket(qintptr socketDescriptor)
{
    socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    connect(socket, &QTcpSocket::readyRead, this, &myClientSocket::ReadData, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::disconnected, this, &myClientSocket::DisConnect, Qt::DirectConnection);
    lastreadtime = ZvTick::count();
}

QString myClientSocket::peerAddressText() const
{
    return myTcpServer::addressText(socket);
}

void myClientSocket::ReadData()
{
    zvGuardedVoid("myClientSocket", "ReadData", [&] {
        lastreadtime = ZvTick::count();
        const QByteArray received = socket->readAll();
        QByteArray reply = myTcpServer::answerFor(received);
        if (auto *server = qobject_cast<myTcpServer *>(parent()))
            reply += server->takependingfor(received);
        writeBytes(reply);
    });
}

void myClientSocket::DisConnect()
{
    zvGuardedVoid("myClientSocket", "DisConnect", [&] {
        emit ClientDisConnect(serial, peerAddressText(), 0);
    });
}

void myClientSocket::writeText(const QString &message)
{
    writeBytes(cutAtNul(message.toUtf8()));
}

void myClientSocket::writeBytes(const QByteArray &bytes)
{
    if (QThread::currentThread() == thread()) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write(bytes);
        return;
    }
    // Pushes from job threads run on the socket's own thread.
    QPointer<myClientSocket> self(this);
    QMetaObject::invokeMethod(this, [self, bytes] {
        if (self && self->socket->state() == QAbstractSocket::ConnectedState)
            self->socket->write(bytes);
    }, Qt::QueuedConnection);
}

myTcpServer::myTcpServer(QObject *parent)
    : QTcpServer(parent)
{
}

myTcpServer::~myTcpServer()
{
    myTcpServer *self = this;
    g_running.compare_exchange_strong(self, nullptr);
    QMutexLocker locker(&mapmutex);
    for (myClientSocket *client : qAsConst(clients))
        client->disconnect(this);
    clients.clear();
}

bool myTcpServer::startlisten(quint16 port)
{
    setMaxPendingConnections(500);
    const bool listening = listen(QHostAddress::AnyIPv4, port);
    if (listening)
        g_running.store(this);
    return listening;
}

myTcpServer *myTcpServer::serverinstance()
{
    return g_running.load();
}

QByteArray myTcpServer::answerFor(const QByteArray &received)
{
    const QByteArray text = cutAtNul(received);
    if (!text.contains("BackServerurl|"))
        return QByteArray(heartbeatAnswer);
    QString standby;
    {
        QMutexLocker locker(&commoninstance->datamutex);
        standby = backserverurl;
    }
    return "status=104,command=" + standby.toLatin1();
}

QString myTcpServer::addressText(const QTcpSocket *socket)
{
    if (!socket)
        return QString();
    const QHostAddress peer = socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

void myTcpServer::incomingConnection(qintptr socketDescriptor)
{
    zvGuardedVoid("myTcpServer", "incomingConnection", [&] {
        auto *client = new myClientSocket(this);
        client->setsocket(socketDescriptor);
        connect(client, &myClientSocket::ClientDisConnect, this, &myTcpServer::DisConnect,
                Qt::QueuedConnection);
        const QString address = client->peerAddressText();
        RemoveSocket(0, address);
        QMutexLocker locker(&mapmutex);
        client->serial = ++nextSerial;
        clients.insert(address, client);
    });
}

void myTcpServer::sendtoall(const QString &message)
{
    zvGuardedVoid("myTcpServer", "sendtoall", [&] {
        QMutexLocker locker(&mapmutex);
        for (myClientSocket *client : qAsConst(clients))
            client->writeText(message);
    });
}

void myTcpServer::sendtoclient(const QString &address, const QString &message)
{
    zvGuardedVoid("myTcpServer", "sendtoclient", [&] {
        if (address.isEmpty())
            return;
        QMutexLocker locker(&mapmutex);
        myClientSocket *client = clients.value(address);
        if (!client)
            return;
        if (message == QLatin1String("closesocket")) {
            const int serial = client->serial;
            locker.unlock();
            RemoveSocket(serial, address);
            return;
        }
        client->writeText(message);
    });
}

bool myTcpServer::isonline(const QString &address)
{
    return zvGuarded("myTcpServer", "isonline", false, [&] {
        QMutexLocker locker(&mapmutex);
        myClientSocket *client = clients.value(address);
        if (!client)
            return false;
        const qint32 elapsed = qint32(ZvTick::count() - client->lastreadtime);
        return elapsed < qint32(kOnlineMs);
    });
}

void myTcpServer::RemoveSocket(int serial, const QString &address)
{
    try {
        QMutexLocker locker(&mapmutex);
        auto found = clients.find(address);
        if (found == clients.end() || (serial != 0 && found.value()->serial != serial))
            return;
        myClientSocket *client = found.value();
        clients.erase(found);
        // Its own end is not reported again once it leaves the map.
        client->disconnect(this);
        client->deleteLater();
    } catch (...) {
        ZvCrashGuard::report("myTcpServer", "RemoveSocket");
    }
}

int myTcpServer::connectionCount()
{
    QMutexLocker locker(&mapmutex);
    return clients.size();
}

void myTcpServer::sendwhenback(const QString &guid, const QString &message)
{
    zvGuardedVoid("myTcpServer", "sendwhenback", [&] {
        if (guid.isEmpty())
            return;
        QMutexLocker locker(&mapmutex);
        pending[guid.toUpper()].append(message);
    });
}

void myTcpServer::dropwhenback(const QString &guid)
{
    zvGuardedVoid("myTcpServer", "dropwhenback", [&] {
        QMutexLocker locker(&mapmutex);
        pending.remove(guid.toUpper());
    });
}

QByteArray myTcpServer::takependingfor(const QByteArray &received)
{
    return zvGuarded("myTcpServer", "takependingfor", QByteArray(), [&] {
        QMutexLocker locker(&mapmutex);
        if (pending.isEmpty())
            return QByteArray();
        const QString text = QString::fromUtf8(cutAtNul(received)).toUpper();
        QByteArray commands;
        for (auto it = pending.begin(); it != pending.end();) {
            if (text.contains(QStringLiteral("HEARTBEAT|") + it.key())) {
                for (const QString &command : qAsConst(it.value()))
                    commands += cutAtNul(command.toUtf8());
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        return commands;
    });
}

void myTcpServer::DisConnect(int serial, const QString &address, int)
{
    RemoveSocket(serial, address);
}
