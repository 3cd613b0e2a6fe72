// The engine over real loopback sockets: framing, replies, static files,
// connection recycling and stopping. A small job handler stands in for the
// dispatcher.
#include "chttpiocontext.h"
#include "chttprequest.h"
#include "chttpsvriocontext.h"
#include "ciobuffer.h"
#include "ciocp.h"
#include "tzvuploadcontent.h"
#include "zvcommon.h"
#include "zvpagecache.h"
#include "zvtest.h"
#include "zvtick.h"
#include "zvweblimits.h"
#include "zvwebtestclient.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_SANITIZED 1
#endif

namespace {

QMutex g_seenLock;
QMap<QString, CHttpIoContext *> g_seen; // connections by the "n" of /who?n=
QSet<QString> g_letGo;                  // the "t" of the /park requests that may resume (under g_seenLock)

void letGo(const QString &name)
{
    QMutexLocker locker(&g_seenLock);
    g_letGo.insert(name);
}

QByteArray pathOf(const QByteArray &url)
{
    const int question = url.indexOf('?');
    return question < 0 ? url : url.left(question);
}

void testHandler(CHttpIoContext *context, const QByteArray &request)
{
    if (context->method == "POST") {
        const QByteArray body = context->postData->mid(
            context->headerLength, int(context->totalLength - context->headerLength));
        context->HttpSendstr("POST:" + body, false);
        return;
    }
    CHttpRequest parsed;
    if (!parsed.HttpParseRequest(request)) {
        context->HttpSendError("400 Bad Request",
                               "Your browser sent a request that this server could not understand.",
                               true);
        return;
    }
    const QByteArray path = pathOf(parsed.url);
    const bool keep = parsed.keepAlive;
    const QString t = parsed.queryParams.value("t");
    if (path == "/echo") {
        context->HttpSendstr(request, keep);
    } else if (path == "/text") {
        context->HttpSendstr(t.toUtf8(), keep);
    } else if (path == "/state") {
        if (parsed.ifModifiedSince.contains("Sat, 7 May 2016 18:50:20"))
            context->HttpSendstate("304", keep);
        else
            context->HttpSendstr("fresh", keep);
    } else if (path == "/error") {
        context->HttpSendError(t.toUtf8(), "M", keep);
    } else if (path == "/json") {
        context->sendresultjson(t, keep);
    } else if (path.startsWith("/file/")) {
        QString file = appdir + "zvproxydata/" + QString::fromUtf8(path.mid(6));
        context->HttpSendStyle(file.section('.', -1), file, keep);
    } else if (path == "/abs") {
        QString file = t;
        context->HttpSendStyle("txt", file, keep);
    } else if (path == "/who") {
        {
            QMutexLocker locker(&g_seenLock);
            g_seen.insert(t, context);
        }
        context->HttpSendstr("ok", keep);
    } else if (path == "/throw") {
        throw std::runtime_error("handler failed");
    } else if (path == "/park") {
        // Left without a reply until the test lets it go (with fail=1 its
        // test throws); its resumption replies, or with mute=1 sends nothing.
        const bool mute = parsed.queryParams.value("mute") == "1";
        const bool fail = parsed.queryParams.value("fail") == "1";
        context->parkjob(
            [t, fail] {
                if (fail)
                    throw std::runtime_error("test failed");
                QMutexLocker locker(&g_seenLock);
                return g_letGo.contains(t);
            },
            [t, keep, mute](CHttpIoContext *resumed) {
                if (!mute)
                    resumed->HttpSendstr("resumed " + t.toUtf8(), keep);
            });
    }
    // "/none" and anything else: no reply from the handler.
}

CHttpIoContext *seen(const QString &name)
{
    QMutexLocker locker(&g_seenLock);
    return g_seen.value(name);
}

QByteArray get(const QByteArray &target, const QByteArray &extra = "Connection: keep-alive\r\n")
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

QByteArray postHeader(qint64 contentLength)
{
    return "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
           + QByteArray::number(contentLength) + "\r\n\r\n";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Resident size of this process in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

QByteArray statusOf(const QByteArray &reply)
{
    return reply.left(reply.indexOf("\r\n"));
}

// The limits of the settings while a test shortens them.
class LimitsScope
{
public:
    explicit LimitsScope(const ZvWebLimits::Limits &limits)
        : saved(ZvWebLimits::current())
    {
        ZvWebLimits::set(limits);
    }
    ~LimitsScope() { ZvWebLimits::set(saved); }

private:
    ZvWebLimits::Limits saved;
};

ZvWebLimits::Limits shortTimeouts()
{
    ZvWebLimits::Limits limits;
    limits.requestTimeoutMs = 1500;
    limits.idleTimeoutMs = 1500;
    return limits;
}

// Reads one reply on a raw socket within the time (header only matters).
QByteArray readRaw(int fd, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (!got.contains("\r\n\r\n")) {
        const int left = timeoutMs - int(timer.elapsed());
        pollfd watch{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&watch, 1, left) <= 0)
            break;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        got.append(chunk, int(n));
    }
    return got;
}

int highestDescriptor()
{
    int highest = -1;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent *entry = ::readdir(dir))
        highest = qMax(highest, std::atoi(entry->d_name));
    ::closedir(dir);
    return highest;
}

} // namespace

