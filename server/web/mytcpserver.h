// The TCP client link: one connection per exam client on port 5555. Clients
// send "heartbeat|<guid>" and "BackServerurl|<guid>"; every read gets one
// answer. The HTTP job threads push texts to one client or to all and ask
// whether a client is online; a command for a client that is not online is
// kept for its next heartbeat (sendwhenback).
//
// Threads: the server and its sockets live on the thread that made them (the
// GUI thread); accepting, reading and answering run there. sendtoall,
// sendtoclient, isonline and RemoveSocket may run on any thread: they touch
// the map under the map mutex only, and a write from another thread is
// handed to the socket's own thread as a queued call. Each connection has a
// serial; the end of a connection removes the map entry only when it still
// holds that connection, so a late notice never removes a newer one.
#pragma once

#include <atomic>

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// The standby server's address, handed to clients with code 104; written by
// the HTTP server's standby interface, read and written under the web lock
// (ZvCommon::datamutex).
extern QString backserverurl;

class myClientSocket : public QObject
{
    Q_OBJECT

public:
    explicit myClientSocket(QObject *parent = nullptr);

    void setsocket(qintptr socketDescriptor);
    // Writes the text's UTF-8 bytes up to the first NUL; any thread.
    void writeText(const QString &message);
    QString peerAddressText() const;

    QTcpSocket *socket = nullptr; // child
    // 32-bit tick of the accept and of every read; written on the socket's
    // thread, read by isonline on job threads.
    std::atomic<quint32> lastreadtime{0};
    int serial = 0;

signals:
    void ClientDisConnect(int serial, QString address, int unused);

public slots:
    void ReadData();
    void DisConnect();

private:
    void writeBytes(const QByteArray &bytes);
};

class myTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 5555;
    static constexpr quint32 kOnlineMs = 70000;

    explicit myTcpServer(QObject *parent = nullptr);
    ~myTcpServer() override;

    // 500 pending connections, every IPv4 address; the result is only for tests.
    // The server that listens last is the running server's link.
    bool startlisten(quint16 port = kPort);

    // The running server's link (the one that listens); null before it
    // listens and after it is deleted. Any thread; the teardown deletes it
    // only after the HTTP engine has stopped.
    static myTcpServer *serverinstance();

    void sendtoall(const QString &message);
    void sendtoclient(const QString &address, const QString &message);
    bool isonline(const QString &address);
    // Removes the address's connection; a non-zero serial removes it only
    // while the map still holds that connection.
    void RemoveSocket(int serial, const QString &address);
    int connectionCount();
    // A command for a client that could not be told at once: it follows the
    // answer to the next heartbeat that names guid (compared without case),
    // from whichever connection, and is then dropped. Commands kept for one
    // guid go in the order they came.
    void sendwhenback(const QString &guid, const QString &message);
    // Forgets what is kept for guid (a new exam of the candidate begins).
    void dropwhenback(const QString &guid);
    // The commands kept for the guids a read names (taken out of the list).
    QByteArray takependingfor(const QByteArray &received);

    // The answer to one read of a client.
    static QByteArray answerFor(const QByteArray &received);
    // The peer address as the HTTP server writes it (dotted IPv4).
    static QString addressText(const QTcpSocket *socket);

public slots:
    void DisConnect(int serial, const QString &address, int unused);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QMap<QString, myClientSocket *> clients;
    QMap<QString, QStringList> pending; // upper-case guid -> commands, under mapmutex
    QMutex mapmutex;
    int nextSerial = 0;
};
