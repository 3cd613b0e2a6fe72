// The stand-in's paths of the whole-database synchronisation, answered in
// process from the built demo school (whose databases tools/schooldb wrote):
// the digests of the two databases and the node list; the room server's
// sign-on with its list of the school's rooms.
#include "centraldata.h"
#include "centralrequest.h"
#include "centralserver.h"
#include "zvcipher.h"
#include "zvsecurity.h"
#include "zvtest.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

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

    // The sign-on answers the school's rooms, readsign 0 and, for a room's
    // standby account, the room role 4 with the room's own account (the
    // school code); a wrong account gets errdata and its own texts back.
    void testSignOnListsTheRooms_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("errdata");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("answeredAccount");
        QTest::addColumn<QString>("answeredPassword");
        QTest::newRow("the room's account") << "100001" << "demo301" << QString() << QString() << "100001" << "demo301";
        QTest::newRow("the room's standby account") << "100001b" << "demo301b" << QString() << "4" << "100001"
                                                    << "demo301";
        QTest::newRow("wrong password") << "100001" << "demo301b" << "帐号或密码错误" << QString() << "100001"
                                        << "demo301b";
        QTest::newRow("standby name, room password") << "100001b" << "demo301" << "帐号或密码错误" << QString()
                                                     << "100001b" << "demo301";
    }

    void testSignOnListsTheRooms()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, errdata);
        QFETCH(QString, role);
        QFETCH(QString, answeredAccount);
        QFETCH(QString, answeredPassword);
        // A second room holding markup and a quote in its name.
        QJsonObject school = data.root();
        QJsonArray rooms = school.value("rooms").toArray();
        QJsonObject other;
        other.insert("guid", "G2");
        other.insert("name", "302'<b>");
        other.insert("sign", "ROOM-302");
        other.insert("machinecount", 12);
        rooms.append(other);
        school.insert("rooms", rooms);
        QTemporaryDir folder;
        QFile file(folder.filePath("school.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(school).toJson());
        file.close();
        CentralData two;
        QString error;
        QVERIFY2(two.load(folder.path(), &error), qPrintable(error));
        CentralServer twoserver(two);
        addCentralRoutes(twoserver);

        const QByteArray key = ZvSecurity::componentKey().toUtf8();
        const QString uuid = "{6f3c2a10-0000-4000-8000-000000000001}";
        const QString asked = QString("<doc><username>%1</username><passwd>%2</passwd><proxyuuid>%3</proxyuuid> </doc>")
                                  .arg(account, password, uuid);
        CentralRequest request;
        request.method = "POST";
        request.path = "processdata.ashx";
        request.query = "action=GetServerTime";
        request.body = "content=" + ZvCipher::encrypt(key, asked.toUtf8().toBase64()).toBase64();
        const QByteArray reply = twoserver.answer(request).body;
        QByteArray base64;
        QVERIFY(ZvCipher::decrypt(key, QByteArray::fromBase64(reply), &base64));
        QDomDocument answer;
        QVERIFY(answer.setContent(QString::fromUtf8(QByteArray::fromBase64(base64))));
        const QDomElement root = answer.documentElement();
        QCOMPARE(root.firstChildElement("proxyuuid").text(), uuid);
        QCOMPARE(root.firstChildElement("errdata").text(), errdata);
        QCOMPARE(root.firstChildElement("username").text(), answeredAccount);
        QCOMPARE(root.firstChildElement("passwd").text(), answeredPassword);
        if (!errdata.isEmpty()) {
            QVERIFY(root.firstChildElement("machineinfo").isNull());
            return;
        }
        QCOMPARE(root.firstChildElement("machineinfo").text(),
                 QString("301机房,C4D2A1E0-1111-4A22-8B33-0C44D55E6F01,ROOM-301,40||302'<b>,G2,ROOM-302,12"));
        QCOMPARE(root.firstChildElement("readsign").text(), QString("0"));
        QCOMPARE(root.firstChildElement("roomname").text(), QString("301机房"));
        QCOMPARE(root.firstChildElement("roomrole").text(), role);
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
