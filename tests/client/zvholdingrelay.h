// A TCP relay between JQ and the room server, as a slow network between
// them: every byte goes on, but the reply to the next save (update.ashx)
// asked to be held waits until it is released. A connection the server
// does not take (the server stopped) is closed, as a refused one is. It
// notes each request line with its reply and when the reply came, for
// checks from outside. It runs on its own thread, so a test's blocking
// calls (xdotool) never stall JQ's traffic.
#pragma once

#include "zvclienttestenv.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

namespace ZvClientTest {

class HoldingRelay : public QObject
{
public:
    // A request line with the body of its reply and when the reply came
    // (now() then).
    struct Exchange {
        QByteArray request;
        QByteArray reply;
        qint64 at = 0;
    };

    HoldingRelay()
    {
        clock.start();
        moveToThread(&thread);
    }

    ~HoldingRelay()
    {
        if (thread.isRunning()) {
            QMetaObject::invokeMethod(this, [this] { stopHere(); }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        }
    }

    // Listens for JQ on a free port and relays to the server's port; the
    // relay's port, or 0.
    quint16 start(quint16 serverPort)
    {
        target = serverPort;
        thread.start();
        quint16 port = 0;
        QMetaObject::invokeMethod(
            this,
            [this, &port] {
                listener = new QTcpServer(this);
                connect(listener, &QTcpServer::newConnection, this, [this] { accept(); });
                if (listener->listen(QHostAddress::LocalHost, 0))
                    port = listener->serverPort();
            },
            Qt::BlockingQueuedConnection);
        return port;
    }

    // The reply to the next save sent is held back (with every later reply
    // on its connection) until release().
    void holdNextSave() { holdSave = true; }

    // Bytes of held replies waiting to go on.
    int heldBytes()
    {
        int bytes = 0;
        QMetaObject::invokeMethod(
            this, [this, &bytes] {
                for (const Link *link : links)
                    bytes += link->held.size();
            },
            Qt::BlockingQueuedConnection);
        return bytes;
    }

    void release()
    {
        QMetaObject::invokeMethod(
            this, [this] {
                // A link may end (and go) as its held bytes leave.
                for (Link *link : QList<Link *>(links)) {
                    link->holding = false;
                    if (!link->held.isEmpty())
                        link->jq->write(link->held);
                    link->held.clear();
                    if (link->serverGone)
                        link->jq->disconnectFromHost();
                }
            },
            Qt::BlockingQueuedConnection);
    }

    // Each request line ("GET /student/score.html?... HTTP/1.1") with the
    // body of its reply, in the order the replies came.
    QList<QPair<QByteArray, QByteArray>> exchanges()
    {
        QList<QPair<QByteArray, QByteArray>> pairs;
        for (const Exchange &exchange : timedExchanges())
            pairs << qMakePair(exchange.request, exchange.reply);
        return pairs;
    }

    // The same, each with when its reply came.
    QList<Exchange> timedExchanges()
    {
        QMutexLocker lock(&mutex);
        return seen;
    }

    // Milliseconds on the relay's clock (monotonic, from its construction).
    qint64 now() const { return clock.elapsed(); }

private:
    struct Link {
        QTcpSocket *jq = nullptr;
        QTcpSocket *server = nullptr;
        QByteArray unsent;    // from JQ before the server answered the connection
        QByteArray requests;  // from JQ, not yet a whole request
        QByteArray fromServer;
        QQueue<QPair<QByteArray, bool>> asked; // request line, reply held
        bool holding = false;
        bool serverReached = false;
        bool serverGone = false;
        QByteArray held;
    };

    void accept()
    {
        while (QTcpSocket *jq = listener->nextPendingConnection()) {
            auto *link = new Link;
            link->jq = jq;
            link->server = new QTcpSocket(this);
            links << link;
            connect(jq, &QTcpSocket::readyRead, this, [this, link] { fromJq(link); });
            connect(link->server, &QTcpSocket::readyRead, this, [this, link] { fromServer(link); });
            connect(link->server, &QTcpSocket::connected, this, [link] {
                link->serverReached = true;
                link->server->write(link->unsent);
                link->unsent.clear();
            });
            // No server to take it: JQ's connection ends unanswered.
            connect(link->server, &QAbstractSocket::errorOccurred, this, [link] {
                if (!link->serverReached)
                    link->jq->disconnectFromHost();
            });
            connect(jq, &QTcpSocket::disconnected, this, [this, link] { drop(link); });
            connect(link->server, &QTcpSocket::disconnected, this, [this, link] {
                link->serverGone = true;
                if (!link->holding)
                    link->jq->disconnectFromHost();
            });
            link->server->connectToHost(QHostAddress::LocalHost, target);
        }
    }

    void fromJq(Link *link)
    {
        const QByteArray bytes = link->jq->readAll();
        // Only the request lines are looked at; the bytes go on as they come.
        QByteArray &buffer = link->requests;
        buffer += bytes;
        for (int length = httpMessageLength(buffer); length >= 0; length = httpMessageLength(buffer)) {
            const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
            const bool save = line.contains("/student/update.ashx");
            link->asked.enqueue(qMakePair(line, save && holdSave.exchange(false)));
            buffer.remove(0, length);
        }
        if (link->server->state() == QAbstractSocket::ConnectedState)
            link->server->write(bytes);
        else
            link->unsent += bytes;
    }

    void fromServer(Link *link)
    {
        link->fromServer += link->server->readAll();
        int headEnd = 0;
        for (int length = httpMessageLength(link->fromServer, &headEnd); length >= 0;
             length = httpMessageLength(link->fromServer, &headEnd)) {
            const QByteArray reply = link->fromServer.left(length);
            link->fromServer.remove(0, length);
            const QPair<QByteArray, bool> request = link->asked.isEmpty() ? qMakePair(QByteArray(), false)
                                                                         : link->asked.dequeue();
            {
                QMutexLocker lock(&mutex);
                seen << Exchange{request.first, reply.mid(headEnd), clock.elapsed()};
            }
            link->holding = link->holding || request.second;
            if (link->holding)
                link->held += reply;
            else
                link->jq->write(reply);
        }
    }

    void drop(Link *link)
    {
        if (!links.removeOne(link))
            return;
        // Nothing the sockets emit as they go reaches the link.
        link->jq->disconnect(this);
        link->server->disconnect(this);
        link->server->abort();
        link->jq->deleteLater();
        link->server->deleteLater();
        delete link;
    }

    void stopHere()
    {
        for (Link *link : links) {
            // Nothing they emit now reaches the links.
            link->jq->disconnect(this);
            link->server->disconnect(this);
            link->jq->abort();
            link->server->abort();
            delete link->server;
            delete link;
        }
        links.clear();
        delete listener; // with the sockets it accepted
        listener = nullptr;
    }

    QThread thread;
    QTcpServer *listener = nullptr;
    quint16 target = 0;
    std::atomic<bool> holdSave{false};
    QList<Link *> links;
    QElapsedTimer clock;
    QMutex mutex;
    QList<Exchange> seen;
};

} // namespace ZvClientTest
