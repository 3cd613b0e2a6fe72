#include "zvwindowlink.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

namespace {
constexpr int ConnectTimeoutMs = 500;
constexpr int MaxCommandBytes = 64; // "close" and "raise" only
} // namespace

ZvWindowLink::ZvWindowLink(QWidget *window, QObject *parent)
    : QObject(parent), m_window(window)
{
    listen(window->windowTitle());
    connect(window, &QWidget::windowTitleChanged, this, [this](const QString &title) { listen(title); });
}

ZvWindowLink::ZvWindowLink(const QString &title, QObject *parent) : QObject(parent)
{
    listen(title);
}

ZvWindowLink::~ZvWindowLink() = default;

bool ZvWindowLink::isListening() const
{
    return m_server && m_server->isListening();
}

QString ZvWindowLink::serverName(const QString &title)
{
    const QByteArray hash = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("zvtitle-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.left(24)));
}

bool ZvWindowLink::send(const QString &title, const QByteArray &command)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(title), QIODevice::WriteOnly);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    socket.write(command + '\n');
    const bool written = socket.waitForBytesWritten(ConnectTimeoutMs);
    socket.disconnectFromServer();
    return written;
}

bool ZvWindowLink::listen(const QString &title)
{
    delete m_server;
    m_server = nullptr;
    m_title = title;
    if (title.isEmpty())
        return false;
    const QString name = serverName(title);
    // A live listener keeps its title; a stale socket file is removed.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(ConnectTimeoutMs)) {
        probe.disconnectFromServer();
        return false;
    }
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ZvWindowLink::onNewConnection);
    return m_server->listen(name);
}

void ZvWindowLink::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void ZvWindowLink::onReadyRead(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(MaxCommandBytes + 2).trimmed();
        run(line);
    }
    if (socket->bytesAvailable() > MaxCommandBytes)
        socket->abort(); // not one of our commands
}

void ZvWindowLink::run(const QByteArray &command)
{
    if (command == "close") {
        emit closeRequested();
        if (m_window)
            m_window->close();
        else if (QCoreApplication::instance())
            QCoreApplication::quit();
    } else if (command == "raise") {
        emit raiseRequested();
        if (m_window) {
            m_window->raise();
            m_window->activateWindow();
        }
    }
}
