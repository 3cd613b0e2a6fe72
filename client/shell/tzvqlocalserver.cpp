#include "tzvqlocalserver.h"

#include "zvcrashguard.h"

#include <QLocalServer>
#include <QLocalSocket>

const char jqSingleInstanceName[] = "norveljqapp";

TZVQLocalServer::TZVQLocalServer(QObject *parent)
    : QObject(parent)
    , server(new QLocalServer(this))
{
    zvGuardedVoid("TZVQLocalServer", "TZVQLocalServer", [&] {
        connect(server, &QLocalServer::newConnection, this, &TZVQLocalServer::newLocalSocketConnection);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        const QString name = QString::fromLatin1(jqSingleInstanceName);
        if (server->listen(name))
            return;
        // A crashed client leaves its socket file behind; a live client keeps its name.
        if (server->serverError() == QAbstractSocket::AddressInUseError && !clientAnswers()) {
            QLocalServer::removeServer(name);
            server->listen(name);
        }
    });
}

bool TZVQLocalServer::clientAnswers()
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromLatin1(jqSingleInstanceName));
    const bool live = socket.waitForConnected(500);
    socket.abort();
    return live;
}

bool TZVQLocalServer::islistening() const
{
    return server->isListening();
}

void TZVQLocalServer::newLocalSocketConnection()
{
    zvGuardedVoid("TZVQLocalServer", "newLocalSocketConnection", [&] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            // The text is not used; the socket goes when the sender leaves.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
            emit showmainwindow();
        }
    });
}
