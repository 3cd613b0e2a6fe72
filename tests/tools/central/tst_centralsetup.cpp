// The stand-in's paths of the whole-database synchronisation, answered in
// process from the built demo school (whose databases tools/schooldb wrote):
// the digests of the two databases and the node list.
#include "centraldata.h"
#include "centralrequest.h"
#include "centralserver.h"
#include "zvtest.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QFile>

class tst_CentralSetup : public QObject
{
    Q_OBJECT

    CentralData data;
    std::unique_ptr<CentralServer> server;

    static QString md5Of(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex())
                   : QString();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(data.load(ZvTest::buildDir() + "/tools/central/demo", &error), qPrintable(error));
        server.reset(new CentralServer(data));
        addCentralRoutes(*server);
    }

    void testDigestsNameBothDatabases_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("known");
        QTest::newRow("the room's account") << QByteArray("schooldb=100001") << true;
        QTest::newRow("an account without a database") << QByteArray("schooldb=999999") << false;
        QTest::newRow("a path for an account") << QByteArray("schooldb=../config/100001") << false;
        QTest::newRow("no account") << QByteArray("schooldb=") << false;
    }

    void testDigestsNameBothDatabases()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, known);
        CentralRequest request;
        request.method = "POST";
        request.path = "appcode/DownSchoolDate/Getdbmd5";
        request.body = body;
        const QByteArray reply = server->answer(request).body;
        if (!known) {
            QVERIFY2(reply.startsWith("-ERR"), reply.constData());
            return;
        }
        const QString folder = data.folder() + "/document/";
        const QString admin = data.school().value("adminguid").toString();
        QCOMPARE(QString::fromUtf8(reply), "+OKpaper.db," + md5Of(folder + "paper.db") + ",100001.db,"
                                               + md5Of(folder + "config/" + admin + "/100001.db"));
    }

    void testNodeListNamesTheStandInAsItWasReached_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("node");
        QTest::newRow("address and port") << QByteArray("127.0.0.1:8080") << 200 << "http://127.0.0.1:8080/";
        QTest::newRow("a name") << QByteArray("central.local") << 200 << "http://central.local/";
        QTest::newRow("a path in the host") << QByteArray("evil/x") << 400 << QString();
        QTest::newRow("markup in the host") << QByteArray("a\"b") << 400 << QString();
    }

    void testNodeListNamesTheStandInAsItWasReached()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        QFETCH(QString, node);
        CentralRequest request;
        request.method = "GET";
        request.path = "document/config/" + data.school().value("adminguid").toString() + "/nginx.xml";
        request.headers.insert("host", host);
        const CentralReply reply = server->answer(request);
        QCOMPARE(reply.status, status);
        if (status != 200)
            return;
        QDomDocument doc;
        QVERIFY(doc.setContent(reply.body));
        QCOMPARE(doc.documentElement().childNodes().count(), 1);
        QCOMPARE(doc.documentElement().firstChildElement().attribute("value"), node);
    }

    void testHeadWithoutSizeWhenAsked()
    {
        CentralRequest control;
        control.method = "POST";
        control.path = "zvtest/download/settings";
        control.body = "nosize=1";
        QVERIFY(server->answer(control).body.startsWith("+OK"));
        CentralRequest head;
        head.method = "HEAD";
        head.path = "document/paper.db";
        QVERIFY(server->answer(head).withoutLength);
        control.path = "zvtest/download/reset";
        server->answer(control);
        QVERIFY(!server->answer(head).withoutLength);
    }
};

ZV_TEST(tst_CentralSetup)
#include "tst_centralsetup.moc"
