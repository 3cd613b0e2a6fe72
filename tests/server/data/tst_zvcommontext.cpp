#include "zvcommon.h"
#include "zvtest.h"

#include <QTcpServer>
#include <QTcpSocket>

class TstZvCommonText : public QObject
{
    Q_OBJECT
private slots:
    void testCheckOkReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("rest");
        QTest::newRow("payload trimmed") << "+OK  data " << true << "data";
        QTest::newRow("joined word") << "+OKSCORE" << true << "SCORE";
        QTest::newRow("bare +OK") << "+OK" << true << "";
        QTest::newRow("lower case") << "+ok data" << false << "data";
        QTest::newRow("error text") << "ERR:网络异常" << false << "网络异常";
        QTest::newRow("ERR only") << "ERR" << false << "";
        QTest::newRow("four characters") << "-ERR" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void testCheckOkReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, ok);
        QFETCH(QString, rest);
        QCOMPARE(ZvCommon::CheckOkReply(reply), ok);
        QCOMPARE(reply, rest);
    }

    void testDecodeUrlPath_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("dot segment") << QByteArray("/a/./b") << true << QByteArray("/a/b");
        QTest::newRow("dot-dot keeps segment") << QByteArray("/a/../b") << true << QByteArray("/a/b");
        QTest::newRow("three dots stay") << QByteArray("/a/.../b") << true << QByteArray("/a/.../b");
        QTest::newRow("dot-dot at end stays") << QByteArray("/a/..") << true << QByteArray("/a/..");
        QTest::newRow("escaped slashes") << QByteArray("/a%2F..%2Fb") << true << QByteArray("/a/b");
        QTest::newRow("escaped backslash") << QByteArray("/a%5Cb") << false << QByteArray();
        QTest::newRow("raw backslash") << QByteArray("/a\\b") << false << QByteArray();
        QTest::newRow("backslash in query") << QByteArray("/a?x\\y") << true << QByteArray("/a?x\\y");
        QTest::newRow("escaped ? is path") << QByteArray("/a%3Fb/../c") << true << QByteArray("/a?b/c");
        QTest::newRow("query keeps dots") << QByteArray("/a?/../b") << true << QByteArray("/a?/../b");
        QTest::newRow("escape") << QByteArray("%41") << true << QByteArray("A");
        QTest::newRow("utf-8 escapes") << QByteArray("/%E8%80%83") << true << QString::fromUtf8("/考").toUtf8();
        QTest::newRow("short escape") << QByteArray("/x%4") << false << QByteArray();
        QTest::newRow("bad hex") << QByteArray("/x%G1") << false << QByteArray();
        QTest::newRow("escaped zero ends") << QByteArray("/x%00y") << true << QByteArray("/x");
        QTest::newRow("raw zero") << QByteArray("/x\0y", 4) << false << QByteArray();
        QTest::newRow("leading dots start no run") << QByteArray("../a") << true << QByteArray("../a");
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
        QTest::newRow("4095 bytes fit") << QByteArray(4095, 'a') << true << QByteArray(4095, 'a');
        QTest::newRow("4096 bytes fail") << QByteArray(4096, 'a') << false << QByteArray();
        QTest::newRow("4096 decoded bytes fail") << QByteArray("%41") + QByteArray(4095, 'a') << false << QByteArray();
    }
    void testDecodeUrlPath()
    {
        QFETCH(QByteArray, in);
        QFETCH(bool, ok);
        QFETCH(QByteArray, out);
        std::string text = in.toStdString();
        QCOMPARE(ZvCommon::DecodeUrlPath(text), ok);
        QCOMPARE(QByteArray::fromStdString(text), ok ? out : in);
    }

    void testSplitStdString()
    {
        std::vector<std::string> pieces{"kept"};
        ZvCommon::SplitStdString("a=1&&b=2&", "&", pieces);
        QCOMPARE(pieces, (std::vector<std::string>{"kept", "a=1", "b=2"}));
        pieces.clear();
        ZvCommon::SplitStdString("k1=v;;k2=w;", ";", pieces);
        QCOMPARE(pieces, (std::vector<std::string>{"k1=v", "k2=w"}));
        pieces.clear();
        ZvCommon::SplitStdString("a::b::c##d::e", "::", pieces, "##");
        QCOMPARE(pieces, (std::vector<std::string>{"a", "b", "c"}));
    }

    void testPercentEncodeStd_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("tab") << QByteArray("\t") << true << QByteArray("%09");
        QTest::newRow("blank") << QByteArray("a b") << true << QByteArray("a%20b");
        QTest::newRow("high byte") << QByteArray("\xe4") << true << QByteArray("%E4");
        QTest::newRow("specials") << QByteArray("\"#$%&;<=>?@[\\]^`{|}~") << true
                                  << QByteArray("%22%23%24%25%26%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E");
        QTest::newRow("kept") << QByteArray("aZ09-_.!*'()/:+,\x7f\x01") << true << QByteArray("aZ09-_.!*'()/:+,\x7f\x01");
        QTest::newRow("empty") << QByteArray() << true << QByteArray();
        QTest::newRow("1365 escapes fit") << QByteArray(1365, ' ') << true << QByteArray("%20").repeated(1365);
        QTest::newRow("1366 escapes fail") << QByteArray(1366, ' ') << false << QByteArray();
    }
    void testPercentEncodeStd()
    {
        QFETCH(QByteArray, in);
        QFETCH(bool, ok);
        QFETCH(QByteArray, out);
        std::string text = in.toStdString();
        QCOMPARE(ZvCommon::PercentEncodeStd(text), ok);
        QCOMPARE(QByteArray::fromStdString(text), ok ? out : in);
    }

    void testPercentRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "a b&c=d/e~f";
        QTest::newRow("latin-1") << QString::fromLatin1("caf\xe9");
        QTest::newRow("empty") << "";
    }
    void testPercentRoundTrip()
    {
        QFETCH(QString, text);
        QString encoded = text;
        ZvCommon::PercentEncode(encoded);
        for (QChar c : encoded)
            QVERIFY(c.isLetterOrNumber() || QString("-._~%").contains(c));
        // Decoding reads UTF-8, so feed it the UTF-8 of the text.
        QString utf8 = QString::fromLatin1(text.toUtf8());
        ZvCommon::PercentEncode(utf8);
        ZvCommon::PercentDecode(utf8);
        QCOMPARE(utf8, text);
    }

    void testPercentDecode_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("utf-8") << "%E8%80%83%E7%94%9F" << QString::fromUtf8("考生");
        QTest::newRow("stray percent") << "100%" << "100%";
        QTest::newRow("bad digits") << "%zz1" << "%zz1";
        QTest::newRow("zero cuts") << "a%00b" << "a";
        QTest::newRow("plus kept") << "a+b" << "a+b";
    }
    void testPercentDecode()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        ZvCommon::PercentDecode(in);
        QCOMPARE(in, out);
    }

    void testBase64RoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("chinese") << QString::fromUtf8("准考证");
        QTest::newRow("ascii") << "abc";
        QTest::newRow("empty") << "";
    }
    void testBase64RoundTrip()
    {
        QFETCH(QString, text);
        // ToBase64Str works on Latin-1 bytes; FromBase64Str reads UTF-8.
        QString b64 = QString::fromLatin1(text.toUtf8());
        ZvCommon::ToBase64Str(b64);
        QCOMPARE(b64, QString::fromLatin1(text.toUtf8().toBase64()));
        ZvCommon::FromBase64Str(b64);
        QCOMPARE(b64, text);
    }

    void testFromBase64CutsAtZero()
    {
        QString text = QString::fromLatin1(QByteArray("ab\0c", 4).toBase64());
        ZvCommon::FromBase64Str(text);
        QCOMPARE(text, QString("ab"));
    }

    void testSmallConversions()
    {
        QCOMPARE(ZvCommon::Utf8RoundTrip(QString("ab") + QChar(0) + "c"), QString("ab"));
        QCOMPARE(ZvCommon::Utf8RoundTrip(QString::fromUtf8("考")), QString::fromUtf8("考"));
        QCOMPARE(ZvCommon::FromGbkStr("\xd6\xd0\xce\xc4"), QString::fromUtf8("中文"));
        QVERIFY(ZvCommon::IsAlnumStd(""));
        QVERIFY(ZvCommon::IsAlnumStd("aZ09"));
        QVERIFY(!ZvCommon::IsAlnumStd("a-b"));
        QVERIFY(!ZvCommon::IsAlnumStd("\xe4"));
        QVERIFY(ZvCommon::ContainsAnyChar("';", "a'b"));
        QVERIFY(!ZvCommon::ContainsAnyChar("';", "ab"));
        QVERIFY(!ZvCommon::ContainsAnyChar("';", ""));
    }

    void testEnvUserName_data()
    {
        QTest::addColumn<QByteArray>("username");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("result");
        QTest::newRow("USERNAME wins") << QByteArray("zhang") << QByteArray("li") << "zhang";
        QTest::newRow("empty USERNAME") << QByteArray("") << QByteArray("li") << "administrator";
        QTest::newRow("USER next") << QByteArray() << QByteArray("li") << "li";
        QTest::newRow("value with =") << QByteArray("a=b") << QByteArray() << "administrator";
    }
    void testEnvUserName()
    {
        QFETCH(QByteArray, username);
        QFETCH(QByteArray, user);
        const QByteArray savedUser = qgetenv("USER");
        const QByteArray savedName = qgetenv("USERNAME");
        const bool hadName = qEnvironmentVariableIsSet("USERNAME");
        const QByteArray savedDomain = qgetenv("USERDOMAIN");
        qunsetenv("USERDOMAIN");
        username.isNull() ? qunsetenv("USERNAME") : qputenv("USERNAME", username);
        user.isNull() ? qunsetenv("USER") : qputenv("USER", user);
        const QString name = ZvCommon::GetEnvUserName();
        qputenv("USER", savedUser);
        hadName ? qputenv("USERNAME", savedName) : qunsetenv("USERNAME");
        if (!savedDomain.isEmpty())
            qputenv("USERDOMAIN", savedDomain);
        QTEST(name, "result");
    }

    void testGetUrlTextReadsBodyUpToZero()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write(QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n") + QString::fromUtf8("考试").toUtf8()
                              + QByteArray("\0xy", 3));
                socket->disconnectFromHost();
            });
        });
        const QString text = ZvCommon::GetUrlText(QString("http://127.0.0.1:%1/a").arg(server.serverPort()));
        QCOMPARE(text, QString::fromUtf8("考试"));
    }
};

ZV_TEST(TstZvCommonText)
#include "tst_zvcommontext.moc"
