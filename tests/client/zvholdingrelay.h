// A TCP relay between JQ and the room server, as the network between them:
// every byte goes on, each request once JQ has sent it whole, but the
// reply to the next save (update.ashx) asked to be held waits until it is
// released; the next save's request asked to be delayed waits that long on
// its way to the room; and the whole traffic asked to be held (a pulled
// cable: nothing refused, nothing lost) waits both ways until it is
// released, a connection JQ opens meanwhile reaching the room only then. A
// connection the server does not take (the server stopped) is closed, as a
// refused one is. It notes each request line with its reply and when the
// request came, went on and was answered, for checks from outside. It runs
// on its own thread, so a test's blocking calls (xdotool) never stall JQ's
// traffic.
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
#include <QTimer>

#include <atomic>

namespace ZvClientTest {

class HoldingRelay : public QObject
{
public:
    // A request line with the body of its reply and when the reply came
    // (now() then), when the request came whole from JQ and when it went
    // on to the room.
    struct Exchange {
        QByteArray request;
        QByteArray reply;
        qint64 at = 0;
        qint64 asked = 0;
        qint64 forwarded = 0;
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

    // The next save's request waits ms on its way to the room (with what
    // JQ sends after it on its connection); the rest of the traffic flows.
    void delayNextSave(int ms) { delaySaveMs = qMax(1, ms); }

    // From now on nothing JQ sends reaches the room and nothing the room
    // sends reaches JQ, until release(): a pulled cable, no connection
    // refused or closed.
    void holdTraffic()
    {
        QMetaObject::invokeMethod(this, [this] { trafficHeld = true; }, Qt::BlockingQueuedConnection);
    }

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

    // The request lines JQ sent whole that wait on their way to the room.
    QList<QByteArray> waitingRequests()
    {
        QList<QByteArray> lines;
        QMetaObject::invokeMethod(
            this, [this, &lines] {
                for (const Link *link : links) {
                    for (int i = link->asked.size() - link->waiting; i < link->asked.size(); ++i)
                        lines << link->asked.at(i).line;
                }
            },
            Qt::BlockingQueuedConnection);
        return lines;
    }

