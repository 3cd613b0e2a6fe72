#include "tzvqlocalserver.h"

#include "zvcrashguard.h"

#include <QLocalServer>
#include <QLocalSocket>

const char zvSingleInstanceName[] = "zazizevovid";
const char zvSingleInstanceAnswer[] = "+OK";

TZVQLocalServer::TZVQLocalServer(QObject *parent)
    : QObject(parent)
    , server(new QLocalServer(this))
{
    zvGuardedVoid("TZVQLocalServer", "TZVQLocalServer", [&] {
        connect(server, &QLocalServer::newConnection, this,
                &TZVQLocalServer::newLocalSocketConnection);
        const QString name = QString::fromLatin1(zvSingleInstanceName);
        if (server->listen(name))
            return;
        // A crashed instance leaves its socket file behind.
        if (server->serverError() == QAbstractSocket::AddressInUseError) {
            QLocalServer::removeServer(name);
            server->listen(name);
        }
    });
}

bool TZVQLocalServer::islistening() const
{
    return server->isListening();
}

void TZVQLocalServer::newLocalSocketConnection()
{
    zvGuardedVoid("TZVQLocalServer", "newLocalSocketConnection", [&] {
        QLocalSocket *socket = server->nextPendingConnection();
        if (!socket)
            return;
        // The answer tells the second start that this instance runs.
        socket->write(zvSingleInstanceAnswer);
        socket->flush();
        // The message is not interpreted; waiting lets the sender finish.
        socket->waitForReadyRead(1000);
        delete socket;
        emit showmainwindow();
    });
}
