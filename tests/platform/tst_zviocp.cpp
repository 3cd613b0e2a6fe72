#include "zviocp.h"
#include "zviocp_p.h"
#include "zvtest.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unistd.h>

namespace {

struct Completion {
    bool ok = false;
    int error = 0;
    quint32 bytes = 0;
    quintptr key = 0;
    ZvIocp::Overlapped *overlapped = nullptr;
};

Completion take(ZvIocp::Handle port, quint32 timeoutMs = 5000)
{
    Completion c;
    c.ok = ZvIocp::getCompletion(port, &c.bytes, &c.key, &c.overlapped, timeoutMs);
    c.error = c.ok ? 0 : ZvIocp::lastError();
    return c;
}

// A listening socket on 127.0.0.1 and a free port, bound to the port with key 1.
struct Loopback {
    ZvIocp::Handle port = ZvIocp::createPort();
    ZvIocp::Socket listener = ZvIocp::createSocket();
    quint16 tcpPort = 0;

    Loopback()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        tcpPort = ntohs(address.sin_port);
        ZvIocp::associate(listener, port, 1);
    }
    ~Loopback()
    {
        ZvIocp::closeSocket(listener);
        ZvIocp::closePort(port);
    }

    // A blocking client connected to the listener.
    int connectClient() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(tcpPort);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        return fd;
    }

    // Accepts one client through acceptEx; the accepted socket is bound with key 2.
    ZvIocp::Socket acceptOne(int *client, sockaddr_in *remote = nullptr)
    {
        const ZvIocp::Socket accepted = ZvIocp::createSocket();
        char area[64];
        ZvIocp::Overlapped overlapped;
        const bool now = ZvIocp::acceptEx(listener, accepted, area, 32, 32, &overlapped);
        if (!now && ZvIocp::lastError() != ZvIocp::IoPending)
            return ZvIocp::InvalidSocket;
        *client = connectClient();
        const Completion c = take(port);
        if (!c.ok || c.key != 1 || c.overlapped != &overlapped)
            return ZvIocp::InvalidSocket;
        if (remote)
            ZvIocp::getAcceptExSockaddrs(area, 32, 32, nullptr, remote);
        ZvIocp::associate(accepted, port, 2);
        return accepted;
    }
};

// Threads taking a port's packets and handing each to handle() until a
// key-0 packet; stopped and joined however the test ends.
struct Takers {
    ZvIocp::Handle port;
    std::vector<std::thread> threads;

    template <typename Handle>
    Takers(ZvIocp::Handle port, int count, Handle handle)
        : port(port)
    {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([port, handle] {
                for (;;) {
                    Completion c;
                    c.ok = ZvIocp::getCompletion(port, &c.bytes, &c.key, &c.overlapped,
                                                 ZvIocp::Infinite);
                    c.error = c.ok ? 0 : ZvIocp::lastError();
                    if ((c.ok && c.key == 0) || (!c.ok && !c.overlapped))
                        return;
                    handle(c);
                }
            });
        }
    }
    ~Takers()
    {
        for (size_t i = 0; i < threads.size(); ++i)
            ZvIocp::postCompletion(port, 0, 0, nullptr);
        for (std::thread &thread : threads)
            thread.join();
    }
};

// Connections accepted on a loopback listener, their sockets bound with key
// index + 10.
struct Connections {
    Loopback loop;
    std::vector<int> clients;
    std::vector<ZvIocp::Socket> sockets;

    bool open(int count)
    {
        for (int i = 0; i < count; ++i) {
            int client = -1;
            const ZvIocp::Socket accepted = loop.acceptOne(&client);
            if (accepted == ZvIocp::InvalidSocket)
                return false;
            clients.push_back(client);
            sockets.push_back(accepted);
            if (!ZvIocp::associate(accepted, loop.port, quintptr(i + 10)))
                return false;
        }
        return true;
    }
    ~Connections()
    {
        for (const int client : clients)
            ::close(client);
        for (const ZvIocp::Socket socket : sockets)
            ZvIocp::closeSocket(socket);
    }
};

