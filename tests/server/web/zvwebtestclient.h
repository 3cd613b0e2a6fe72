// A blocking HTTP client on 127.0.0.1 for the engine tests: sends raw bytes
// and reads replies framed by Content-Length, with a time limit on every read.
#pragma once

#include <QByteArray>

class ZvWebTestClient
{
public:
    explicit ZvWebTestClient(quint16 port);
    // Connects from the given local IPv4 address (host order, e.g. 127.0.0.2).
    ZvWebTestClient(quint16 port, quint32 source);
    ~ZvWebTestClient();

    bool isConnected() const { return fd >= 0; }
    bool send(const QByteArray &bytes);
    // One whole reply (header and body); empty when none came in time.
    QByteArray readReply(int timeoutMs = 5000);
    // True when the server ended the connection (end of stream or reset)
    // within the time and sent nothing more.
    bool closedByServer(int timeoutMs = 5000);
    void close();
    // Closes with a reset instead of a normal end.
    void reset();

    static QByteArray bodyOf(const QByteArray &reply);
    static QByteArray headerOf(const QByteArray &reply);

private:
    // Reads what is there; -1 on time-out, 0 at end of stream.
    int readSome(int timeoutMs);

    int fd = -1;
    QByteArray pending;
};
