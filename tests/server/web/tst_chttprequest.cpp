#include "chttpiocontext.h"
#include "chttprequest.h"
#include "zvwebtext_p.h"
#include "zvtest.h"

#include <QtTest/QtTest>

#include <cstring>

class TestHttpRequest : public QObject
{
    Q_OBJECT

private slots:
    // The header word search against glibc's memmem.
    void testFindWord_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("word");
        QTest::newRow("end of header") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n\r\n") << QByteArray("\r\n\r\n");
        QTest::newRow("first bytes repeated") << QByteArray("x\r\r\n\r\r\n\r\ny") << QByteArray("\r\n\r\n");
        QTest::newRow("at the start") << QByteArray("live and more") << QByteArray("live");
        QTest::newRow("at the very end") << QByteArray("keep-alive") << QByteArray("live");
        QTest::newRow("cut off at the end") << QByteArray("keep-aliv") << QByteArray("live");
        QTest::newRow("absent") << QByteArray("Connection: close") << QByteArray("If-Modified-Since");
        QTest::newRow("word longer than text") << QByteArray("GMT") << QByteArray("GMT+8 ");
        QTest::newRow("whole text") << QByteArray("GMT") << QByteArray("GMT");
        QTest::newRow("empty text") << QByteArray() << QByteArray("a");
        QTest::newRow("one byte") << QByteArray("abcabc") << QByteArray("c");
        QTest::newRow("NUL bytes") << QByteArray("a\0b\0live", 9) << QByteArray("live");
    }

    void testFindWord()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, word);
        const void *expected = ::memmem(text.constData(), size_t(text.size()), word.constData(),
                                        size_t(word.size()));
        QCOMPARE(static_cast<const void *>(zvFind(text.constData(), size_t(text.size()),
                                                  word.constData(), size_t(word.size()))),
                 expected);
    }

    void testDecodeUrl_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("decoded");
        QTest::newRow("dot segments dropped") << QByteArray("/a/../b/./c") << true << QByteArray("/a/b/c");
        QTest::newRow("no climbing above the root") << QByteArray("/../../etc/passwd") << true << QByteArray("/etc/passwd");
        QTest::newRow("escaped dots count") << QByteArray("/a/%2e%2e/b") << true << QByteArray("/a/b");
        QTest::newRow("%2F in the path is a slash") << QByteArray("/a/..%2Fb") << true << QByteArray("/a/b");
        QTest::newRow("%2F in the query") << QByteArray("/a?p=x%2Fy") << true << QByteArray("/a?p=x/y");
        QTest::newRow("%5C in the path refused") << QByteArray("/a%5cb") << false << QByteArray("/a%5cb");
        QTest::newRow("%5C in the query kept") << QByteArray("/a?b=%5c") << true << QByteArray("/a?b=\\");
        QTest::newRow("dot rules stop at the query") << QByteArray("/a?x=/../y") << true << QByteArray("/a?x=/../y");
        QTest::newRow("escaped ? is not the query") << QByteArray("/a%3f/../b") << true << QByteArray("/a?/b");
        QTest::newRow("double slash stays") << QByteArray("//x") << true << QByteArray("//x");
        QTest::newRow("three dots stay") << QByteArray("/.../x") << true << QByteArray("/.../x");
        QTest::newRow("incomplete escape") << QByteArray("/x%2") << false << QByteArray("/x%2");
        QTest::newRow("non-hex escape") << QByteArray("/x%zz") << false << QByteArray("/x%zz");
        QTest::newRow("escaped NUL cuts") << QByteArray("/a%00b") << true << QByteArray("/a");
        QTest::newRow("plus stays") << QByteArray("/a?b=c+d") << true << QByteArray("/a?b=c+d");
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
    }

    void testDecodeUrl()
    {
        QFETCH(QByteArray, url);
        QFETCH(bool, ok);
        QFETCH(QByteArray, decoded);
        QCOMPARE(CHttpRequest::HttpDecodeURL(url), ok);
        QCOMPARE(url, decoded);
    }

    void testRequestSizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ok");
        QTest::newRow("4096 bytes parsed") << 4096 << true;
        QTest::newRow("4097 bytes refused") << 4097 << false;
    }

    void testRequestSizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, ok);
        QByteArray text = "GET /a HTTP/1.1\r\nX: ";
        text += QByteArray(size - text.size() - 4, 'x') + "\r\n\r\n";
        QCOMPARE(text.size(), size);
        CHttpRequest request;
        QCOMPARE(request.HttpParseRequest(text), ok);
    }

    void testRequestLine()
    {
        CHttpRequest request;
        QVERIFY(!request.HttpParseRequest("GET"));
        QVERIFY(request.HttpParseRequest(
            "GET /a/../b?x=%41 HTTP/1.1\r\nConnection: close\r\n"
            "If-Modified-Since: Sat, 7 May 2016 18:50:20 GMT\r\n\r\n"));
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.url, QByteArray("/a/b?x=A"));
        QCOMPARE(request.queryParams.value("x"), QString("A"));
        QVERIFY(!request.keepAlive);
        QCOMPARE(request.ifModifiedSince, QString("If-Modified-Since: Sat, 7 May 2016 18:50:20 "));
        CHttpRequest live;
        QVERIFY(live.HttpParseRequest("GET /deliver HTTP/1.1\r\nConnection: close\r\n\r\n"));
        QVERIFY(live.keepAlive); // "live" anywhere in the text
    }

    void testQueryParameters_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QStringList>("expected"); // name=value pairs, in name order
        QTest::newRow("empty pieces, no name, no =")
            << QByteArray("a=1&&b=2&=3&c&d=") << QStringList{"a=1", "b=2", "d="};
        QTest::newRow("last occurrence wins") << QByteArray("a=1&a=2") << QStringList{"a=2"};
        QTest::newRow("plus and = in values kept") << QByteArray("a=b+c&e=f=g") << QStringList{"a=b+c", "e=f=g"};
        QTest::newRow("UTF-8 value") << QByteArray("n=%E5%BC%A0") << QStringList{QString::fromUtf8("n=张")};
    }

    void testQueryParameters()
    {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, expected);
        CHttpRequest request;
        QVERIFY(request.HttpParseRequest("GET /p?" + query + " HTTP/1.1\r\n\r\n"));
        QStringList got;
        for (auto it = request.queryParams.cbegin(); it != request.queryParams.cend(); ++it)
            got << it.key() + "=" + it.value();
        QCOMPARE(got, expected);
    }

    void testRefererParametersAreInherited_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("usercode");
        const QByteArray line = "GET /student/getdata.ashx?action=x HTTP/1.1\r\nHost: h\r\n";
        QTest::newRow("inherited, replacing the url's")
            << line + "Referer: http://h/student/studentindex.html?usercode=u&userpasswd=p&action=y \r\n\r\n"
            << "y" << "u";
        QTest::newRow("not with paper.html")
            << line + "Referer: http://h/student/paper.html?usercode=u&action=y\r\n\r\n" << "x" << "";
        QTest::newRow("paper.html anywhere in the text")
            << QByteArray("GET /student/getdata.ashx?action=x&f=paper.html HTTP/1.1\r\n"
                          "Referer: http://h/s.html?usercode=u\r\n\r\n")
            << "x" << "";
        QTest::newRow("Referer without query") << line + "Referer: http://h/s.html\r\n\r\n" << "x" << "";
        QTest::newRow("Referer values stay encoded")
            << line + "Referer: http://h/s.html?usercode=%41\r\n\r\n" << "x" << "%41";
    }

    void testRefererParametersAreInherited()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, action);
        QFETCH(QString, usercode);
        CHttpRequest request;
        QVERIFY(request.HttpParseRequest(text));
        QCOMPARE(request.queryParams.value("action"), action);
        QCOMPARE(request.queryParams.value("usercode"), usercode);
    }

    void testFormParameters_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("rewritten");
        QTest::newRow("trailing + dropped") << "a=b+&c=d" << QStringList{"a=b", "c=d"} << "a=b&c=d";
        QTest::newRow("inner + kept") << "a=b+c" << QStringList{"a=b+c"} << "a=b+c";
        QTest::newRow("raw answer pieces left out")
            << "norvelcontent=<x/>&tzvaamrulexml=<r/>&q=1" << QStringList{"q=1"}
            << "norvelcontent=<x/>&tzvaamrulexml=<r/>&q=1";
    }

    void testFormParameters()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        QFETCH(QString, rewritten);
        ZvParamMap params;
        CHttpIoContext::parseparams(body, params);
        QStringList got;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            got << it.key() + "=" + it.value();
        QCOMPARE(got, expected);
        QCOMPARE(body, rewritten);
    }

    void testParamValueLeavesMapAlone()
    {
        ZvParamMap params{{"a", "1"}};
        QCOMPARE(CHttpIoContext::paramvalue(params, "a"), QString("1"));
        QCOMPARE(CHttpIoContext::paramvalue(params, "b"), QString());
        QCOMPARE(params.size(), 1);
    }
};

ZV_TEST(TestHttpRequest)
#include "tst_chttprequest.moc"