// Posts a receive that has nothing to read yet.
bool recvPending(ZvIocp::Socket socket, char *area, quint32 size, ZvIocp::Overlapped *overlapped)
{
    ZvIocp::Buf buf;
    buf.buf = area;
    buf.len = size;
    return ZvIocp::recv(socket, buf, overlapped) == -1 && ZvIocp::lastError() == ZvIocp::IoPending;
}

// Connections, each with a receive pending: records[i] is socket i's.
struct Receiving {
    // Before the connections: the receives still pending end when those close.
    std::vector<std::array<char, 16>> areas;
    std::vector<ZvIocp::Overlapped> records;
    Connections connections;

    ZvIocp::Handle port() const { return connections.loop.port; }
    bool open(int count)
    {
        areas.resize(size_t(count));
        records.resize(size_t(count));
        if (!connections.open(count))
            return false;
        // Past the connections' arrival, whose packets go to any thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < count; ++i) {
            if (!recvPending(connections.sockets[size_t(i)], areas[size_t(i)].data(),
                             quint32(areas[size_t(i)].size()), &records[size_t(i)]))
                return false;
        }
        return true;
    }
    bool write(int i) { return ::write(connections.clients[size_t(i)], "b", 1) == 1; }
    // Takes count one-byte receives: the sockets they came from (fewer when
    // one fails or does not come within the time).
    QSet<int> takeReceives(int count, quint32 timeoutMs = 2000)
    {
        QSet<int> served;
        for (int i = 0; i < count; ++i) {
            const Completion c = take(port(), timeoutMs);
            if (!c.ok || c.bytes != 1)
                break;
            served.insert(int(c.overlapped - records.data()));
        }
        return served;
    }
};

// Threads that each take one packet of port and stay busy with it until the
// test ends; taken is the index in records of the last one's operation
// (-2: no packet).
struct BusyTakers {
    ZvIocp::Handle port;
    const ZvIocp::Overlapped *records;
    std::atomic<bool> release{false};
    std::atomic<int> busy{0};
    std::atomic<int> taken{-1};
    std::vector<std::thread> threads;

