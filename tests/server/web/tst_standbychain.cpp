// The standby chain over real HTTP on 127.0.0.1: the room's standby secret,
// the recorded standby address, the journal hand-out, the database copies
// and the cut between the journal and the full copy under concurrent writes.
#include "mytcpserver.h"
#include "zvjournalgate.h"
#include "zvstandbystate.h"
#include "zvsyncworkers.h"
#include "zvwebroomfixture.h"

#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QtTest/QtTest>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

const char kSecret[] = "s3cret-Room-301";
const char kAnswerDb[] = "A1000001-3333-4C44-8D55-2E66F77A8B01.db";
const quint32 kStandby = 0x7f000002; // 127.0.0.2
const quint32 kOther = 0x7f000003;   // 127.0.0.3

QByteArray withSecret(const QByteArray &secret = kSecret)
{
    return "X-ZV-Standby: " + secret + "\r\n";
}

QByteArray statusLine(const QByteArray &reply)
{
    return reply.left(reply.indexOf("\r\n"));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

class TestStandbyChain : public QObject
{
    Q_OBJECT

    ZvWebRoomFixture fixture;
    tzvFileBack lists;

    QByteArray standby(const QByteArray &target, quint32 source = kStandby, const QByteArray &header = withSecret())
    {
        return fixture.exchange(ZvWebRoomFixture::get(target, header), source);
    }

    void setSecret(const QString &secret)
    {
        QSettings ini(appdir + "config/security.ini", QSettings::IniFormat);
        if (secret.isNull())
            ini.remove("standby/secret");
        else
            ini.setValue("standby/secret", secret);
        ini.sync();
    }

    // Journal files named in write order, each holding one statement.
    void writeJournal(int count)
    {
        for (int i = 0; i < count; ++i)
            QVERIFY(writeFile(appdir + QString("back/20260110%1{x}.db").arg(i, 6, 10, QLatin1Char('0')),
                              QString("update t set n=%1;").arg(i).toUtf8()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fixture.start("teacher.sql", "<examstate><assess>1</assess></examstate>", "http://127.0.0.1:1/"));
        QVERIFY(QDir().mkpath(appdir + "config"));
        setSecret(kSecret);
        QVERIFY(ZvProxyDb::create(appdir + "zvproxydata/db/" + kAnswerDb));
        tzvFileBack::setserverinstance(&lists);
    }

    void cleanupTestCase()
    {
        tzvFileBack::setserverinstance(nullptr);
        fixture.stop();
        ZvStandbyState::reset();
    }

    void init()
    {
        ZvStandbyState::reset();
        for (const QString &name : filesIn(appdir + "back", "*"))
            QFile::remove(appdir + "back/" + name);
    }

    void testEveryPathNeedsTheSecret_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("header");
        const QList<QByteArray> targets = {"/backserver/connect.ashx",      "/backserver/proxysyntime",
                                           "/backserver/removesqlfile",     "/backserver/recoverfile",
                                           "/backserver/proxysql",          "/backserver/studentFilelist",
                                           "/backserver/studentAlllist",    "/backserver/downdb?name=proxy.db"};
        for (const QByteArray &target : targets) {
            QTest::newRow(("no secret " + target).constData()) << target << QByteArray();
            QTest::newRow(("wrong secret " + target).constData()) << target << withSecret("s3cret-Room-30");
            QTest::newRow(("longer secret " + target).constData()) << target << withSecret("s3cret-Room-3011");
            QTest::newRow(("secret in the query " + target).constData())
                << target + (target.contains('?') ? "&" : "?") + "X-ZV-Standby=" + kSecret << QByteArray();
        }
    }

    void testEveryPathNeedsTheSecret()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, header);
        // The standby is recorded, the caller is at its address: the secret alone decides.
        ZvStandbyState::contact("127.0.0.2", ZvWebRoom::serverTime());
        writeJournal(3);
        const QByteArray reply = standby(target, kStandby, header);
        QVERIFY2(statusLine(reply).startsWith("HTTP/1.1 404"), reply.constData());
        QCOMPARE(filesIn(appdir + "back", "*.db").size(), 3); // nothing handed out or deleted
    }

    void testNoSecretOfItsOwnAnswersNothing_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::newRow("no entry") << QString();
        QTest::newRow("empty entry") << QString("");
        QTest::newRow("blank entry") << QString("  ");
    }

    void testNoSecretOfItsOwnAnswersNothing()
    {
        QFETCH(QString, configured);
        setSecret(configured);
        const QByteArray empty = standby("/backserver/connect.ashx", kStandby, "X-ZV-Standby: \r\n");
        const QByteArray some = standby("/backserver/connect.ashx", kStandby, withSecret());
        setSecret(kSecret);
        QVERIFY(statusLine(empty).startsWith("HTTP/1.1 404"));
        QVERIFY(statusLine(some).startsWith("HTTP/1.1 404"));
        QCOMPARE(ZvStandbyState::address(), QString());
    }

    void testConnectRecordsTheStandby()
    {
        const QByteArray reply = standby("/backserver/connect.ashx");
        QCOMPARE(ZvWebTestClient::bodyOf(reply), QByteArray("+OK"));
        QCOMPARE(ZvStandbyState::address(), QString("127.0.0.2"));
        const ZvStandbyState::View view = ZvStandbyState::age(false);
        QCOMPARE(view.prosystate, QString("1"));
        QCOMPARE(view.backtime, ZvWebRoom::serverTime());
        QCOMPARE(myTcpServer::answerFor("BackServerurl|6F1C"), QByteArray("status=104,command=127.0.0.2"));
        // A header name in another case is the same header.
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx", kOther,
                                                 "x-zv-standby:" + QByteArray(kSecret) + "\r\n")),
                 QByteArray("+OK"));
        QCOMPARE(ZvStandbyState::address(), QString("127.0.0.3"));
    }

    void testPathsAnswerOnlyTheRecordedStandby_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("reply"); // from the recorded standby
        QTest::newRow("sync time") << QByteArray("/backserver/proxysyntime") << QByteArray("+OK2026-01-10 08:00:00");
        QTest::newRow("journal") << QByteArray("/backserver/proxysql") << QByteArray("+OKupdate t set n=0;");
        QTest::newRow("journal applied") << QByteArray("/backserver/removesqlfile") << QByteArray("+OK");
        QTest::newRow("journal failed") << QByteArray("/backserver/recoverfile") << QByteArray("+OK");
        QTest::newRow("changed list") << QByteArray("/backserver/studentFilelist") << QByteArray("+OK");
        QTest::newRow("whole list") << QByteArray("/backserver/studentAlllist") << QByteArray("+OK");
        QTest::newRow("unknown path") << QByteArray("/backserver/other.ashx") << QByteArray();
    }

    void testPathsAnswerOnlyTheRecordedStandby()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, reply);
        QVERIFY(writeFile(appdir + "config/clearrecordtime.da", "2026-01-10 08:00:00"));
        writeJournal(1);
        // No standby recorded yet, then one at another address.
        QVERIFY(statusLine(standby(target)).startsWith("HTTP/1.1 404"));
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx", kOther)), QByteArray("+OK"));
        QVERIFY(statusLine(standby(target)).startsWith("HTTP/1.1 404"));
        QCOMPARE(filesIn(appdir + "back", "*.db").size(), 1);
        // The recorded standby.
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx")), QByteArray("+OK"));
        const QByteArray whole = standby(target);
        if (reply.isEmpty()) {
            QVERIFY(statusLine(whole).startsWith("HTTP/1.1 404"));
            return;
        }
        QCOMPARE(statusLine(whole), QByteArray("HTTP/1.1 200"));
        QCOMPARE(ZvWebTestClient::bodyOf(whole), reply);
    }

    void testJournalIsHandedOutIn52s()
    {
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx")), QByteArray("+OK"));
        writeJournal(60);
        QByteArray first = ZvWebTestClient::bodyOf(standby("/backserver/proxysql"));
        QVERIFY(first.startsWith("+OKupdate t set n=0;update t set n=1;"));
        QCOMPARE(first.count(';'), 52);
        QVERIFY(first.endsWith("update t set n=51;"));
        QCOMPARE(filesIn(appdir + "back", "*.bak").size(), 52);
        // A failed replay puts them back; a second pass hands the same out.
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/recoverfile")), QByteArray("+OK"));
        QCOMPARE(filesIn(appdir + "back", "*.db").size(), 60);
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/proxysql")), first);
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/removesqlfile")), QByteArray("+OK"));
        QCOMPARE(filesIn(appdir + "back", "*").size(), 8);
        const QByteArray second = ZvWebTestClient::bodyOf(standby("/backserver/proxysql"));
        QCOMPARE(second.count(';'), 8);
        QVERIFY(second.startsWith("+OKupdate t set n=52;"));
        // Until it is released, the batch out is the one handed out.
        writeJournal(1);
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/proxysql")), second);
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/removesqlfile")), QByteArray("+OK"));
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/proxysql")), QByteArray("+OKupdate t set n=0;"));
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/removesqlfile")), QByteArray("+OK"));
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/proxysql")), QByteArray("+OK"));
    }

    // The photo that a file entry of the journal names; nothing else.
    void testDownfileSendsOnlyPhotos_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("sent");
        QTest::newRow("photo") << QByteArray("pic/1001.jpg") << true;
        QTest::newRow("missing photo") << QByteArray("pic/1002.jpg") << false;
        QTest::newRow("climbing out") << QByteArray("pic/../../client.xml") << false;
        QTest::newRow("answer database") << QByteArray("db/") + kAnswerDb << false;
        QTest::newRow("another folder") << QByteArray("client.xml") << false;
        QTest::newRow("escaped dots") << QByteArray("pic/%2e%2e/%2e%2e/client.xml") << false;
    }

    void testDownfileSendsOnlyPhotos()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, sent);
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/pic"));
        QVERIFY(writeFile(appdir + "zvproxydata/pic/1001.jpg", QByteArray("JPEG\0photo", 10)));
        QVERIFY(writeFile(appdir + "client.xml", "<doc><passwd>secret</passwd></doc>"));
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx")), QByteArray("+OK"));
        const QByteArray reply = standby("/backserver/downfile?name=" + name);
        if (!sent) {
            QVERIFY2(statusLine(reply).startsWith("HTTP/1.1 404"), reply.constData());
            QVERIFY(!reply.contains("secret"));
            return;
        }
        QCOMPARE(statusLine(reply), QByteArray("HTTP/1.1 200"));
        QCOMPARE(ZvWebTestClient::bodyOf(reply), QByteArray("JPEG\0photo", 10));
        // Only the recorded standby.
        QVERIFY(statusLine(standby("/backserver/downfile?name=" + name, kOther)).startsWith("HTTP/1.1 404"));
    }

    void testDowndbRefusesAnyOtherName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("climbing out") << QByteArray("../client.xml");
        QTest::newRow("through proxy.db") << QByteArray("PROXY.DB/../x");
        QTest::newRow("through proxy.db, lower case") << QByteArray("proxy.db/../../client.xml");
        QTest::newRow("escaped dots") << QByteArray("%2e%2e/client.xml");
        QTest::newRow("proxy.db in capitals") << QByteArray("PROXY.DB");
        QTest::newRow("lower-case guid") << QByteArray("a1000001-3333-4c44-8d55-2e66f77a8b01.db");
        QTest::newRow("upper-case suffix") << QByteArray("A1000001-3333-4C44-8D55-2E66F77A8B01.DB");
        QTest::newRow("guid with a folder") << QByteArray("x/A1000001-3333-4C44-8D55-2E66F77A8B01.db");
        QTest::newRow("hyphens out of place") << QByteArray("A10000013-333-4C44-8D55-2E66F77A8B01.db");
        QTest::newRow("guid and more") << QByteArray("A1000001-3333-4C44-8D55-2E66F77A8B01.db.db");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("missing answer database") << QByteArray("A1000009-3333-4C44-8D55-2E66F77A8B09.db");
    }

    void testDowndbRefusesAnyOtherName()
    {
        QFETCH(QByteArray, name);
        QVERIFY(writeFile(appdir + "client.xml", "<doc><passwd>secret</passwd></doc>"));
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx")), QByteArray("+OK"));
        writeJournal(2);
        const QByteArray reply = standby("/backserver/downdb?name=" + name);
        QVERIFY2(statusLine(reply).startsWith("HTTP/1.1 404"), reply.constData());
        QVERIFY(!reply.contains("secret"));
        QCOMPARE(filesIn(appdir + "back", "*.db").size(), 2);
    }

    void testDowndbSendsAnAnswerDatabaseAndTakesItOffTheChangedList()
    {
        const QString path = appdir + "zvproxydata/db/" + kAnswerDb;
        {
            QMutexLocker locker(&lists.lock);
            lists.allfiles.insert(path, QString());
            lists.changedfiles.insert(path, QString());
        }
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx")), QByteArray("+OK"));
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/studentFilelist")), "+OK" + QByteArray(kAnswerDb) + ",");
        QCOMPARE(QString::fromUtf8(ZvWebTestClient::bodyOf(standby("/backserver/studentAlllist"))),
                 "+OK" + QString(kAnswerDb) + "," + ZvCommon::GetFileMd5(path) + ",");
        const QByteArray reply = standby(QByteArray("/backserver/downdb?name=") + kAnswerDb);
        QVERIFY(ZvWebTestClient::headerOf(reply).contains("application/octet-stream"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(ZvWebTestClient::bodyOf(reply), file.readAll());
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/studentFilelist")), QByteArray("+OK"));
        QMutexLocker locker(&lists.lock);
        QVERIFY(lists.allfiles.contains(path));
        lists.allfiles.clear();
    }

    void testFullCopyEmptiesTheJournal()
    {
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx")), QByteArray("+OK"));
        writeJournal(5);
        QVERIFY(writeFile(appdir + "back/old.db.bak", "handed out"));
        const QByteArray reply = standby("/backserver/downdb?name=proxy.db");
        QCOMPARE(statusLine(reply), QByteArray("HTTP/1.1 200"));
        QCOMPARE(filesIn(appdir + "back", "*"), QStringList());
        QVERIFY(writeFile(appdir + "copy.db", ZvWebTestClient::bodyOf(reply)));
        tzvmodelparent copy(nullptr);
        copy.databasename = QStringLiteral("copy.db");
        QCOMPARE(copy.Getobjliststr("select Examination_School_schoolName from Examination_School", 1),
                 QString("示范实验中学"));
        QFile::remove(appdir + "copy.db");
    }

    // Writers journal inserts while the full copy is cut: afterwards every
    // insert is in the copy or in the journal left behind, never in both.
    void testJournalCutLeavesNoWriteInBothOrNeither()
    {
        QCOMPARE(ZvWebTestClient::bodyOf(standby("/backserver/connect.ashx")), QByteArray("+OK"));
        tzvmodelparent cleaner(nullptr);
        QVERIFY(cleaner.updatesql(QByteArray("delete from RuRA_Message_Message")));
        const int saved = backdataflag;
        backdataflag = 1;
        // Each writer writes its rows while the copy is cut, then a few more
        // once it has been cut, so that both sides of the cut hold rows
        // however the threads are scheduled.
        const int writers = 4;
        const int each = 120;
        const int after = 10;
        std::atomic<int> failures{0};
        std::atomic<bool> cut{false};
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back([w, each, after, &failures, &cut] {
                tzvmodelparent writer(nullptr);
                for (int n = 0; n < each + after; ++n) {
                    if (n == each) {
                        while (!cut.load())
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    QString sql = QString("insert into RuRA_Message_Message(RuRA_Message_Message_guid) values('w%1-%2')")
                                      .arg(w)
                                      .arg(n);
                    if (!writer.addsql(sql))
                        ++failures;
                }
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(filesIn(appdir + "back", "*.db").size() >= 40, 30000);
        const QByteArray reply = standby("/backserver/downdb?name=proxy.db");
        cut = true;
        for (std::thread &thread : threads)
            thread.join();
        backdataflag = saved;
        QCOMPARE(failures.load(), 0);
        QCOMPARE(statusLine(reply), QByteArray("HTTP/1.1 200"));

        QVERIFY(writeFile(appdir + "copy.db", ZvWebTestClient::bodyOf(reply)));
        tzvmodelparent copy(nullptr);
        copy.databasename = QStringLiteral("copy.db");
        const QString inCopy = copy.Getobjliststr("select RuRA_Message_Message_guid from RuRA_Message_Message", 1);
        QFile::remove(appdir + "copy.db");
        QSet<QString> copied;
        for (const QString &id : inCopy.split(',', Qt::SkipEmptyParts))
            copied.insert(id);
        QSet<QString> journalled;
        const QRegularExpression value("values\\('([^']+)'\\)");
        for (const QString &name : filesIn(appdir + "back", "*.db")) {
            QString text;
            QVERIFY(ZvCommon::getStrFromFile(appdir + "back/" + name, text));
            const QRegularExpressionMatch match = value.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            journalled.insert(match.captured(1));
        }
        QVERIFY(!copied.isEmpty());
        QVERIFY(!journalled.isEmpty());
        QCOMPARE(QSet<QString>(copied).intersect(journalled), QSet<QString>());
        QCOMPARE(copied.size() + journalled.size(), writers * (each + after));
    }
};

ZV_TEST(TestStandbyChain)
#include "tst_standbychain.moc"
