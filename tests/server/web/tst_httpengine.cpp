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
#include "zvwebtestclient.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <stdexcept>

#include <netinet/in.h>

namespace {

QMutex g_seenLock;
QMap<QString, CHttpIoContext *> g_seen; // connections by the "n" of /who?n=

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
        QTest::newRow("lower-case header name")
            << QByteArray("POST /up HTTP/1.1\r\ncontent-length: 3\r\n\r\nabc")
            << QByteArray("HTTP/1.1 411 Length Required\r\n");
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

    void testClosedClientIsRecycledOneClosingLate()
    {
        CIOCP engine;
        QVERIFY(engine.Start());
        auto *first = new CHttpIoContext; // pooled once recycled
        auto *second = new CHttpIoContext;
        auto *third = new CHttpIoContext;
        QVERIFY(first->sock != ZvIocp::InvalidSocket);
        engine.AddClosedClient(first);
        QTest::qWait(100);
        QVERIFY(first->sock != ZvIocp::InvalidSocket); // left alone at its own wake-up
        engine.AddClosedClient(second);
        QTRY_COMPARE(first->sock, ZvIocp::InvalidSocket); // recycled at the next closing
        QTRY_COMPARE(engine.ClosedClientCount(), 1);
        engine.AddClosedClient(third);
        QTRY_COMPARE(second->sock, ZvIocp::InvalidSocket);
        engine.Stop(); // what is still queued is recycled at the stop
        QCOMPARE(third->sock, ZvIocp::InvalidSocket);
        QCOMPARE(engine.ClosedClientCount(), 0);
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
