#include "zvwebtestclient.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

ZvWebTestClient::ZvWebTestClient(quint16 port)
    : ZvWebTestClient(port, INADDR_ANY)
{
}

ZvWebTestClient::ZvWebTestClient(quint16 port, quint32 source)
{
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source != INADDR_ANY) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(source);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            close();
            return;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        close();
}

ZvWebTestClient::~ZvWebTestClient()
{
    close();
}

bool ZvWebTestClient::send(const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

int ZvWebTestClient::readSome(int timeoutMs)
{
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, timeoutMs) <= 0)
        return -1;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return 0;
    pending.append(chunk, int(n));
    return int(n);
}

QByteArray ZvWebTestClient::headerOf(const QByteArray &reply)
{
    const int end = reply.indexOf("\r\n\r\n");
    return end < 0 ? reply : reply.left(end + 4);
}

QByteArray ZvWebTestClient::bodyOf(const QByteArray &reply)
{
    return reply.mid(headerOf(reply).size());
}

QByteArray ZvWebTestClient::readReply(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const int end = pending.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray header = pending.left(end + 4);
            qint64 length = 0;
            const int at = header.indexOf("Content-Length: ");
            if (at >= 0)
                length = header.mid(at + 16, header.indexOf("\r\n", at) - at - 16).toLongLong();
            if (pending.size() >= header.size() + length) {
                const QByteArray reply = pending.left(int(header.size() + length));
                pending.remove(0, reply.size());
                return reply;
            }
        }
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || readSome(left) <= 0)
            return QByteArray();
    }
}

bool ZvWebTestClient::closedByServer(int timeoutMs)
{
    if (!pending.isEmpty())
        return false;
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, timeoutMs) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

void ZvWebTestClient::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void ZvWebTestClient::reset()
{
    if (fd < 0)
        return;
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close();
}