    BusyTakers(ZvIocp::Handle port, const ZvIocp::Overlapped *records)
        : port(port), records(records)
    {
    }
    void start()
    {
        threads.emplace_back([this] {
            const Completion c = take(this->port);
            taken = c.ok ? int(c.overlapped - this->records) : -2;
            ++busy;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~BusyTakers()
    {
        release = true;
        for (std::thread &thread : threads)
            thread.join();
    }
};

// True while the thread sleeps in a blocking call (state S in /proc): the
// one such call of a waiter thread is its wait on the port.
bool sleepsInACall(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')'); // the name may hold spaces
    return end > 0 && text.mid(end + 2, 1) == "S";
}

} // namespace

class TestZvIocp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(ZvIocp::startup()); }

    void testPacketsComeOutInOrder()
    {
        const ZvIocp::Handle port = ZvIocp::createPort();
        ZvIocp::Overlapped a, b;
        QVERIFY(ZvIocp::postCompletion(port, 10, 5, &a));
        QVERIFY(ZvIocp::postCompletion(port, 20, 6, &b));
        QVERIFY(ZvIocp::postCompletion(port, 0, 0, nullptr));
        Completion c = take(port);
        QVERIFY(c.ok);
        QCOMPARE(c.bytes, 10u);
        QCOMPARE(c.key, quintptr(5));
        QCOMPARE(c.overlapped, &a);
        c = take(port);
        QCOMPARE(c.overlapped, &b);
        c = take(port);
        QVERIFY(c.ok);
        QCOMPARE(c.key, quintptr(0));
        QVERIFY(!c.overlapped);
        ZvIocp::closePort(port);
    }

    void testWaitTimesOut()
    {
        const ZvIocp::Handle port = ZvIocp::createPort();
        const Completion c = take(port, 20);
        QVERIFY(!c.ok);
        QCOMPARE(c.error, int(ZvIocp::WaitTimeout));
        QVERIFY(!c.overlapped);
        ZvIocp::closePort(port);
    }

    void testClosingPortWakesWaitersAndRefusesLaterCalls()
    {
        const ZvIocp::Handle port = ZvIocp::createPort();
        Completion seen;
        std::atomic<pid_t> tid{0};
        std::thread waiter([&] {
            tid = pid_t(::syscall(SYS_gettid));
            seen = take(port, ZvIocp::Infinite);
        });
        QTRY_VERIFY(tid != 0 && sleepsInACall(tid)); // waiting on the port
        QVERIFY(ZvIocp::closePort(port));
        waiter.join();
        QVERIFY(!seen.ok);
        QCOMPARE(seen.error, int(ZvIocp::ErrorAbandonedWait));
        const Completion after = take(port, 0);
        QCOMPARE(after.error, int(ZvIocp::ErrorInvalidHandle));
        QVERIFY(!ZvIocp::postCompletion(port, 0, 1, nullptr));
        QVERIFY(!ZvIocp::closePort(port));
    }

    void testAcceptGivesSocketAndAddresses()
    {
        Loopback loop;
        int client = -1;
        sockaddr_in remote{};
        const ZvIocp::Socket accepted = loop.acceptOne(&client, &remote);
        QVERIFY(accepted != ZvIocp::InvalidSocket);
        sockaddr_in clientLocal{};
        socklen_t length = sizeof clientLocal;
        ::getsockname(client, reinterpret_cast<sockaddr *>(&clientLocal), &length);
        QCOMPARE(ntohl(remote.sin_addr.s_addr), quint32(INADDR_LOOPBACK));
        QCOMPARE(remote.sin_port, clientLocal.sin_port);
        // The accepted socket is the connection: bytes written on it reach the client.
        QCOMPARE(::write(accepted, "ok", 2), ssize_t(2));
        char got[2];
        QCOMPARE(::read(client, got, 2), ssize_t(2));
        ::close(client);
        ZvIocp::closeSocket(accepted);
    }

    void testAcceptNewGivesTheConnectionsOwnNumber()
    {
        Loopback loop;
        ZvIocp::Socket accepted = ZvIocp::InvalidSocket;
        char area[64];
        std::memset(area, 0x55, sizeof area);
        ZvIocp::Overlapped overlapped;
        const bool now = ZvIocp::acceptNew(loop.listener, &accepted, area, 32, 32, &overlapped);
        QVERIFY(now || ZvIocp::lastError() == ZvIocp::IoPending);
        QCOMPARE(accepted, ZvIocp::InvalidSocket); // nobody has connected yet
        const int client = loop.connectClient();
        const Completion c = take(loop.port);
        QVERIFY(c.ok);
        QCOMPARE(c.overlapped, &overlapped);
        QVERIFY(accepted >= 0);
        sockaddr_in local{};
        sockaddr_in remote{};
        ZvIocp::getAcceptExSockaddrs(area, 32, 32, &local, &remote);
        QCOMPARE(local.sin_port, in_port_t(0)); // not written
        sockaddr_in clientLocal{};
        socklen_t length = sizeof clientLocal;
        ::getsockname(client, reinterpret_cast<sockaddr *>(&clientLocal), &length);
        QCOMPARE(remote.sin_port, clientLocal.sin_port);
        // A usable, non-blocking connection the port can watch.
        QVERIFY(::fcntl(accepted, F_GETFL) & O_NONBLOCK);
        QVERIFY(ZvIocp::associate(accepted, loop.port, 2));
        char got[8];
        ZvIocp::Overlapped received;
        QVERIFY(recvPending(accepted, got, sizeof got, &received));
        QCOMPARE(::write(client, "hi", 2), ssize_t(2));
        const Completion r = take(loop.port);
        QVERIFY(r.ok);
        QCOMPARE(r.key, quintptr(2));
        QCOMPARE(QByteArray(got, int(r.bytes)), QByteArray("hi"));
        ::close(client);
        ZvIocp::closeSocket(accepted);
    }

    void testReceiveCompletesWhenBytesArrive()
    {
        Loopback loop;
        int client = -1;
        const ZvIocp::Socket accepted = loop.acceptOne(&client);
        char area[64];
        ZvIocp::Overlapped overlapped;
        QVERIFY(recvPending(accepted, area, sizeof area, &overlapped));
        QCOMPARE(::write(client, "hello", 5), ssize_t(5));
        const Completion c = take(loop.port);
        QVERIFY(c.ok);
        QCOMPARE(c.key, quintptr(2));
        QCOMPARE(c.overlapped, &overlapped);
        QCOMPARE(QByteArray(area, int(c.bytes)), QByteArray("hello"));
        ::close(client);
        ZvIocp::closeSocket(accepted);
    }

    void testLargeSendCompletesWithAllBytes()
    {
        Loopback loop;
        int client = -1;
        const ZvIocp::Socket accepted = loop.acceptOne(&client);
        QByteArray payload(4 * 1024 * 1024, 'x');
        ZvIocp::Buf buf;
        buf.buf = payload.data();
        buf.len = quint32(payload.size());
        ZvIocp::Overlapped overlapped;
        const int sent = ZvIocp::send(accepted, buf, &overlapped);
        QVERIFY(sent == 0 || ZvIocp::lastError() == ZvIocp::IoPending);
        qint64 received = 0;
        std::thread reader([&] {
            char chunk[65536];
            while (received < payload.size()) {
                const ssize_t n = ::read(client, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                received += n;
            }
        });
        const Completion c = take(loop.port);
        reader.join();
        QVERIFY(c.ok);
        QCOMPARE(c.bytes, quint32(payload.size()));
        QCOMPARE(received, qint64(payload.size()));
        ::close(client);
        ZvIocp::closeSocket(accepted);
    }

    // Two buffers go out one after the other: at once when the socket takes
    // them, else (a body larger than the socket's room) through the port.
    void testSendOfTwoBuffersKeepsTheirOrder_data()
    {
        QTest::addColumn<int>("bodySize");
        QTest::newRow("small") << 3000;
        QTest::newRow("pending") << 8 * 1024 * 1024;
    }

    void testSendOfTwoBuffersKeepsTheirOrder()
    {
        QFETCH(int, bodySize);
        Loopback loop;
        int client = -1;
        const ZvIocp::Socket accepted = loop.acceptOne(&client);
        QByteArray head("HEAD:");
        QByteArray body(bodySize, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char('a' + i % 26);
        const ZvIocp::Buf bufs[2] = {{quint32(head.size()), head.data()},
                                     {quint32(body.size()), body.data()}};
        QByteArray received;
        std::thread reader([&] {
            char chunk[65536];
            while (received.size() < head.size() + body.size()) {
                const ssize_t n = ::read(client, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                received.append(chunk, int(n));
            }
        });
        ZvIocp::Overlapped overlapped;
        quint32 sent = 0;
        const int result = ZvIocp::sendSkippingPort(accepted, bufs, 2, &overlapped, &sent);
        if (result == 0) {
            QCOMPARE(sent, quint32(head.size() + body.size()));
        } else {
            QCOMPARE(ZvIocp::lastError(), int(ZvIocp::IoPending));
            const Completion c = take(loop.port);
            QVERIFY(c.ok);
            QCOMPARE(c.overlapped, &overlapped);
            QCOMPARE(c.bytes, quint32(head.size() + body.size()));
        }
        reader.join();
        QCOMPARE(received, head + body);
        QVERIFY(ZvIocp::sendSkippingPort(accepted, bufs, 3, &overlapped, &sent) == -1);
        QCOMPARE(ZvIocp::lastError(), int(ZvIocp::ErrorInvalidParameter));
        ::close(client);
        ZvIocp::closeSocket(accepted);
    }

    void testPeerCloseAndResetAndLocalClose_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("error");
        QTest::newRow("peer closes: zero bytes") << 0 << true << 0;
        QTest::newRow("peer resets: error 64") << 1 << false << int(ZvIocp::ErrorNetnameDeleted);
        QTest::newRow("closed here: aborted") << 2 << false << int(ZvIocp::ErrorOperationAborted);
    }

    void testPeerCloseAndResetAndLocalClose()
    {
        QFETCH(int, how);
        QFETCH(bool, ok);
        QFETCH(int, error);
        Loopback loop;
        int client = -1;
        const ZvIocp::Socket accepted = loop.acceptOne(&client);
        char area[64];
        ZvIocp::Overlapped overlapped;
        QVERIFY(recvPending(accepted, area, sizeof area, &overlapped));
        if (how == 1) {
            const linger hard{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        if (how == 2)
            ZvIocp::closeSocket(accepted);
        else
            ::close(client);
        const Completion c = take(loop.port);
        QCOMPARE(c.ok, ok);
        QCOMPARE(c.error, error);
        QCOMPARE(c.overlapped, &overlapped);
        QCOMPARE(c.bytes, 0u);
        if (how == 2)
            ::close(client);
        else
            ZvIocp::closeSocket(accepted);
    }

    // Bursts that outnumber the sleeping takers, quiet spells, then single
    // packets: every packet is taken (a wake-up lost on the way leaves a
    // packet queued while every taker sleeps).
    void testEveryPacketIsTakenAfterBurstsAndQuiet()
    {
        const ZvIocp::Handle port = ZvIocp::createPort();
        std::atomic<int> taken{0};
        // Takers that stop at a key-0 packet; stopped and joined however the test ends.
        struct Takers {
            ZvIocp::Handle port;
            std::vector<std::thread> threads;
            ~Takers()
            {
                for (size_t i = 0; i < threads.size(); ++i)
                    ZvIocp::postCompletion(port, 0, 0, nullptr);
                for (std::thread &thread : threads)
                    thread.join();
                ZvIocp::closePort(port);
            }
        } takers{port, {}};
        for (int i = 0; i < 3; ++i) {
            takers.threads.emplace_back([&] {
                quint32 bytes = 0;
                quintptr key = 0;
                ZvIocp::Overlapped *overlapped = nullptr;
                while (ZvIocp::getCompletion(port, &bytes, &key, &overlapped, ZvIocp::Infinite)
                       && key != 0)
                    ++taken;
            });
        }
        int posted = 0;
        const auto quiet = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); };
        for (int round = 0; round < 10; ++round) {
            quiet();
            for (int i = 0; i < 60; ++i, ++posted)
                QVERIFY(ZvIocp::postCompletion(port, 0, 1, nullptr));
            QTRY_COMPARE_WITH_TIMEOUT(taken.load(), posted, 5000);
        }
        for (int i = 0; i < 20; ++i, ++posted) {
            quiet();
            QVERIFY(ZvIocp::postCompletion(port, 0, 1, nullptr));
            QTRY_COMPARE_WITH_TIMEOUT(taken.load(), posted + 1, 5000);
        }
    }

    // A thread busy with a packet holds up no socket: readiness on every
    // other connection is still served by the thread that waits.
    void testEverySocketIsServedWhileATakerIsBusy()
    {
        constexpr int kCount = 12;
        Receiving r;
        QVERIFY(r.open(kCount));
        BusyTakers busy(r.port(), r.records.data());
        busy.start();
        QVERIFY(r.write(0));
        QTRY_COMPARE_WITH_TIMEOUT(busy.busy.load(), 1, 5000);
        QCOMPARE(busy.taken.load(), 0);
        for (int i = 1; i < kCount; ++i)
            QVERIFY(r.write(i));
        const QSet<int> served = r.takeReceives(kCount - 1);
        QCOMPARE(served.size(), kCount - 1);
        QVERIFY(!served.contains(0));
    }

    // As many takers busy with a packet as the port may keep polling or
    // handling at once: the one left still serves the other sockets.
    void testSocketsAreServedWhileEveryProcessorsTakerIsBusy()
    {
        const int busyCount = qMin(ZvIocp::usableProcessors(), 8);
        const int count = busyCount + 8;
        Receiving r;
        QVERIFY(r.open(count));
        BusyTakers busy(r.port(), r.records.data());
        for (int i = 0; i < busyCount; ++i) {
            busy.start();
            QVERIFY(r.write(i));
            QTRY_COMPARE_WITH_TIMEOUT(busy.busy.load(), i + 1, 5000);
            QCOMPARE(busy.taken.load(), i);
        }
        for (int i = busyCount; i < count; ++i)
            QVERIFY(r.write(i));
        QElapsedTimer timer;
        timer.start();
        const QSet<int> served = r.takeReceives(count - busyCount);
        QCOMPARE(served.size(), count - busyCount);
        QVERIFY(*std::min_element(served.begin(), served.end()) >= busyCount);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // A thread that polled many ready sockets at once and then stays busy
    // with its first packet keeps none of the others: another taker gets
    // every one of them while it is still busy.
    void testPacketsFoundByABusyTakerAreServedByOthers()
    {
        constexpr int kCount = 64;
        Receiving r;
        QVERIFY(r.open(kCount));
        for (int i = 0; i < kCount; ++i)
            QVERIFY(r.write(i));
        BusyTakers busy(r.port(), r.records.data());
        busy.start();
        QTRY_COMPARE_WITH_TIMEOUT(busy.busy.load(), 1, 5000);
        const int busyWith = busy.taken.load();
        QVERIFY(busyWith >= 0);
        QElapsedTimer timer;
        timer.start();
        const QSet<int> served = r.takeReceives(kCount - 1);
        QCOMPARE(served.size(), kCount - 1);
        QVERIFY(!served.contains(busyWith));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(take(r.port(), 50).error, int(ZvIocp::WaitTimeout));
    }

    // Many connections, several taking threads, bytes arriving while the
    // threads poll, handle or sleep: every byte is received, and replies
    // larger than a socket's room all complete.
    void testManySocketsWithSeveralTakersAllComplete()
    {
        constexpr int kCount = 40;
        constexpr int kRounds = 20;
        // Before the connections: receives still pending end at their close.
        std::vector<std::array<char, 64>> areas(kCount);
        std::vector<ZvIocp::Overlapped> records(kCount);
        const QByteArray payload(1 << 20, 'y');
        std::vector<ZvIocp::Overlapped> sends(kCount);
        Connections connections;
        QVERIFY(connections.open(kCount));
        std::atomic<int> received{0};
        std::atomic<int> failures{0};
        const auto receive = [&](int i) {
            ZvIocp::Buf buf;
            buf.buf = areas[i].data();
            buf.len = quint32(areas[i].size());
            records[i] = ZvIocp::Overlapped();
            if (ZvIocp::recv(connections.sockets[i], buf, &records[i]) != 0
                && ZvIocp::lastError() != ZvIocp::IoPending)
                ++failures;
        };
        for (int i = 0; i < kCount; ++i)
            receive(i);
        {
            const Takers takers(connections.loop.port, 3, [&](const Completion &c) {
                if (!c.ok || c.bytes == 0) {
                    ++failures;
                    return;
                }
                received += int(c.bytes);
                receive(int(c.key) - 10);
            });
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kCount; ++i)
                    QCOMPARE(::write(connections.clients[i], "x", 1), ssize_t(1));
                if (round % 5 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            QTRY_COMPARE_WITH_TIMEOUT(received.load(), kCount * kRounds, 10000);
        }
        QCOMPARE(failures.load(), 0);
        // Sends that wait for room on every socket, read by the clients.
        std::atomic<int> sent{0};
        const Takers takers(connections.loop.port, 3, [&](const Completion &c) {
            if (c.ok && c.bytes == quint32(payload.size()))
                ++sent;
            else
                ++failures;
        });
        for (int i = 0; i < kCount; ++i) {
            ZvIocp::Buf buf;
            buf.buf = const_cast<char *>(payload.constData());
            buf.len = quint32(payload.size());
            QVERIFY(ZvIocp::send(connections.sockets[i], buf, &sends[i]) == 0
                    || ZvIocp::lastError() == ZvIocp::IoPending);
        }
        std::vector<std::thread> readers;
        std::atomic<qint64> read{0};
        for (int i = 0; i < kCount; ++i) {
            readers.emplace_back([&, i] {
                char chunk[65536];
                qint64 got = 0;
                while (got < payload.size()) {
                    const ssize_t n = ::read(connections.clients[i], chunk, sizeof chunk);
                    if (n <= 0)
                        break;
                    got += n;
                }
                read += got;
            });
        }
        for (std::thread &reader : readers)
            reader.join();
        QCOMPARE(read.load(), qint64(kCount) * payload.size());
        QTRY_COMPARE_WITH_TIMEOUT(sent.load(), kCount, 10000);
        QCOMPARE(failures.load(), 0);
    }

    // On a port with few connections per set, a connection stays with the
    // thread that accepted it: its request is received there, not on whichever
    // thread polls its set next. Connections come one at a time.
    void testLightPortServesAConnectionOnItsAcceptingThread()
    {
        constexpr int kCount = 60;
        zvIocpForceSetsPerPort(4);
        Loopback loop;
        zvIocpForceSetsPerPort(0);
        std::vector<ZvIocp::Socket> sockets(kCount);
        std::vector<std::array<char, 64>> areas(kCount);
        std::vector<ZvIocp::Overlapped> accepts(kCount);
        std::vector<ZvIocp::Overlapped> receives(kCount);
        std::vector<std::atomic<pid_t>> acceptedOn(kCount);
        std::vector<std::atomic<pid_t>> receivedOn(kCount);
        std::vector<int> clients;
        for (int i = 0; i < kCount; ++i) {
            sockets[i] = ZvIocp::createSocket();
            QVERIFY(ZvIocp::acceptEx(loop.listener, sockets[i], areas[i].data(), 16, 16, &accepts[i])
                    || ZvIocp::lastError() == ZvIocp::IoPending);
        }
        std::atomic<int> served{0};
        std::atomic<int> failures{0};
        {
            const Takers takers(loop.port, 4, [&](const Completion &c) {
                const pid_t self = pid_t(::syscall(SYS_gettid));
                if (!c.ok) {
                    ++failures;
                } else if (c.key == 1) {
                    const int i = int(c.overlapped - accepts.data());
                    acceptedOn[i] = self;
                    ZvIocp::Buf buf;
                    buf.buf = areas[i].data() + 32;
                    buf.len = 16;
                    if (!ZvIocp::associate(sockets[i], loop.port, quintptr(i + 10))
                        || (ZvIocp::recv(sockets[i], buf, &receives[i]) != 0
                            && ZvIocp::lastError() != ZvIocp::IoPending))
                        ++failures;
                } else {
                    receivedOn[int(c.key) - 10] = self;
                    ++served;
                }
            });
            for (int i = 0; i < kCount; ++i) {
                clients.push_back(loop.connectClient());
                QCOMPARE(::write(clients.back(), "x", 1), ssize_t(1));
                QElapsedTimer timer;
                timer.start();
                while (served.load() <= i && failures.load() == 0 && timer.elapsed() < 5000)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                QCOMPARE(served.load(), i + 1);
            }
        }
        QCOMPARE(failures.load(), 0);
        int kept = 0;
        for (int i = 0; i < kCount; ++i)
            kept += acceptedOn[i].load() == receivedOn[i].load() ? 1 : 0;
        for (const int client : clients)
            ::close(client);
        for (const ZvIocp::Socket socket : sockets)
            ZvIocp::closeSocket(socket);
        // Dealt out in turn a quarter would be (as on a busy port).
        QVERIFY2(kept >= kCount * 2 / 5, qPrintable(QString::number(kept)));
    }

    // A burst of connections accepted by one thread is spread over the sets:
    // its own set takes them only until it holds a few more than the
    // emptiest one, and a port with many connections per set deals them out
    // in turn.
    void testBurstOfConnectionsIsSpreadOverTheSets()
    {
        constexpr int kSets = 4;
        constexpr int kCount = 80;
        zvIocpForceSetsPerPort(kSets);
        Connections connections;
        zvIocpForceSetsPerPort(0);
        QVERIFY(connections.open(kCount));
        std::array<int, kSets> perSet{};
        for (const ZvIocp::Socket socket : connections.sockets) {
            const int index = zvIocpSetOf(socket);
            QVERIFY(index >= 0 && index < kSets);
            ++perSet[size_t(index)];
        }
        // The accepting set stays within 17 of the emptiest while the port is
        // light; dealing out in turn adds at most one.
        const auto [least, most] = std::minmax_element(perSet.begin(), perSet.end());
        QVERIFY2(*least > 0 && *most - *least <= 18,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(perSet[0]).arg(perSet[1]).arg(perSet[2]).arg(perSet[3])));
    }

    // Sockets closed with a receive or a send pending while other threads
    // poll: each pending operation completes once, aborted.
    void testClosingSocketsWithPendingOperations()
    {
        constexpr int kCount = 16;
        char areas[kCount][16];
        ZvIocp::Overlapped receives[kCount];
        ZvIocp::Overlapped sends[kCount];
        const QByteArray payload(32 << 20, 'z'); // more than a socket's room
        Connections connections;
        QVERIFY(connections.open(kCount));
        std::atomic<int> aborted{0};
        std::atomic<int> others{0};
        int pending = 0;
        {
            const Takers takers(connections.loop.port, 3, [&](const Completion &c) {
                if (!c.ok && c.error == ZvIocp::ErrorOperationAborted)
                    ++aborted;
                else
                    ++others;
            });
            for (int i = 0; i < kCount; ++i) {
                QVERIFY(recvPending(connections.sockets[i], areas[i], sizeof areas[i], &receives[i]));
                ++pending;
                if (i % 2 == 0)
                    continue;
                ZvIocp::Buf buf;
                buf.buf = const_cast<char *>(payload.constData());
                buf.len = quint32(payload.size());
                QCOMPARE(ZvIocp::send(connections.sockets[i], buf, &sends[i]), -1);
                QCOMPARE(ZvIocp::lastError(), int(ZvIocp::IoPending));
                ++pending;
            }
            for (ZvIocp::Socket &socket : connections.sockets) {
                QVERIFY(ZvIocp::closeSocket(socket));
                socket = ZvIocp::InvalidSocket;
            }
            QTRY_COMPARE_WITH_TIMEOUT(aborted.load(), pending, 5000);
        }
        QCOMPARE(aborted.load(), pending);
        QCOMPARE(others.load(), 0);
    }

    // A receive that read everything there was: the next one still sees
    // bytes that come later, and the end of a peer whose close was already
    // reported before the read.
    void testReceiveAfterShortRead_data()
    {
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("more bytes later") << false;
        QTest::newRow("close reported before the read") << true;
    }

    void testReceiveAfterShortRead()
    {
        QFETCH(bool, closeFirst);
        Loopback loop;
        int client = -1;
        const ZvIocp::Socket accepted = loop.acceptOne(&client);
        QCOMPARE(::write(client, "hello", 5), ssize_t(5));
        if (closeFirst)
            ::shutdown(client, SHUT_WR);
        // Nothing is pending: the port's wait takes the readiness and times out.
        QCOMPARE(take(loop.port, 50).error, int(ZvIocp::WaitTimeout));
        char area[64];
        ZvIocp::Overlapped first;
        ZvIocp::Buf buf;
        buf.buf = area;
        buf.len = sizeof area;
        QCOMPARE(ZvIocp::recv(accepted, buf, &first), 0);
        Completion c = take(loop.port);
        QVERIFY(c.ok);
        QCOMPARE(QByteArray(area, int(c.bytes)), QByteArray("hello"));
        ZvIocp::Overlapped second;
        const int now = ZvIocp::recv(accepted, buf, &second);
        QVERIFY(now == 0 || ZvIocp::lastError() == ZvIocp::IoPending);
        if (!closeFirst)
            QCOMPARE(::write(client, "again", 5), ssize_t(5));
        c = take(loop.port);
        QVERIFY(c.ok);
        QCOMPARE(c.overlapped, &second);
        QCOMPARE(QByteArray(area, int(c.bytes)), closeFirst ? QByteArray() : QByteArray("again"));
        ::close(client);
        ZvIocp::closeSocket(accepted);
    }

    void testEventIsManualReset()
    {
        ZvIocp::Event event(false);
        QVERIFY(!event.wait(10));
        event.set();
        QVERIFY(event.wait(0));
        QVERIFY(event.wait(0)); // stays set
        event.reset();
        QVERIFY(!event.wait(10));
    }
};

ZV_TEST(TestZvIocp)
#include "tst_zviocp.moc"
