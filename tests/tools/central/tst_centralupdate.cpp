// The stand-in's paths of the room menu's downloads, answered in process
// from a data folder with the demo school: the server version, the update
// tool and its digest, the fix-up program lookup and the admission-card
// templates, each as the defaults give it and as zvtest/update sets it.
#include "centraldata.h"
#include "centralrequest.h"
#include "centralserver.h"
#include "zvtest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class tst_CentralUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    CentralData data;
    std::unique_ptr<CentralServer> server;
    QByteArray toolBytes;

    QByteArray answer(const QByteArray &method, const QString &path, const QByteArray &form, int *status = nullptr)
    {
        CentralRequest request;
        request.method = method;
        request.path = path;
        (method == "POST" ? request.body : request.query) = form;
        const CentralReply reply = server->answer(request);
        if (status)
            *status = reply.status;
        return reply.body;
    }

    void set(const QByteArray &form) { QCOMPARE(answer("POST", "zvtest/update", form), QByteArray("+OK")); }

private slots:
    void initTestCase()
    {
        const QString demo = ZvTest::buildDir() + "/tools/central/demo";
        QVERIFY(QFile::copy(demo + "/school.json", folder.path() + "/school.json"));
        QVERIFY(QDir().mkpath(folder.path() + "/document/zvproxy"));
        for (const char *name : {"simple.xml", "standard.xml"})
            QVERIFY(QFile::copy(demo + "/document/" + name, folder.path() + "/document/" + name));
        toolBytes = QByteArray(102400, 'z');
        QFile tool(folder.path() + "/document/zvproxy/ZVProxyZip");
        QVERIFY(tool.open(QIODevice::WriteOnly) && tool.write(toolBytes) == toolBytes.size());
        tool.close();
        QString error;
        QVERIFY2(data.load(folder.path(), &error), qPrintable(error));
        server.reset(new CentralServer(data));
        addCentralRoutes(*server);
    }

    void init() { QCOMPARE(answer("POST", "zvtest/update/reset", QByteArray()), QByteArray("+OK")); }

    void testDownloadsAnswerTheirDefaults_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply"); // "*tool", "*md5": the tool's bytes, its digest

        const QByteArray tool = QByteArray("ZVProxyZip").toBase64();
        QTest::newRow("version") << QByteArray("GET") << "processdata.ashx"
                                 << QByteArray("action=GetZvproxyVersion") << 200 << QByteArray("1.76");
        QTest::newRow("tool") << QByteArray("GET") << "processdata.ashx"
                              << "action=GetZvproxyFile&filename=" + tool << 200 << QByteArray("*tool");
        QTest::newRow("tool digest") << QByteArray("GET") << "processdata.ashx"
                                     << "action=GetZvproxyFile&filename=md5&file=" + tool << 200 << QByteArray("*md5");
        QTest::newRow("another file") << QByteArray("GET") << "processdata.ashx"
                                      << "action=GetZvproxyFile&filename=" + QByteArray("chuli").toBase64() << 404
                                      << QByteArray("no such file");
        QTest::newRow("fix-up lookup") << QByteArray("POST") << "DownSchoolDate/GetFileFromxml"
                                       << QByteArray("schoolcode=100001") << 200 << QByteArray("+OKNOFILE");
        QTest::newRow("fix-up lookup, other school") << QByteArray("POST") << "DownSchoolDate/GetFileFromxml"
                                                     << QByteArray("schoolcode=999999") << 200
                                                     << QString("-ERR学校不存在").toUtf8();
    }

    void testDownloadsAnswerTheirDefaults()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, form);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        if (reply == "*tool")
            reply = toolBytes;
        else if (reply == "*md5")
            reply = "+OK" + QCryptographicHash::hash(toolBytes, QCryptographicHash::Md5).toHex();
        int got = 0;
        QCOMPARE(answer(method, path, form, &got), reply);
        QCOMPARE(got, status);
    }

    void testTemplatesHaveFourParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("simple") << "Document/simple.xml";
        QTest::newRow("standard") << "Document/standard.xml";
    }

    void testTemplatesHaveFourParts()
    {
        QFETCH(QString, path);
        QDomDocument document;
        QVERIFY(document.setContent(answer("GET", path, QByteArray())));
        const QDomNodeList parts = document.documentElement().childNodes();
        QCOMPARE(parts.size(), 4);
        QVERIFY(QString::fromUtf8(QByteArray::fromBase64(parts.at(0).toElement().text().toLatin1())).contains("学生模版"));
        const QString card = QString::fromUtf8(QByteArray::fromBase64(parts.at(1).toElement().text().toLatin1()));
        for (const char *key : {"machinename", "schoolname", "name", "code", "pictureGuid"})
            QVERIFY2(card.contains(key), key);
        QVERIFY(parts.at(2).toElement().text().toInt() > 0);
        QVERIFY(QByteArray::fromBase64(parts.at(3).toElement().text().toLatin1()).startsWith("select "));
    }

    void testControlsChangeTheReplies()
    {
        set("version=1.77&md5=%2BOK0123&fixup=fix/chuli&simple=%3Cdoc%2F%3E&packagedelay=5");
        QCOMPARE(answer("GET", "processdata.ashx", "action=GetZvproxyVersion"), QByteArray("1.77"));
        QCOMPARE(answer("GET", "processdata.ashx",
                        "action=GetZvproxyFile&filename=md5&file=" + QByteArray("ZVProxyZip").toBase64()),
                 QByteArray("+OK0123"));
        QCOMPARE(answer("POST", "DownSchoolDate/GetFileFromxml", "schoolcode=100001"), QByteArray("+OKfix/chuli"));
        QCOMPARE(answer("GET", "Document/simple.xml", QByteArray()), QByteArray("<doc/>"));
        // The other template is untouched.
        QVERIFY(answer("GET", "Document/standard.xml", QByteArray()).startsWith("<doc><page>"));
        set("fixupreply=" + QUrl::toPercentEncoding("ERR busy"));
        QCOMPARE(answer("POST", "DownSchoolDate/GetFileFromxml", "schoolcode=100001"), QByteArray("ERR busy"));
        // Reset brings the defaults back.
        QCOMPARE(answer("POST", "zvtest/update/reset", QByteArray()), QByteArray("+OK"));
        QCOMPARE(answer("GET", "processdata.ashx", "action=GetZvproxyVersion"), QByteArray("1.76"));
        QCOMPARE(answer("POST", "DownSchoolDate/GetFileFromxml", "schoolcode=100001"), QByteArray("+OKNOFILE"));
    }
};

ZV_TEST(tst_CentralUpdate)
#include "tst_centralupdate.moc"