class TestHttpEngine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    CIOCP *engine = nullptr;
    CHttpSvrIoContext *listener = nullptr;
    quint16 port = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        appdir = dir.path() + "/";
        CHttpIoContext::setJobHandler(testHandler);
        engine = new CIOCP;
        listener = new CHttpSvrIoContext;
        QVERIFY(engine->Start());
        QVERIFY(listener->StartSvr(0, INADDR_LOOPBACK));
        port = listener->LocalPort();
        QVERIFY(port != 0);
    }

    void cleanupTestCase()
    {
        QElapsedTimer timer;
        timer.start();
        engine->Stop();
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(engine->RunningThreads(), 0);
        delete listener;
        delete engine;
        CHttpIoContext::setJobHandler(nullptr);
    }

    void testGetSplitInTwoSegmentsIsAnsweredOnceWhole()
    {
        ZvWebTestClient client(port);
        const QByteArray request = get("/echo");
        const int cut = request.indexOf("Connection");
        QVERIFY(client.send(request.left(cut)));
        QTest::qWait(100);
        QVERIFY(client.send(request.mid(cut)));
        const QByteArray reply = client.readReply();
        QCOMPARE(ZvWebTestClient::bodyOf(reply), request);
        QVERIFY(!client.closedByServer(100)); // and nothing more came
    }

    void testPostIsFramedWhenBodyIsComplete_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<int>>("cuts"); // write boundaries in the request
        const QByteArray small = "a=1&usercode=u&userpasswd=p";
        const int head = postHeader(small.size()).size();
        QTest::newRow("in one write") << small << QList<int>();
        QTest::newRow("header, then the body in three pieces")
            << small << QList<int>{head, head + 5, head + 12};
        QTest::newRow("header cut before its end") << small << QList<int>{10, head - 2};
        QTest::newRow("body larger than one receive")
            << QByteArray(300000, 'b') << QList<int>{head + 1000};
        QTest::newRow("Content-Length 0") << QByteArray() << QList<int>();
    }

    void testPostIsFramedWhenBodyIsComplete()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, cuts);
        const QByteArray request = postHeader(body.size()) + body;
        ZvWebTestClient client(port);
        int from = 0;
        for (int cut : cuts) {
            QVERIFY(client.send(request.mid(from, cut - from)));
            from = cut;
            QTest::qWait(50);
        }
        QVERIFY(client.send(request.mid(from)));
        const QByteArray reply = client.readReply();
        QVERIFY(ZvWebTestClient::headerOf(reply).contains("Connection: close\r\n"));
        QCOMPARE(ZvWebTestClient::bodyOf(reply), "POST:" + body);
    }

    void testPostTooLargeOrWithoutLengthIsRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("Content-Length above 64 MiB")
            << postHeader(CIoContext::kMaxPostBody + 1) << QByteArray("HTTP/1.1 413 Request Entity Too Large\r\n");
        QTest::newRow("Content-Length far too large")
            << postHeader(0).replace("0\r\n\r\n", "99999999999999999999999\r\n\r\n")
            << QByteArray("HTTP/1.1 413 Request Entity Too Large\r\n");
        QTest::newRow("no Content-Length")
            << QByteArray("POST /up HTTP/1.1\r\nHost: a\r\n\r\nabc")
            << QByteArray("HTTP/1.1 411 Length Required\r\n");
        QTest::newRow("header name only near Content-Length")
            << QByteArray("POST /up HTTP/1.1\r\nX-Content-Length: 3\r\n\r\nabc")
            << QByteArray("HTTP/1.1 411 Length Required\r\n");
        QTest::newRow("two different values")
            << QByteArray("POST /up HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde")
            << QByteArray("HTTP/1.1 400 Bad Request\r\n");
        QTest::newRow("the same value twice")
            << QByteArray("POST /up HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc")
            << QByteArray("HTTP/1.1 400 Bad Request\r\n");
        for (const char *value : {"1e20", "+3", "-1", "3 3", "0x10", "", "3,3", "3a"}) {
            QTest::newRow(qPrintable(QStringLiteral("malformed value \"%1\"").arg(value)))
                << "POST /up HTTP/1.1\r\nContent-Length: " + QByteArray(value) + "\r\n\r\nabc"
                << QByteArray("HTTP/1.1 400 Bad Request\r\n");
        }
        QTest::newRow("POST header over the header limit")
            << "POST /up HTTP/1.1\r\nContent-Length: 3\r\nX: "
                   + QByteArray(CIoContext::kMaxHeader, 'h') + "\r\n\r\nabc"
            << QByteArray("HTTP/1.1 400 Bad Request\r\n");
        QTest::newRow("POST header over the limit, its end still to come")
            << "POST /up HTTP/1.1\r\nX: " + QByteArray(CIoContext::kMaxHeader + 10, 'h')
            << QByteArray("HTTP/1.1 400 Bad Request\r\n");
    }

    void testPostTooLargeOrWithoutLengthIsRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        ZvWebTestClient client(port);
        QVERIFY(client.send(request));
        const QByteArray reply = client.readReply();
        QVERIFY2(reply.startsWith(statusLine), reply.constData());
        QVERIFY(reply.contains("Connection: close\r\n"));
        QVERIFY(client.closedByServer());
    }

    void testPostOfExactlyTheLimitIsWaitedFor()
    {
        ZvWebTestClient client(port);
        QVERIFY(client.send(postHeader(CIoContext::kMaxPostBody)));
        QVERIFY(client.readReply(300).isEmpty()); // no refusal: the body is awaited
    }

    void testOtherMethodsAreClosedWithoutReply_data()
    {
        QTest::addColumn<QByteArray>("request");
        for (const char *word : {"OPTIONS", "HEAD", "PUT", "DELETE", "get"})
            QTest::newRow(word) << QByteArray(word) + " /echo HTTP/1.1\r\nHost: a\r\n\r\n";
    }

    void testOtherMethodsAreClosedWithoutReply()
    {
        QFETCH(QByteArray, request);
        ZvWebTestClient client(port);
        QVERIFY(client.send(request));
        QVERIFY(client.closedByServer());
    }

    void testKeepAliveServesRequestsInTurn()
    {
        ZvWebTestClient client(port);
        for (int i = 0; i < 5; ++i) {
            const QByteArray request = get("/echo?i=" + QByteArray::number(i));
            QVERIFY(client.send(request));
            const QByteArray reply = client.readReply();
            QCOMPARE(ZvWebTestClient::bodyOf(reply), request);
            QVERIFY(reply.contains("Connection: Keep-Alive\r\n"));
        }
        // A POST after GETs on the same connection starts from a fresh framing.
        QVERIFY(client.send(postHeader(3) + "xyz"));
        QCOMPARE(ZvWebTestClient::bodyOf(client.readReply()), QByteArray("POST:xyz"));
    }

    void testRequestsInPiecesAndInARowAreServedInOrder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("cuts"); // write boundaries
        QTest::addColumn<QList<QByteArray>>("bodies");
        const QByteArray one = get("/text?t=one");
        QTest::newRow("method word split") << one << QList<int>{2} << QList<QByteArray>{"one"};
        QTest::newRow("method word byte by byte")
            << one << QList<int>{1, 2, 3} << QList<QByteArray>{"one"};
        const QByteArray post = postHeader(3) + "xyz";
        QTest::newRow("POST word split") << post << QList<int>{1, 3} << QList<QByteArray>{"POST:xyz"};
        QTest::newRow("lower-case Content-Length name")
            << QByteArray("POST /up HTTP/1.1\r\ncontent-length: 3\r\n\r\nabc") << QList<int>()
            << QList<QByteArray>{"POST:abc"};
        QTest::newRow("two GETs in one write")
            << get("/text?t=a") + get("/text?t=b") << QList<int>() << QList<QByteArray>{"a", "b"};
        QByteArray ten;
        QList<QByteArray> tenBodies;
        for (int i = 0; i < 10; ++i) {
            ten += get("/text?t=" + QByteArray::number(i));
            tenBodies << QByteArray::number(i);
        }
        QTest::newRow("ten GETs in one write") << ten << QList<int>() << tenBodies;
        QTest::newRow("ten GETs cut mid-request")
            << ten << QList<int>{ten.size() / 3, ten.size() / 2 + 7} << tenBodies;
        QTest::newRow("GET behind a POST body")
            << post.left(post.size() - 3).replace("Content-Length: 3", "Content-Length: 3\r\nConnection: keep-alive")
                   + "xyz" + get("/text?t=after")
            << QList<int>() << QList<QByteArray>{"POST:xyz"};
    }

    void testRequestsInPiecesAndInARowAreServedInOrder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, cuts);
        QFETCH(QList<QByteArray>, bodies);
        ZvWebTestClient client(port);
        int from = 0;
        for (int cut : cuts) {
            QVERIFY(client.send(bytes.mid(from, cut - from)));
            from = cut;
            QTest::qWait(50);
        }
        QVERIFY(client.send(bytes.mid(from)));
        for (const QByteArray &body : bodies) {
            const QByteArray reply = client.readReply();
            QVERIFY2(!reply.isEmpty(), body.constData());
            QCOMPARE(ZvWebTestClient::bodyOf(reply), body);
        }
        QVERIFY(client.readReply(200).isEmpty()); // nothing more
    }

    void testReplyAnnouncingCloseEndsTheConnection_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("GET asking to close") << get("/text?t=x", "Connection: close\r\n");
        QTest::newRow("GET without a keep-alive word") << get("/text?t=x", "");
        QTest::newRow("POST") << postHeader(1) + "p";
    }

    void testReplyAnnouncingCloseEndsTheConnection()
    {
        QFETCH(QByteArray, request);
        ZvWebTestClient client(port);
        QVERIFY(client.send(request));
        const QByteArray reply = client.readReply();
        QVERIFY(reply.contains("Connection: close\r\n"));
        QVERIFY(client.closedByServer());
    }

    void testIncompleteOrIdleConnectionIsClosedAfterItsTimeOut_data()
    {
        QTest::addColumn<QByteArray>("opening");  // sent at once
        QTest::addColumn<int>("trickleMs");       // then one byte this often; 0 none
        QTest::addColumn<bool>("answered");       // the opening gets a reply first
        QTest::newRow("silent") << QByteArray() << 0 << false;
        QTest::newRow("one byte at a time") << QByteArray("GET /echo HTTP/1.1\r\nX: ") << 250 << false;
        QTest::newRow("method word alone") << QByteArray("GE") << 0 << false;
        QTest::newRow("bare line feeds") << QByteArray("GET /echo HTTP/1.1\nHost: a\n\n") << 0 << false;
        QTest::newRow("HTTP/0.9") << QByteArray("GET /echo\r\n") << 0 << false;
        QTest::newRow("POST body never ends") << postHeader(10) + "abc" << 0 << false;
        QTest::newRow("idle after a reply") << get("/text?t=x") << 0 << true;
    }

    void testIncompleteOrIdleConnectionIsClosedAfterItsTimeOut()
    {
        QFETCH(QByteArray, opening);
        QFETCH(int, trickleMs);
        QFETCH(bool, answered);
        LimitsScope limits(shortTimeouts());
        ZvWebTestClient client(port);
        QVERIFY(client.isConnected());
        if (!opening.isEmpty())
            QVERIFY(client.send(opening));
        if (answered)
            QVERIFY(!client.readReply().isEmpty());
        bool closed = false;
        if (trickleMs > 0) {
            // Bytes keep coming for far longer than the time-out: it is not
            // restarted by each of them.
            for (int i = 0; i < 60 && !closed; ++i) {
                if (!client.send("a"))
                    closed = true;
                else
                    closed = client.closedByServer(trickleMs);
            }
        } else {
            closed = client.closedByServer(15000);
        }
        QVERIFY(closed);
    }

    void testPendingPostHeadersHoldLittleMemory()
    {
#ifdef ZV_SANITIZED
        QSKIP("resident size is not meaningful under a sanitizer");
#endif
        const qint64 pendingBefore = CIoContext::PendingBodyBytes();
        const qint64 before = residentBytes();
        std::vector<std::unique_ptr<ZvWebTestClient>> clients;
        for (int i = 0; i < 10; ++i) {
            clients.emplace_back(new ZvWebTestClient(port));
            QVERIFY(clients.back()->send(postHeader(CIoContext::kMaxPostBody)));
        }
        QTRY_VERIFY(CIoContext::PendingBodyBytes() >= pendingBefore + 10 * 2052);
        const qint64 grown = residentBytes() - before;
        QVERIFY2(grown < 16 * 1024 * 1024, QByteArray::number(grown).constData());
        clients.clear();
        QTRY_COMPARE(CIoContext::PendingBodyBytes(), pendingBefore);
    }

    void testPendingBodiesOverTheLimitGet503()
    {
        ZvWebLimits::Limits small;
        small.pendingBodyBytes = 1 << 20;
        LimitsScope limits(small);
        const qint64 pendingBefore = CIoContext::PendingBodyBytes();
        ZvWebTestClient client(port);
        // The body's array outgrows 512000 bytes: the next class passes the limit.
        QVERIFY(client.send(postHeader(4 << 20) + QByteArray(600000, 'b')));
        const QByteArray reply = client.readReply();
        QCOMPARE(statusOf(reply), QByteArray("HTTP/1.1 503 Service Unavailable"));
        QVERIFY(reply.contains("Connection: close\r\n"));
        QVERIFY(client.closedByServer());
        QTRY_COMPARE(CIoContext::PendingBodyBytes(), pendingBefore);
        // What it held is free again for the next request (its array and
        // what its job holds beside it, two bytes a body byte, within the limit).
        ZvWebTestClient next(port);
        QVERIFY(next.send(postHeader(200000) + QByteArray(200000, 'c')));
        QVERIFY(ZvWebTestClient::bodyOf(next.readReply()) == "POST:" + QByteArray(200000, 'c'));
        // Its job gives its count back once its reply is sent.
        QTRY_COMPARE(CIoContext::PendingBodyBytes(), pendingBefore);
    }

    // A whole body counts what its job will hold beside it (its parameters
    // as text, two bytes a body byte) before the job runs: a job that would
    // pass the limit is refused, and every byte counted is given back.
    void testJobOfAWholeBodyCountsInTheLimit_data()
    {
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<QByteArray>("status");
        // Limit 1 MiB; a body up to 512000 bytes sits in an array of 512000.
        QTest::newRow("array and job within") << 250000 << QByteArray("HTTP/1.1 200");
        QTest::newRow("array within, job beyond") << 300000 << QByteArray("HTTP/1.1 503 Service Unavailable");
    }

    void testJobOfAWholeBodyCountsInTheLimit()
    {
        QFETCH(int, bodySize);
        QFETCH(QByteArray, status);
        ZvWebLimits::Limits small;
        small.pendingBodyBytes = 1 << 20;
        LimitsScope limits(small);
        const qint64 pendingBefore = CIoContext::PendingBodyBytes();
        ZvWebTestClient client(port);
        QVERIFY(client.send(postHeader(bodySize) + QByteArray(bodySize, 'j')));
        const QByteArray reply = client.readReply();
        QCOMPARE(statusOf(reply), status);
        QTRY_COMPARE(CIoContext::PendingBodyBytes(), pendingBefore);
    }

    void testMemoryOfLargeRepliesIsGivenBack()
    {
#ifdef ZV_SANITIZED
        QSKIP("resident size is not meaningful under a sanitizer");
#endif
        const QByteArray big(4 << 20, 'z');
        QVERIFY(writeFile(appdir + "zvproxydata/big.bin", big));
        {
            ZvWebTestClient warm(port); // the file's bytes enter the page cache once
            QVERIFY(warm.send(get("/file/big.bin")));
            QCOMPARE(warm.readReply(20000).size() > big.size(), true);
        }
        QTest::qWait(1200); // the warm-up connection is recycled
        const qint64 idle = residentBytes();
        for (int round = 0; round < 5; ++round) {
            std::vector<std::unique_ptr<ZvWebTestClient>> clients;
            for (int i = 0; i < 20; ++i) {
                clients.emplace_back(new ZvWebTestClient(port));
                QVERIFY(clients.back()->send(get("/file/big.bin")));
            }
            for (auto &client : clients)
                QCOMPARE(ZvWebTestClient::bodyOf(client->readReply(20000)).size(), big.size());
        }
        // 100 replies of 4 MiB went out on new connections; their buffers
        // went back to the receive size.
        QTRY_VERIFY2_WITH_TIMEOUT(residentBytes() < idle + 32 * 1024 * 1024,
                                  QByteArray::number((residentBytes() - idle) >> 20).constData(), 10000);
    }

    void testAcceptsAgainWhenADescriptorIsFree()
    {
        // Connections of the earlier tests are closed and recycled first: a
        // descriptor they free later would let the server accept too early.
        QTest::qWait(600);
        QTRY_COMPARE_WITH_TIMEOUT(engine->ClosedClientCount(), 0, 10000);
        ZvWebTestClient first(port); // a kept-alive connection holds a server descriptor
        QVERIFY(first.send(get("/text?t=first")));
        QVERIFY(!first.readReply().isEmpty());
        int waiting[2];
        for (int &fd : waiting) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
        }
        // No free descriptor below the limit: the server cannot take anyone.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(highestDescriptor() + 1);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        std::vector<int> fillers;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        for (int fd : waiting) {
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            const QByteArray request = get("/text?t=late");
            QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
                     ssize_t(request.size()));
        }
        const QByteArray early = readRaw(waiting[0], 300);
        // Descriptors free up: the first connection ends, then the second.
        first.close();
        const QByteArray second = early.isEmpty() ? readRaw(waiting[0], 10000) : early;
        ::close(waiting[0]);
        const QByteArray third = readRaw(waiting[1], 10000);
        ::close(waiting[1]);
        for (int fd : fillers)
            ::close(fd);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QVERIFY2(early.isEmpty(), "served although no descriptor was free");
        QCOMPARE(statusOf(second), QByteArray("HTTP/1.1 200"));
        QCOMPARE(statusOf(third), QByteArray("HTTP/1.1 200"));
    }

    void testOversizedGetHeaderReachesTheParser()
    {
        ZvWebTestClient client(port);
        QVERIFY(client.send("GET /echo HTTP/1.1\r\nX: " + QByteArray(5000, 'a')));
        QVERIFY(client.readReply().startsWith("HTTP/1.1 400 Bad Request\r\n"));
    }

    void testUnansweredRequestGets404AndCloses_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("handler sends nothing") << QByteArray("/none");
        QTest::newRow("handler throws") << QByteArray("/throw");
    }

    void testUnansweredRequestGets404AndCloses()
    {
        QFETCH(QByteArray, target);
        ZvWebTestClient client(port);
        QVERIFY(client.send(get(target)));
        const QByteArray reply = client.readReply();
        QVERIFY(reply.startsWith("HTTP/1.1 404\r\n"));
        QVERIFY(reply.contains("Connection: close\r\n"));
        QVERIFY(client.closedByServer());
    }

    void testReplyBytes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray textHead = "HTTP/1.1 200\r\nAccept-Ranges: bytes\r\nContent-Length: ";
        QTest::newRow("text counts UTF-8 bytes")
            << get("/text?t=%E8%AF%B7%E6%B1%82%E5%87%BA%E9%94%99")
            << textHead + "12\r\nConnection: Keep-Alive\r\nContent-Type: text/html\r\n\r\n"
                   + QString::fromUtf8("请求出错").toUtf8();
        QTest::newRow("empty text, close")
            << get("/text", "Connection: close\r\n")
            << textHead + "0\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n";
        QTest::newRow("304 on the fixed date")
            << get("/state", "Connection: keep-alive\r\nIf-Modified-Since: Sat, 7 May 2016 18:50:20 GMT\r\n")
            << QByteArray("HTTP/1.1 304 Not Modified\r\nAccept-Ranges: bytes\r\nContent-Length: 0\r\n"
                          "Connection: Keep-Alive\r\nContent-Type: text/html\r\n\r\n");
        QTest::newRow("other date is served")
            << get("/state", "Connection: keep-alive\r\nIf-Modified-Since: Sun, 8 May 2016 18:50:20 GMT\r\n")
            << textHead + "5\r\nConnection: Keep-Alive\r\nContent-Type: text/html\r\n\r\nfresh";
        const QByteArray page400 =
            "<html><head>\r\n<title>400 Bad Request</title>\r\n</head><body>\r\n<h1>Bad Request</h1>"
            "\r\n<p>M\r\n</p>\r\n</body></html>";
        QTest::newRow("error page 400")
            << get("/error?t=400%20Bad%20Request")
            << "HTTP/1.1 400 Bad Request\r\nAccept-Ranges: bytes\r\nContent-Length: "
                   + QByteArray::number(page400.size())
                   + "\r\nConnection: Keep-Alive\r\nContent-Type: text/html\r\n\r\n" + page400;
        const QByteArray page404 = "<html><head>\r\n<title>404</title>\r\n</head><body>\r\n<h1></h1>"
                                   "\r\n<p>M\r\n</p>\r\n</body></html>";
        QTest::newRow("error page 404")
            << get("/error?t=404")
            << "HTTP/1.1 404\r\nAccept-Ranges: bytes\r\nContent-Length: "
                   + QByteArray::number(page404.size())
                   + "\r\nConnection: Keep-Alive\r\nContent-Type: text/html\r\n\r\n" + page404;
        QTest::newRow("result JSON +OK")
            << get("/json?t=%2BOKabc")
            << textHead + "36\r\nConnection: Keep-Alive\r\nContent-Type: text/html\r\n\r\n"
                          "{\"data\":{\"msg\":\"abc\"},\"result\":true}";
        QTest::newRow("result JSON ERR alone")
            << get("/json?t=ERR")
            << textHead + "34\r\nConnection: Keep-Alive\r\nContent-Type: text/html\r\n\r\n"
                          "{\"data\":{\"msg\":\"\"},\"result\":false}";
    }

    void testReplyBytes()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        ZvWebTestClient client(port);
        QVERIFY(client.send(request));
        QCOMPARE(client.readReply(), reply);
    }

    void testStaticFileIsServedInItsRealCaseAndCached()
    {
        const QString onDisk = appdir + "zvproxydata/Css/Main.CSS";
        QVERIFY(writeFile(onDisk, "body{}"));
        ZvWebTestClient client(port);
        QVERIFY(client.send(get("/file/css/main.css")));
        QCOMPARE(client.readReply(),
                 QByteArray("HTTP/1.1 200\r\nAccept-Ranges: bytes\r\nContent-Length: 6\r\n"
                            "Connection: Keep-Alive\r\nContent-Type: text/css\r\n"
                            "Last-Modified:Sat, 7 May 2016 18:50:20 GMT\r\n\r\nbody{}"));
        // Served from the cache afterwards, under the normalised relative key.
        QVERIFY(writeFile(onDisk, "changed"));
        QVERIFY(client.send(get("/file/css/main.css")));
        QCOMPARE(ZvWebTestClient::bodyOf(client.readReply()), QByteArray("body{}"));
        QByteArray cached;
        QVERIFY(ZvPageCache::lookup("zvproxydata/css/main.css", &cached));
    }

    void testMissingFileGets404AndIsNotCached()
    {
        ZvWebTestClient client(port);
        QVERIFY(client.send(get("/file/js/late.js")));
        QVERIFY(client.readReply().startsWith("HTTP/1.1 404\r\n"));
        QByteArray cached;
        QVERIFY(!ZvPageCache::lookup("zvproxydata/js/late.js", &cached));
        QVERIFY(writeFile(appdir + "zvproxydata/js/late.js", "var a;"));
        QVERIFY(client.send(get("/file/js/late.js")));
        const QByteArray reply = client.readReply();
        QVERIFY(reply.contains("Content-Type: application/x-javascript\r\n"));
        QCOMPARE(ZvWebTestClient::bodyOf(reply), QByteArray("var a;"));
    }

    void testDatabaseFilesAreReadEveryTime()
    {
        const QString onDisk = appdir + "zvproxydata/a.db";
        QVERIFY(writeFile(onDisk, "one"));
        ZvWebTestClient client(port);
        QVERIFY(client.send(get("/file/a.db")));
        QCOMPARE(ZvWebTestClient::bodyOf(client.readReply()), QByteArray("one"));
        QVERIFY(writeFile(onDisk, "two"));
        QVERIFY(client.send(get("/file/a.db")));
        const QByteArray reply = client.readReply();
        QVERIFY(reply.contains("Content-Type: application/octet-stream\r\n"));
        QCOMPARE(ZvWebTestClient::bodyOf(reply), QByteArray("two"));
    }

    void testFileOutsideTheProgramFolderIsRefused()
    {
        QTemporaryDir outside;
        const QString secret = outside.path() + "/secret.txt";
        QVERIFY(writeFile(secret, "secret"));
        ZvWebTestClient client(port);
        QVERIFY(client.send(get("/abs?t=" + secret.toUtf8())));
        QVERIFY(client.readReply().startsWith("HTTP/1.1 404\r\n"));
    }

    void testPageReaderUsesTheCacheOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::newRow("bare name") << "score" << "<p>score</p>";
        QTest::newRow("with .html") << "score.html" << "<p>score</p>";
        QTest::newRow("capital suffix is not .html") << "Score.HTML" << "";
        QTest::newRow("not cached, though on disk") << "ondisk" << "";
    }

    void testPageReaderUsesTheCacheOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, page);
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/Score.html"),
                            QByteArray("<p>score</p>\0tail", 17));
        QVERIFY(writeFile(appdir + "zvproxydata/ondisk.html", "<p>disk</p>"));
        CHttpIoContext context;
        QCOMPARE(context.readpagefile(name), page);
    }

    void testContentTypes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("css") << "css" << QByteArray("text/css");
        QTest::newRow("ico is a jpeg") << "ico" << QByteArray("image/jpeg");
        QTest::newRow("capitals unknown") << "PNG" << QByteArray("text/html");
        QTest::newRow("htm unknown") << "htm" << QByteArray("text/html");
        QTest::newRow("png") << "png" << QByteArray("image/png");
    }

    void testContentTypes()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, type);
        QCOMPARE(listener->mimeTypes.size(), 19);
        QCOMPARE(listener->mimeType(suffix), type);
    }

    void testClosedConnectionIsHandedOverAndRecycled_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("client closes") << false;
        QTest::newRow("client resets") << true;
    }

    void testClosedConnectionIsHandedOverAndRecycled()
    {
        QFETCH(bool, reset);
        const QString name = reset ? "reset" : "close";
        ZvWebTestClient client(port);
        QVERIFY(client.send(get("/who?t=" + name.toUtf8())));
        QVERIFY(!client.readReply().isEmpty());
        CHttpIoContext *context = seen(name);
        QVERIFY(context);
        reset ? client.reset() : client.close();
        QTRY_COMPARE(context->linkState, QByteArray("DEL"));
        // Recycled once another connection has closed.
        ZvWebTestClient other(port);
        QVERIFY(other.send(get("/echo")));
        QVERIFY(!other.readReply().isEmpty());
        other.close();
        QTRY_COMPARE(context->sock, ZvIocp::InvalidSocket);
    }

    // A request its job parks gets its reply from its resumption once that
    // is ready, on the same connection, which then serves its next request;
    // meanwhile it holds no job thread: with more parked than there are
    // threads, another request is answered at once. A resumption that
    // sends nothing ends the connection with 404, as a job does; one whose
    // test fails is resumed at once.
    void testParkedRequestsAreAnsweredByTheirResumptionHoldingNoThread()
    {
        ZvWebTestClient failing(port);
        QVERIFY(failing.send(get("/park?t=failing&fail=1")));
        QCOMPARE(ZvWebTestClient::bodyOf(failing.readReply()), QByteArray("resumed failing"));
        const int count = engine->JobThreadCount() + 2;
        std::vector<std::unique_ptr<ZvWebTestClient>> parked;
        for (int i = 0; i < count; ++i) {
            parked.push_back(std::make_unique<ZvWebTestClient>(port));
            QVERIFY(parked.back()->send(get("/park?t=p" + QByteArray::number(i))));
        }
        ZvWebTestClient mute(port);
        QVERIFY(mute.send(get("/park?t=mute&mute=1")));
        QTRY_COMPARE(engine->ParkedCount(), count + 1);

        ZvWebTestClient other(port);
        QVERIFY(other.send(get("/text?t=free")));
        QCOMPARE(ZvWebTestClient::bodyOf(other.readReply()), QByteArray("free"));
        for (const auto &client : parked)
            QVERIFY(client->readReply(100).isEmpty());

        for (int i = 0; i < count; ++i)
            letGo("p" + QString::number(i));
        letGo("mute");
        for (int i = 0; i < count; ++i) {
            const QByteArray reply = parked[size_t(i)]->readReply();
            QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.constData());
            QCOMPARE(ZvWebTestClient::bodyOf(reply), "resumed p" + QByteArray::number(i));
            QVERIFY(parked[size_t(i)]->send(get("/text?t=next")));
            QCOMPARE(ZvWebTestClient::bodyOf(parked[size_t(i)]->readReply()), QByteArray("next"));
        }
        QVERIFY(mute.readReply().startsWith("HTTP/1.1 404\r\n"));
        QVERIFY(mute.closedByServer());
        QCOMPARE(engine->ParkedCount(), 0);
    }
};