    // Every hold ends: held replies go on to JQ, held requests to the room.
    void release()
    {
        QMetaObject::invokeMethod(
            this, [this] {
                trafficHeld = false;
                // A link may end (and go) as its held bytes leave.
                for (Link *link : QList<Link *>(links)) {
                    link->holding = false;
                    if (!link->held.isEmpty())
                        link->jq->write(link->held);
                    link->held.clear();
                    if (link->serverGone && link->toServer.isEmpty())
                        link->jq->disconnectFromHost();
                    else
                        flush(link);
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
    struct Asked {
        QByteArray line;
        bool holdReply = false;
        qint64 asked = 0;
        qint64 forwarded = 0;
    };
    struct Link {
        QTcpSocket *jq = nullptr;
        QTcpSocket *server = nullptr; // none until the link may reach the room
        QByteArray requests;  // from JQ, not yet a whole request
        QByteArray toServer;  // whole requests not yet gone on
        int waiting = 0;      // the last entries of asked, not yet gone on
        qint64 delayedUntil = 0;
        QTimer *delay = nullptr;
        QByteArray fromServer;
        QQueue<Asked> asked;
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
            links << link;
            connect(jq, &QTcpSocket::readyRead, this, [this, link] { fromJq(link); });
            connect(jq, &QTcpSocket::disconnected, this, [this, link] { drop(link); });
            if (!trafficHeld)
                reachServer(link);
        }
    }

    // A connection to the server for the link, in place of one that went.
    void reachServer(Link *link)
    {
        if (link->server) {
            link->server->disconnect(this);
            link->server->abort();
            link->server->deleteLater();
            // The requests that went on with it get no reply.
            while (link->asked.size() > link->waiting)
                link->asked.dequeue();
        }
        link->fromServer.clear();
        link->serverReached = false;
        link->serverGone = false;
        link->server = new QTcpSocket(this);
        connect(link->server, &QTcpSocket::readyRead, this, [this, link] { fromServer(link); });
        connect(link->server, &QTcpSocket::connected, this, [this, link] {
            link->serverReached = true;
            flush(link);
        });
        // No server to take it: JQ's connection ends unanswered.
        connect(link->server, &QAbstractSocket::errorOccurred, this, [link] {
            if (!link->serverReached)
                link->jq->disconnectFromHost();
        });
        connect(link->server, &QTcpSocket::disconnected, this, [this, link] {
            link->serverGone = true;
            if (!trafficHeld && !link->holding && link->toServer.isEmpty())
                link->jq->disconnectFromHost();
        });
        link->server->connectToHost(QHostAddress::LocalHost, target);
    }

    // The whole requests waiting go on, unless held or delayed.
    void flush(Link *link)
    {
        if (link->toServer.isEmpty() || trafficHeld)
            return;
        const qint64 left = link->delayedUntil - clock.elapsed();
        if (left > 0) {
            // A timer may come a little early.
            link->delay->start(int(left));
            return;
        }
        if (!link->server || link->serverGone) {
            reachServer(link);
            return;
        }
        if (link->server->state() != QAbstractSocket::ConnectedState)
            return;
        const qint64 at = clock.elapsed();
        for (int i = link->asked.size() - link->waiting; i < link->asked.size(); ++i)
            link->asked[i].forwarded = at;
        link->waiting = 0;
        link->server->write(link->toServer);
        link->toServer.clear();
    }

    void fromJq(Link *link)
    {
        QByteArray &buffer = link->requests;
        buffer += link->jq->readAll();
        for (int length = httpMessageLength(buffer); length >= 0; length = httpMessageLength(buffer)) {
            const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
            const bool save = line.contains("/student/update.ashx");
            const int delayMs = save ? delaySaveMs.exchange(0) : 0;
            if (delayMs > 0) {
                // What came before it goes first.
                flush(link);
                if (!link->delay) {
                    link->delay = new QTimer(this);
                    link->delay->setSingleShot(true);
                    link->delay->setTimerType(Qt::PreciseTimer);
                    connect(link->delay, &QTimer::timeout, this, [this, link] { flush(link); });
                }
                link->delayedUntil = clock.elapsed() + delayMs;
            }
            link->asked.enqueue(Asked{line, save && holdSave.exchange(false), clock.elapsed(), 0});
            ++link->waiting;
            link->toServer += buffer.left(length);
            buffer.remove(0, length);
        }
        flush(link);
    }

    void fromServer(Link *link)
    {
        link->fromServer += link->server->readAll();
        int headEnd = 0;
        for (int length = httpMessageLength(link->fromServer, &headEnd); length >= 0;
             length = httpMessageLength(link->fromServer, &headEnd)) {
            const QByteArray reply = link->fromServer.left(length);
            link->fromServer.remove(0, length);
            const Asked request = link->asked.size() > link->waiting ? link->asked.dequeue() : Asked();
            {
                QMutexLocker lock(&mutex);
                seen << Exchange{request.line, reply.mid(headEnd), clock.elapsed(), request.asked, request.forwarded};
            }
            link->holding = link->holding || request.holdReply;
            if (link->holding || trafficHeld)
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
        link->jq->deleteLater();
        if (link->server) {
            link->server->disconnect(this);
            link->server->abort();
            link->server->deleteLater();
        }
        delete link->delay;
        delete link;
    }

    void stopHere()
    {
        for (Link *link : links) {
            // Nothing they emit now reaches the links.
            link->jq->disconnect(this);
            link->jq->abort();
            if (link->server) {
                link->server->disconnect(this);
                link->server->abort();
                delete link->server;
            }
            delete link->delay;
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
    std::atomic<int> delaySaveMs{0};
    bool trafficHeld = false; // the relay's thread only
    QList<Link *> links;
    QElapsedTimer clock;
    QMutex mutex;
    QList<Exchange> seen;
};

} // namespace ZvClientTest
