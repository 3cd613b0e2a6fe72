// The client's shared services: message table, blocking HTTP calls, helpers.
#include "zvclienttestenv.h"

#include "zvcommon.h"
#include "zvdownnetworkaccessmanager.h"

#include <QNetworkReply>
#include <QTimer>

using ZvClientTest::HttpServer;

class tst_ClientCommon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }

    void tipsLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("commas in the text") << QStringList{"205,a,b,c"} << 205 << "a,b,c";
        QTest::newRow("no comma, no number") << QStringList{"hello"} << 0 << "";
        QTest::newRow("empty line") << QStringList{""} << 0 << "";
        QTest::newRow("later line wins") << QStringList{"7,first", "7,second"} << 7 << "second";
        QTest::newRow("placeholder kept") << QStringList{"18,{0}被占用"} << 18 << "{0}被占用";
    }

    void tipsLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, code);
        QFETCH(QString, text);
        ZvCommon common;
        common.loadTips(lines);
        QVERIFY(common.tipsMap.contains(code));
        QCOMPARE(common.tipsMap.value(code), text);
    }

    void shippedTableHasEveryClientCode()
    {
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        const QList<int> codes{0,   1,   2,   3,   4,   5,   6,   8,   10,  11,  12,  13,  14,  15,  17,  18,  19,
                               20,  101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
                               117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 201, 202, 203, 204, 205, 206, 207};
        QCOMPARE(commonInstance->tipsMap.keys(), codes);
        QCOMPARE(commonInstance->tipsMap.value(0), QString("操作成功"));
        QCOMPARE(commonInstance->tipsMap.value(3), QString("JQ检测到数据更新,请更新。"));
        QCOMPARE(commonInstance->tipsMap.value(5), QString("警告：现在正在进行考试你确定要退出程序吗?"));
        QCOMPARE(commonInstance->tipsMap.value(205),
                 QString("由于你电脑安装的{0}不符合考试要求,系统将打开考试文件夹,请根据题目要求打开文件进行操作并手动保存。"));
        // Stored with a byte-order mark and CR LF line ends.
        QFile file(appPath + "jqtips.txt");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "0,"));
        QCOMPARE(bytes.count("\r\n"), codes.size());
    }

    void missingTableIsCreatedEmpty()
    {
        QTemporaryDir dir;
        ZvClientTest::useFolder(dir.path() + "/");
        QVERIFY(commonInstance->tipsMap.isEmpty());
        QVERIFY(QFile::exists(dir.path() + "/jqtips.txt"));
        ZvClientTest::useFolder(ZvClientTest::programFolder());
    }

    void getStopsAtZeroByteBytesKeepAll()
    {
        HttpServer server;
        server.answers["zero"] = {"200 OK", QByteArray("ab\0cd", 5), false};
        QCOMPARE(commonInstance->synchronizationget(server.url("zero"), 5000), QString("ab"));
        QCOMPARE(commonInstance->synchronizationgetbytes(server.url("zero")), QByteArray("ab\0cd", 5));
    }

    void errorsGiveEmptyText_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("not found") << QByteArray("404 Not Found");
        QTest::newRow("server error") << QByteArray("500 Internal Server Error");
    }

    void errorsGiveEmptyText()
    {
        QFETCH(QByteArray, status);
        HttpServer server;
        server.answers["page"] = {status, "body", false};
        QCOMPARE(commonInstance->synchronizationget(server.url("page"), 5000), QString());
        QCOMPARE(commonInstance->synchronizationpost(server.url("page"), "x"), QString());
        QCOMPARE(httpget("http://127.0.0.1:1/refused"), QString());
    }

    void postSendsLatin1WithLength()
    {
        HttpServer server;
        server.answers["post"] = {"200 OK", "+OK", false};
        QCOMPARE(commonInstance->synchronizationpost(server.url("post"), QString("a中b")), QString("+OK"));
        const QByteArray request = server.requests.value(0);
        QVERIFY(request.startsWith("POST /post "));
        QVERIFY(request.contains("Content-Type: application/octet-stream"));
        QVERIFY(request.contains("Content-Length: 3"));
        QVERIFY(request.endsWith("\r\n\r\na?b"));
        QVERIFY(request.contains("User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1"));
    }

    void silentServerEndsAtTheLimit()
    {
        HttpServer server;
        server.answers["silent"] = {"200 OK", QByteArray(), true};
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(commonInstance->synchronizationget(server.url("silent"), 300), QString());
        // Generous bound: the call must not wait for ever.
        QVERIFY(clock.elapsed() < 20000);
        QVERIFY(!commonInstance->synchronousCallRunning());
    }

    // A page script that starts a call while one waits gets the empty text at
    // once; the waiting call still gets its own answer.
    void secondCallInsideTheFirstIsRefused()
    {
        HttpServer server;
        server.answers["slow"] = {"200 OK", QByteArray(), true};
        server.answers["fast"] = {"200 OK", "fast", false};
        QString inner = "unset";
        bool innerWhileWaiting = false;
        QTimer::singleShot(100, [&] {
            innerWhileWaiting = commonInstance->synchronousCallRunning();
            inner = commonInstance->synchronizationget(server.url("fast"), 5000);
        });
        QCOMPARE(commonInstance->synchronizationget(server.url("slow"), 1500), QString());
        QVERIFY(innerWhileWaiting);
        QCOMPARE(inner, QString());
    }

    // Another transfer of the same manager that ends first does not end the wait.
    void waitEndsOnlyWithItsOwnReply()
    {
        HttpServer server;
        server.answers["own"] = {"200 OK", "own", false};
        server.answers["other"] = {"200 OK", "other", false};
        QNetworkReply *other = commonInstance->downManager->get(QNetworkRequest(QUrl(server.url("other"))));
        QCOMPARE(commonInstance->synchronizationget(server.url("own"), 10000), QString("own"));
        other->deleteLater();
    }

    void checkversion_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("upToDate");
        QTest::newRow("same") << QByteArray("2.29") << true;
        QTest::newRow("other") << QByteArray("2.30") << false;
        QTest::newRow("too long") << QByteArray("20 or more characters!") << true;
    }

    void checkversion()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, upToDate);
        HttpServer server;
        server.answers["processdata.ashx?action=GetCurrentVersion"] = {"200 OK", answer, false};
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/config"));
        QVERIFY(ZvCommon::WriteStrFromFile(dir.path() + "/config/config.xml",
                                           "<config updateurl=\"" + server.url() + "\" lastversion=\"2.29\"/>"));
        appPath = dir.path() + "/";
        QCOMPARE(commonInstance->checkversion(), upToDate);
        appPath = ZvClientTest::programFolder();
    }

    void filterspecialusercode()
    {
        QCOMPARE(ZvCommon::filterspecialusercode("a/b:c"), QString("a2b3c"));
        QCOMPARE(ZvCommon::filterspecialusercode("\\*?'<>|\""), QString("1456789\""));
    }

    void moduleTables_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("type");
        QTest::newRow("RUDWord") << "RUDWord" << "doc" << "7";
        QTest::newRow("RUDWord2010") << "RUDWord2010" << "docx" << "7";
        QTest::newRow("AAMC") << "AAMC" << "h" << "23";
        QTest::newRow("AAMIE") << "AAMIE" << "htm" << "12";
        QTest::newRow("RUDFoxpro") << "RUDFoxpro" << "dbf" << "21";
        QTest::newRow("AAMCPlusPlus") << "AAMCPlusPlus" << "h" << "ERROR";
        QTest::newRow("unknown") << "Nothing" << "默认文件" << "ERROR";
        QTest::newRow("empty") << "" << "no" << "6";
    }

    void moduleTables()
    {
        QFETCH(QString, module);
        QFETCH(QString, document);
        QFETCH(QString, type);
        QCOMPARE(ZvCommon::Getopenfilename(module), document);
        QCOMPARE(ZvCommon::Getasstypeid(module), type);
    }

    void normaliseUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("no scheme") << "127.0.0.1:8080/login.html" << "http://127.0.0.1:8080/login.html";
        QTest::newRow("upper-case scheme") << "HTTP://host/a" << "http://host/a";
        QTest::newRow("https kept") << "https://host/" << "https://host/";
        QTest::newRow("'file' inside a host") << "profile.example.com/x" << "http://profile.example.com/x";
        QTest::newRow("local path") << "/opt/jq/web/jq.html" << "file:///opt/jq/web/jq.html";
        QTest::newRow("file address") << "FILE:///opt/a.html" << "file:///opt/a.html";
        QTest::newRow("blanks") << "  host/  " << "http://host/";
    }

    void normaliseUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, loaded);
        QCOMPARE(ZvCommon::normaliseUrl(typed), loaded);
    }

    void files()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/a.txt";
        QVERIFY(ZvCommon::WriteStrFromFile(path, QString("中")));
        QCOMPARE(ZvCommon::getByteArrayFromFile(path), QByteArray("\xE4\xB8\xAD"));
        QVERIFY(ZvCommon::WriteStrFromFile(path, QByteArray("x\0y", 3)));
        QCOMPARE(ZvCommon::getStrFromFile(path), QString("x"));
        QCOMPARE(ZvCommon::getByteArrayFromFile(path).size(), 3);
        QStringList lines{"old"};
        QVERIFY(ZvCommon::getStrListFromFile(dir.path() + "/new.txt", lines));
        QVERIFY(lines.isEmpty());
        QVERIFY(QFile::exists(dir.path() + "/new.txt"));
    }

    void folders()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QVERIFY(QDir().mkpath(root + "/sub/deeper"));
        for (const char *name : {"/a.da", "/X.DA", "/x.da.bak", "/sub/b.da", "/sub/deeper/c.txt"})
            QVERIFY(ZvCommon::WriteStrFromFile(root + name, QString("x")));
        QStringList list{"kept"};
        QVERIFY(commonInstance->getFilelistFromDir(root, list, "da", 1));
        QCOMPARE(list, (QStringList{"kept", root + "/a.da", root + "/sub/b.da"}));
        list.clear();
        QVERIFY(commonInstance->getFilelistFromDir(root, list, "*", 0));
        QCOMPARE(list.size(), 3);
        QVERIFY(ZvCommon::deleteDir(root));
        QVERIFY(QDir(root).exists());
        QVERIFY(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
};

ZV_TEST(tst_ClientCommon)
#include "tst_zvcommon.moc"