// A context whose job waits until the test lets it go.
class BlockingContext : public CIoContext
{
public:
    explicit BlockingContext(QSemaphore *gate)
        : CIoContext(ZvIocp::InvalidSocket), gate(gate) {}
    void OnJob(CIoBuffer *) override
    {
        started.release();
        gate->acquire();
    }
    QSemaphore *gate;
    QSemaphore started; // released when a job thread runs the job
};

class TestEngineStop : public QObject
{
    Q_OBJECT

private slots:
    void testThreadCounts_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("threads");
        QTest::newRow("one") << 1 << 4;
        QTest::newRow("two") << 2 << 6;
        QTest::newRow("three") << 3 << 8;
        QTest::newRow("four") << 4 << 10;
        QTest::newRow("sixteen") << 16 << 10;
    }

    void testThreadCounts()
    {
        QFETCH(int, processors);
        QFETCH(int, threads);
        QCOMPARE(CIOCP::ThreadCountFor(processors), threads);
    }

    // A server pinned to fewer processors than the machine has gets the
    // threads of the processors it may use.
    void testThreadCountFollowsTheAffinity()
    {
        cpu_set_t saved;
        QCOMPARE(::sched_getaffinity(0, sizeof saved, &saved), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        QCOMPARE(::sched_setaffinity(0, sizeof one, &one), 0);
        int jobThreads = 0;
        int ioThreads = 0;
        {
            CIOCP engine; // not started
            jobThreads = engine.JobThreadCount();
            ioThreads = engine.IoThreadCount();
        }
        QCOMPARE(::sched_setaffinity(0, sizeof saved, &saved), 0);
        QCOMPARE(jobThreads, CIOCP::ThreadCountFor(1));
        QCOMPARE(ioThreads, CIOCP::ThreadCountFor(1));
    }

    void testLimitsComeFromTheSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<qint64>("request");
        QTest::addColumn<qint64>("idle");
        QTest::addColumn<qint64>("bodies");
        QTest::newRow("no file") << QByteArray() << qint64(30000) << qint64(120000) << (qint64(256) << 20);
        QTest::newRow("all set") << QByteArray("[web]\nrequesttimeout=5\nidletimeout=60\npendingbodies=64\n")
                                 << qint64(5000) << qint64(60000) << (qint64(64) << 20);
        QTest::newRow("not numbers or not positive")
            << QByteArray("[web]\nrequesttimeout=soon\nidletimeout=0\npendingbodies=-3\n")
            << qint64(30000) << qint64(120000) << (qint64(256) << 20);
    }

    void testLimitsComeFromTheSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(qint64, request);
        QFETCH(qint64, idle);
        QFETCH(qint64, bodies);
        QTemporaryDir dir;
        if (!ini.isEmpty())
            QVERIFY(writeFile(dir.path() + "/config/security.ini", ini));
        const QByteArray savedEnv = qgetenv("ZV_APPDIR");
        const ZvWebLimits::Limits saved = ZvWebLimits::current();
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        ZvWebLimits::load();
        const ZvWebLimits::Limits loaded = ZvWebLimits::current();
        ZvWebLimits::set(saved);
        if (savedEnv.isEmpty())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
        QCOMPARE(loaded.requestTimeoutMs, request);
        QCOMPARE(loaded.idleTimeoutMs, idle);
        QCOMPARE(loaded.pendingBodyBytes, bodies);
    }

    void testStopOfEngineNeverStartedDoesNotWait()
    {
        CIOCP engine;
        QElapsedTimer timer;
        timer.start();
        engine.Stop();
        QVERIFY(timer.elapsed() < 500);
        QCOMPARE(engine.RunningThreads(), 0);
        QCOMPARE(engine.IoPort(), ZvIocp::Handle(0));
    }

    void testStopEndsEveryThread()
    {
        CIOCP engine;
        QVERIFY(engine.Start());
        QCOMPARE(engine.RunningThreads(), engine.JobThreadCount() + engine.IoThreadCount() + 1);
        QElapsedTimer timer;
        timer.start();
        engine.Stop();
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(engine.RunningThreads(), 0);
        QCOMPARE(engine.IoPort(), ZvIocp::Handle(0));
    }

    void testClosedClientsAreRecycledOneWakeUpLate()
    {
        CIOCP engine;
        QVERIFY(engine.Start());
        const auto batch = [&engine] {
            std::vector<CHttpIoContext *> contexts;
            for (int i = 0; i < CIOCP::kClosingsPerWake; ++i) {
                contexts.push_back(new CHttpIoContext); // pooled once recycled
                engine.AddClosedClient(contexts.back());
            }
            return contexts;
        };
        const auto allRecycled = [](const std::vector<CHttpIoContext *> &contexts) {
            return std::all_of(contexts.begin(), contexts.end(), [](CHttpIoContext *context) {
                return context->sock == ZvIocp::InvalidSocket;
            });
        };
        const auto first = batch(); // a full batch wakes the thread
        QVERIFY(first.front()->sock != ZvIocp::InvalidSocket);
        QTest::qWait(100);
        for (CHttpIoContext *context : first) // left alone at their own wake-up
            QVERIFY(context->sock != ZvIocp::InvalidSocket);
        const auto second = batch();
        QTRY_VERIFY(allRecycled(first)); // recycled at the next wake-up
        QTRY_COMPARE(engine.ClosedClientCount(), CIOCP::kClosingsPerWake);
        auto *third = new CHttpIoContext; // alone: no wake-up of its own
        engine.AddClosedClient(third);
        QTRY_VERIFY(allRecycled(second)); // at the half-second tick
        engine.Stop(); // what is still queued is recycled at the stop
        QCOMPARE(third->sock, ZvIocp::InvalidSocket);
        QCOMPARE(engine.ClosedClientCount(), 0);
    }

    // HandledUpTo(moment) is false while a request that came in before the
    // moment is queued or run by a job thread, also at every instant of its
    // hand-over from the queue to a thread; requests that came in later do
    // not count.
    void testHandledUpToSeesEveryRequestThatCameInBefore()
    {
        QSemaphore gate;
        CIoBuffer buffer;
        std::vector<std::unique_ptr<BlockingContext>> running;
        BlockingContext queued(&gate);
        CIOCP engine;
        // However the test leaves, the jobs end and the engine stops before they go.
        const auto ending = qScopeGuard([&] {
            gate.release(1000);
            engine.Stop();
        });
        QVERIFY(engine.Start());
        const quint64 beforeAll = ZvTick::count64();
        for (int i = 0; i < engine.JobThreadCount(); ++i) {
            running.push_back(std::make_unique<BlockingContext>(&gate));
            engine.AddJob(running.back().get(), &buffer);
        }
        for (const auto &context : running)
            QVERIFY(context->started.tryAcquire(1, 10000));
        engine.AddJob(&queued, &buffer); // every thread is busy
        const quint64 afterAll = queued.CameAt() + 1;
        QVERIFY(queued.CameAt() >= beforeAll);
        QVERIFY(engine.HandledUpTo(beforeAll));
        QVERIFY(!engine.HandledUpTo(afterAll));

        // The running ones end; a thread takes the queued one, which waits in turn.
        gate.release(int(running.size()));
        bool handled = false;
        QElapsedTimer watching;
        watching.start();
        while (!queued.started.tryAcquire() && watching.elapsed() < 10000)
            handled = handled || engine.HandledUpTo(afterAll);
        QVERIFY(watching.elapsed() < 10000);
        QVERIFY(!handled);
        QVERIFY(!engine.HandledUpTo(afterAll));
        gate.release();
        QTRY_VERIFY(engine.HandledUpTo(afterAll));
    }

    // A stop closes a parked connection: no reply comes for it.
    void testStopClosesAParkedConnection()
    {
        CHttpIoContext::setJobHandler(testHandler);
        CIOCP engine;
        CHttpSvrIoContext listener;
        const auto ending = qScopeGuard([&] {
            engine.Stop();
            CHttpIoContext::setJobHandler(nullptr);
        });
        QVERIFY(engine.Start());
        QVERIFY(listener.StartSvr(0, INADDR_LOOPBACK));
        ZvWebTestClient client(listener.LocalPort());
        QVERIFY(client.send(get("/park?t=never")));
        QTRY_COMPARE(engine.ParkedCount(), 1);
        engine.Stop();
        QVERIFY(client.closedByServer());
        QCOMPARE(engine.ParkedCount(), 0);
        QCOMPARE(engine.RunningThreads(), 0);
    }

    void testStopGivesUpOnAStuckJobAfter3000ms()
    {
        auto *engine = new CIOCP;
        QVERIFY(engine->Start());
        QSemaphore gate;
        BlockingContext context(&gate);
        CIoBuffer buffer;
        engine->AddJob(&context, &buffer);
        QVERIFY(context.started.tryAcquire(1, 10000)); // a job thread is stuck in it
        QElapsedTimer timer;
        timer.start();
        engine->Stop();
        const qint64 took = timer.elapsed();
        // It waits its 3000 ms for the stuck thread, then gives up (the upper
        // bound only says that it does not wait for the job itself).
        QVERIFY2(took >= 2900 && took < 20000, QByteArray::number(took).constData());
        QCOMPARE(engine->RunningThreads(), 1);
        gate.release(); // the job ends; its thread finds the port closed and ends too
        QTRY_COMPARE(engine->RunningThreads(), 0);
        QTest::qWait(50);
        delete engine;
    }
};

ZV_TEST(TestHttpEngine)
ZV_TEST(TestEngineStop)
#include "tst_httpengine.moc"
