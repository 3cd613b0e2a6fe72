// The replication worker on both machines. Standby: its passes against a
// main server on 127.0.0.1 that serves the /backserver/ exchange from a
// folder of its own (as the real one does: the secret, the journal handed
// out 52 files at a time and set aside until released or given back, the
// copies, the lists), with faults to order. Main: the watched answer
// databases and their lists. The two real programs meet in the zvapp tests.
#include "tzvfileback.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvkilledwrite.h"
#include "zvproxydb.h"
#include "zvsqlcipher.h"
#include "zvsyncfolder.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

#include <sqlite3.h>

namespace {

const char kSecret[] = "room-301-standby";
const char kResetTime[] = "2026-06-20 08:00:00";
const QString kA = "A1000001-3333-4C44-8D55-2E66F77A8B01.db";
const QString kB = "B1000001-3333-4C44-8D55-2E66F77A8B01.db";
const QString kC = "C1000001-3333-4C44-8D55-2E66F77A8B01.db";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The requests without the network layer's repeats of one request.
QStringList collapsed(const QStringList &requests)
{
    QStringList once;
    for (const QString &request : requests) {
        if (once.isEmpty() || once.last() != request)
            once << request;
    }
    return once;
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

void setSecret(const QString &secret)
{
    QDir().mkpath(appdir + "config");
    QSettings ini(appdir + "config/security.ini", QSettings::IniFormat);
    ini.setValue("standby/secret", secret);
    ini.sync();
}

QString query(const QString &sql, const QString &db = "proxy.db")
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = db;
    return sqlite.readquery(sql, ",", "|");
}

bool run(const QByteArray &sql, const QString &db)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = db;
    return sqlite.exectran(sql);
}

// The database at path in the write-ahead log's mode.
bool writeAhead(const QString &path)
{
    sqlite3 *db = ZvSqlCipher::openKeyed(path, SQLITE_OPEN_READWRITE, 10000);
    const bool ok = db && sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A keyed database with a row of its own, as an answer database is one.
bool answerDb(const QString &path, const QByteArray &tag)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    return ZvProxyDb::create(path)
           && run("insert into Examination_Student(Examination_Student_guid) values('" + tag + "');", path);
}

QByteArray message(int i)
{
    return "insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_to) values('m"
           + QByteArray::number(i) + "','x');";
}

// A main server of the /backserver/ exchange, serving its folder. One
// request per connection.
class FakeMain : public QTcpServer
{
public:
    explicit FakeMain(const QString &folder)
        : root(folder)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return QString("http://127.0.0.1:%1/").arg(serverPort()); }

    // Journal files in write order.
    void journal(const QList<QByteArray> &texts)
    {
        QDir().mkpath(root + "back");
        for (const QByteArray &text : texts)
            writeFile(root + QString("back/20260620%1{x}.db").arg(++written, 6, 10, QLatin1Char('0')), text);
    }

    // The paths asked for, without "backserver/".
    QStringList requests;
    // Journal files handed out per proxysql.
    QList<int> batches;
    // Paths (the part before "?") whose requests are done but not answered,
    // once per entry (the network layer sends a request again once or twice
    // when its connection closes before the reply).
    QStringList dropOnce;
    void drop(const QString &route, int times)
    {
        for (int i = 0; i < times; ++i)
            dropOnce << route;
    }
    // Paths answered only after this hook ran (it may run event loops).
    std::function<void(const QString &)> beforeReply;
    // Answers for the lists instead of the folder's ("+OK" + ...).
    QByteArray allList;
    QByteArray changedList;
    bool stall = false; // the whole copy of proxy.db never comes

    QString root;

private:
    int written = 0;

    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        buffers.remove(socket);
        const QByteArray target = head.split(' ').value(1);
        QString path = QString::fromUtf8(target).mid(QString("/backserver/").size());
        const QString name = path.section("?name=", 1);
        const QString route = path.section('?', 0, 0);
        requests << path;
        if (!head.contains(QByteArray("\r\nX-ZV-Standby: ") + kSecret + "\r\n")
            && !head.endsWith(QByteArray("\r\nX-ZV-Standby: ") + kSecret)) {
            send(socket, 404, "not found");
            return;
        }
        int status = 200;
        const QByteArray body = answer(route, name, &status);
        if (dropOnce.removeOne(route)) {
            socket->abort();
            return;
        }
        if (route == "downdb" && name == "proxy.db" && stall)
            return; // held until the standby leaves
        if (beforeReply)
            beforeReply(path);
        send(socket, status, body);
    }

    QByteArray answer(const QString &route, const QString &name, int *status)
    {
        if (route == "proxysyntime")
            return "+OK" + readFile(root + "config/clearrecordtime.da");
        if (route == "proxysql") {
            QByteArray text = "+OK";
            // A batch out is handed out again.
            const QStringList out = filesIn(root + "back", "*.bak");
            for (const QString &file : out)
                text += readFile(root + "back/" + file);
            if (!out.isEmpty()) {
                batches << out.size();
                return text;
            }
            int handed = 0;
            for (const QString &file : filesIn(root + "back", "*.db")) {
                if (handed == 52)
                    break;
                text += readFile(root + "back/" + file);
                QFile::rename(root + "back/" + file, root + "back/" + file + ".bak");
                ++handed;
            }
            batches << handed;
            return text;
        }
        if (route == "removesqlfile" || route == "recoverfile") {
            for (const QString &file : filesIn(root + "back", "*.bak")) {
                if (route == "removesqlfile")
                    QFile::remove(root + "back/" + file);
                else
                    QFile::rename(root + "back/" + file, root + "back/" + file.chopped(4));
            }
            return "+OK";
        }
        if (route == "studentAlllist") {
            if (!allList.isNull())
                return allList;
            QByteArray text = "+OK";
            for (const QString &file : filesIn(root + "zvproxydata/db", "*.db"))
                text += file.toUtf8() + "," + ZvCommon::GetFileMd5(root + "zvproxydata/db/" + file).toUtf8() + ",";
            return text;
        }
        if (route == "studentFilelist")
            return changedList.isNull() ? QByteArray("+OK") : changedList;
        QString file;
        if (route == "downdb" && name == "proxy.db") {
            for (const QString &journal : filesIn(root + "back", "*"))
                QFile::remove(root + "back/" + journal);
            file = root + "proxy.db";
        } else if (route == "downdb") {
            file = root + "zvproxydata/db/" + name;
        } else if (route == "downfile") {
            file = root + "zvproxydata/" + name;
        }
        if (file.isEmpty() || !QFile::exists(file)) {
            *status = 404;
            return "not found";
        }
        return readFile(file);
    }

    static void send(QTcpSocket *socket, int status, const QByteArray &body)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
                      + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"
                      + body);
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> buffers;
};

} // namespace

class TestStandbyReplication : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvSyncFolder> folder;
    std::unique_ptr<FakeMain> main;
    std::unique_ptr<tzvFileBack> worker;
    QStringList messages;

    QString mainRoot() const { return appdir + "mainserver/"; }

    // A standby worker on this thread; the passes run when called.
    void startStandby()
    {
        worker.reset(new tzvFileBack);
        connect(worker.get(), &tzvFileBack::showmsg, this, [this](const QString &text) { messages << text; });
        worker->setmainurl(main->url());
        worker->inidata();
        worker->dbtimer->stop();
    }

    void databasePass()
    {
        main->requests.clear();
        main->batches.clear();
        worker->getProxyFile();
        worker->filetimer->stop();
    }

    void filePass()
    {
        main->requests.clear();
        worker->getChangeFiel();
    }

    int standbyMessages() { return query("select count(*) from RuRA_Message_Message").toInt(); }

private slots:
    void init()
    {
        folder.reset(new ZvSyncFolder);
        messages.clear();
        setSecret(kSecret);
        QVERIFY(ZvProxyDb::create(appdir + "proxy.db"));
        QVERIFY(QDir().mkpath(mainRoot() + "config"));
        QVERIFY(ZvProxyDb::create(mainRoot() + "proxy.db"));
        QVERIFY(run("insert into Examination_Student(Examination_Student_guid,Examination_Student_code) "
                    "values('G1','1001');",
                    "mainserver/proxy.db"));
        QVERIFY(writeFile(mainRoot() + "config/clearrecordtime.da", kResetTime));
        main.reset(new FakeMain(mainRoot()));
        QVERIFY(main->isListening());
    }

    void cleanup()
    {
        worker.reset();
        main.reset();
        folder.reset();
    }

    // The first pass copies proxy.db whole, then replays 120 journal files
    // as 52, 52 and 16, each batch released.
    void testFirstPassCopiesAndReplaysInBatches()
    {
        QList<QByteArray> texts;
        for (int i = 0; i < 120; ++i)
            texts << message(i);
        main->journal(texts);
        // Journal files written before the copy go with it; these come after.
        startStandby();
        main->beforeReply = [this, texts](const QString &path) {
            if (path == "downdb?name=proxy.db")
                main->journal(texts);
        };
        databasePass();
        QCOMPARE(main->requests,
                 QStringList({"proxysyntime", "downdb?name=proxy.db", "proxysql", "removesqlfile", "proxysql",
                              "removesqlfile", "proxysql", "removesqlfile", "proxysql"}));
        QCOMPARE(main->batches, QList<int>({52, 52, 16, 0}));
        QCOMPARE(query("select Examination_Student_code from Examination_Student"), QString("1001"));
        QCOMPARE(standbyMessages(), 120);
        QCOMPARE(readFile(appdir + "config/back.da"), QByteArray(kResetTime));
        QVERIFY(!QFile::exists(appdir + "config/backbatch.da"));
        QVERIFY(!QFile::exists(appdir + "proxy.db.copy"));
        QCOMPARE(filesIn(mainRoot() + "back", "*"), QStringList());
        QCOMPARE(messages, QStringList());

        // Unchanged reset time: replay only.
        main->beforeReply = nullptr;
        main->journal({message(500), message(501), message(502)});
        databasePass();
        QCOMPARE(main->requests, QStringList({"proxysyntime", "proxysql", "removesqlfile", "proxysql"}));
        QCOMPARE(standbyMessages(), 123);
        // Nothing new: one request for the journal.
        databasePass();
        QCOMPARE(main->requests, QStringList({"proxysyntime", "proxysql"}));

        // The main server's data were reset: a full copy again, even after a restart.
        QVERIFY(writeFile(mainRoot() + "config/clearrecordtime.da", "2026-06-21 08:00:00"));
        startStandby();
        databasePass();
        QCOMPARE(main->requests.mid(0, 2), QStringList({"proxysyntime", "downdb?name=proxy.db"}));
        QCOMPARE(standbyMessages(), 0);
        QCOMPARE(readFile(appdir + "config/back.da"), QByteArray("2026-06-21 08:00:00"));
    }

    void testMainNeverResetKeepsTheFilesGoing()
    {
        QFile::remove(mainRoot() + "config/clearrecordtime.da");
        startStandby();
        databasePass();
        QCOMPARE(messages, QStringList("主管理机还未同步数据,请检查网络。"));
        QCOMPARE(main->requests, QStringList("proxysyntime"));
        QVERIFY(!QFile::exists(appdir + "config/back.da"));
        // The first database pass to end starts the student files' pass.
        worker->getProxyFile();
        QVERIFY(worker->filetimer->isActive());
        QCOMPARE(worker->filetimer->interval(), 3000);
    }

    void testWrongSecretCopiesNothing()
    {
        const QByteArray own = readFile(appdir + "proxy.db");
        QVERIFY(writeFile(mainRoot() + "zvproxydata/db/" + kA, QByteArray(2000, 'a')));
        setSecret("another-secret");
        startStandby();
        databasePass();
        filePass();
        QCOMPARE(messages, QStringList({"获取管理机历史同步时间失败,请检查网络。", "考试管理机未成功返回值"}));
        QCOMPARE(readFile(appdir + "proxy.db"), own);
        QVERIFY(!QFile::exists(appdir + "config/back.da"));
        QCOMPARE(filesIn(appdir + "zvproxydata/db", "*"), QStringList());
    }

    // A batch that does not apply whole: kept under back/, not released,
    // nothing of it applied, and the next pass copies proxy.db whole.
    void testFailedBatchForcesFullCopy_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("unknown table") << QByteArray("insert into nosuchtable values(1);");
        QTest::newRow("statement failing as it runs")
            << QByteArray("update Examination_Student set Examination_Student_dbstate=abs(-9223372036854775808);");
        QTest::newRow("schema change") << QByteArray("drop table Examination_Student;");
        QTest::newRow("attach") << QByteArray("attach database 'x.db' as x;");
        QTest::newRow("photo missing on the main server") << QByteArray("zvfile pic/9999.jpg;");
        QTest::newRow("file outside its folder") << QByteArray("zvfile pic/../../client.xml;");
        QTest::newRow("plain text") << QByteArray("1001.jpg;");
    }

    void testFailedBatchForcesFullCopy()
    {
        QFETCH(QByteArray, bad);
        startStandby();
        databasePass();
        QCOMPARE(readFile(appdir + "config/back.da"), QByteArray(kResetTime));
        main->journal({message(1), bad, message(2)});
        const QByteArray batch = message(1) + bad + message(2);
        databasePass();
        QCOMPARE(main->requests.mid(0, 2), QStringList({"proxysyntime", "proxysql"}));
        QVERIFY(!main->requests.contains("removesqlfile"));
        QCOMPARE(standbyMessages(), 0);
        const QStringList kept = filesIn(appdir + "back", "*.db");
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().startsWith('{') && kept.first().endsWith("}.db"));
        QCOMPARE(readFile(appdir + "back/" + kept.first()), batch);
        QCOMPARE(messages, QStringList(QString::fromUtf8(batch) + "更新失败,请手动执行。"));
        QVERIFY(!QFile::exists(appdir + "config/back.da"));
        // The batch stays set aside on the main server until the copy.
        QCOMPARE(filesIn(mainRoot() + "back", "*.bak").size(), 3);
        databasePass();
        QCOMPARE(main->requests, QStringList({"proxysyntime", "downdb?name=proxy.db", "proxysql"}));
        QCOMPARE(filesIn(mainRoot() + "back", "*"), QStringList());
        QCOMPARE(readFile(appdir + "config/back.da"), QByteArray(kResetTime));
    }

    void testFileEntryCopiesThePhoto()
    {
        QVERIFY(writeFile(mainRoot() + "zvproxydata/pic/1001.jpg", QByteArray("JPEG\0bytes", 10)));
        startStandby();
        databasePass();
        main->journal({"zvfile pic/1001.jpg;", message(7)});
        databasePass();
        QCOMPARE(main->requests,
                 QStringList({"proxysyntime", "proxysql", "downfile?name=pic/1001.jpg", "removesqlfile", "proxysql"}));
        QCOMPARE(readFile(appdir + "zvproxydata/pic/1001.jpg"), QByteArray("JPEG\0bytes", 10));
        QVERIFY(!QFile::exists(appdir + "zvproxydata/pic/1001.jpg.copy"));
        QCOMPARE(standbyMessages(), 1);
    }

    // A batch whose reply was lost once comes again with the next request.
    void testLostReplyGetsTheSameBatch()
    {
        startStandby();
        databasePass();
        main->journal({message(1), message(2)});
        main->journal({message(3)});
        main->drop("proxysql", 1);
        databasePass();
        QCOMPARE(main->requests, QStringList({"proxysyntime", "proxysql", "proxysql", "removesqlfile", "proxysql"}));
        QCOMPARE(main->batches, QList<int>({3, 3, 0}));
        QCOMPARE(standbyMessages(), 3);
        QCOMPARE(messages, QStringList());
    }

    // A batch whose reply did not come at all is given back and replayed next time.
    void testLostBatchIsGivenBack()
    {
        startStandby();
        databasePass();
        main->journal({message(1), message(2)});
        main->drop("proxysql", 5);
        databasePass();
        main->dropOnce.clear();
        QCOMPARE(messages, QStringList("考试管理机未成功下载数据"));
        QCOMPARE(collapsed(main->requests), QStringList({"proxysyntime", "proxysql", "recoverfile"}));
        QCOMPARE(filesIn(mainRoot() + "back", "*.db").size(), 2);
        QVERIFY(!QFile::exists(appdir + "config/backbatch.da"));
        databasePass();
        QCOMPARE(main->requests, QStringList({"proxysyntime", "proxysql", "removesqlfile", "proxysql"}));
        QCOMPARE(standbyMessages(), 2);

        // Given back neither: asked again before anything else.
        main->journal({message(3)});
        main->drop("proxysql", 5);
        main->drop("recoverfile", 5);
        databasePass();
        main->dropOnce.clear();
        QVERIFY(QFile::exists(appdir + "config/backbatch.da"));
        databasePass();
        QCOMPARE(main->requests, QStringList({"proxysyntime", "recoverfile", "proxysql", "removesqlfile", "proxysql"}));
        QCOMPARE(standbyMessages(), 3);
    }

    // A batch applied but not confirmed released is released before the next.
    void testUnconfirmedReleaseIsAskedAgain()
    {
        startStandby();
        databasePass();
        main->journal({message(1)});
        main->drop("removesqlfile", 5);
        databasePass();
        main->dropOnce.clear();
        QCOMPARE(collapsed(main->requests), QStringList({"proxysyntime", "proxysql", "removesqlfile"}));
        QCOMPARE(messages, QStringList("考试管理机未成功删除已同步数据"));
        QCOMPARE(standbyMessages(), 1);
        main->journal({message(2)});
        databasePass();
        QCOMPARE(main->requests, QStringList({"proxysyntime", "removesqlfile", "proxysql", "removesqlfile", "proxysql"}));
        QCOMPARE(standbyMessages(), 2);
    }

    // A run that ended with a batch out starts with a whole copy.
    void testBatchOutAtStartMakesFullCopy()
    {
        startStandby();
        databasePass();
        QVERIFY(writeFile(appdir + "config/backbatch.da", "1"));
        startStandby();
        databasePass();
        QCOMPARE(main->requests.mid(0, 2), QStringList({"proxysyntime", "downdb?name=proxy.db"}));
        QVERIFY(!QFile::exists(appdir + "config/backbatch.da"));
    }

    // A copy that is too short or does not open leaves the local data alone.
    void testBadCopyKeepsTheLocalData_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("999 bytes") << 999;
        QTest::newRow("1000 bytes, not a database") << 1000;
    }

    void testBadCopyKeepsTheLocalData()
    {
        QFETCH(int, size);
        QVERIFY(writeFile(appdir + "zvproxydata/db/" + kA, QByteArray(2000, 'a')));
        const QByteArray own = readFile(appdir + "proxy.db");
        QVERIFY(writeFile(mainRoot() + "proxy.db", QByteArray(size, 'x')));
        startStandby();
        databasePass();
        QCOMPARE(messages, QStringList("下载主库失败"));
        QCOMPARE(readFile(appdir + "proxy.db"), own);
        QVERIFY(QFile::exists(appdir + "zvproxydata/db/" + kA));
        QVERIFY(!QFile::exists(appdir + "proxy.db.copy"));
        QVERIFY(!QFile::exists(appdir + "config/back.da"));
    }

    // A tick of the database pass while it waits for proxy.db does nothing.
    void testTickDuringTheCopyDoesNothing()
    {
        startStandby();
        int ticks = 0;
        main->beforeReply = [&](const QString &path) {
            if (path != "downdb?name=proxy.db")
                return;
            const int before = main->requests.size();
            worker->getProxyFile();
            ++ticks;
            QCOMPARE(main->requests.size(), before);
        };
        databasePass();
        QCOMPARE(ticks, 1);
        QCOMPARE(main->requests.count("proxysyntime"), 1);
        QCOMPARE(readFile(appdir + "config/back.da"), QByteArray(kResetTime));
    }

    // A start while a pass waits (the settings reloaded) lets no second pass
    // in; the waiting one ends as it would have.
    void testStartDuringAPassLetsNoSecondPassIn()
    {
        startStandby();
        int ticks = 0;
        main->beforeReply = [&](const QString &path) {
            if (path != "downdb?name=proxy.db")
                return;
            const int before = main->requests.size();
            worker->inidata();
            worker->getProxyFile();
            worker->getChangeFiel();
            ++ticks;
            QCOMPARE(main->requests.size(), before + 2); // the two lists of the file pass only
        };
        databasePass();
        QCOMPARE(ticks, 1);
        QCOMPARE(main->requests.count("proxysyntime"), 1);
        QCOMPARE(main->requests.count("downdb?name=proxy.db"), 1);
        QCOMPARE(readFile(appdir + "config/back.da"), QByteArray(kResetTime));
        QCOMPARE(query("select Examination_Student_code from Examination_Student"), QString("1001"));
    }

    // The student files: missing and different ones from the whole list,
    // then the changed ones; a body of 999 bytes, or one that is no whole
    // database, is no copy and leaves the standby's file as it was.
    void testStudentFiles()
    {
        const QString mainDb = mainRoot() + "zvproxydata/db/";
        QVERIFY(answerDb(mainDb + kA, "a"));
        QVERIFY(answerDb(mainDb + kB, "b"));
        QVERIFY(answerDb(mainDb + kC, "c"));
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/db"));
        QVERIFY(QFile::copy(mainDb + kA, appdir + "zvproxydata/db/" + kA));
        QVERIFY(answerDb(appdir + "zvproxydata/db/" + kB, "x"));
        startStandby();
        filePass();
        QCOMPARE(main->requests, QStringList({"studentAlllist", "downdb?name=" + kB, "downdb?name=" + kC,
                                              "studentFilelist"}));
        for (const QString &name : {kA, kB, kC})
            QCOMPARE(readFile(appdir + "zvproxydata/db/" + name), readFile(mainDb + name));
        QCOMPARE(messages, QStringList());

        // Nothing differs: only the lists; a changed one comes all the same.
        main->changedList = "+OK" + kA.toUtf8() + ",";
        filePass();
        QCOMPARE(main->requests, QStringList({"studentAlllist", "studentFilelist", "downdb?name=" + kA}));

        // Names that are no answer database are refused; a short body is no copy.
        const QByteArray kept = readFile(appdir + "zvproxydata/db/" + kC);
        QVERIFY(writeFile(mainDb + kC, QByteArray(999, 'd')));
        main->allList = "+OK../client.xml,X," + kC.toUtf8() + ",0123,";
        main->changedList = "+OK";
        filePass();
        QCOMPARE(main->requests, QStringList({"studentAlllist", "downdb?name=" + kC, "studentFilelist"}));
        QCOMPARE(messages, QStringList({"备份学生文件../client.xml出错", "备份学生文件" + kC + "出错"}));
        QCOMPARE(readFile(appdir + "zvproxydata/db/" + kC), kept);

        // A whole body that is no database (a damaged page, another file) neither.
        messages.clear();
        main->allList = QByteArray();
        QByteArray damaged = readFile(mainDb + kA);
        damaged.replace(100, 1000, QByteArray(1000, 'z'));
        for (const QByteArray &body : {QByteArray(1000, 'c'), damaged}) {
            QVERIFY(writeFile(mainDb + kC, body));
            filePass();
            QCOMPARE(readFile(appdir + "zvproxydata/db/" + kC), kept);
        }
        QCOMPARE(messages, QStringList({"备份学生文件" + kC + "出错", "备份学生文件" + kC + "出错"}));
        QCOMPARE(filesIn(appdir + "zvproxydata/db", "*").size(), 3);

        // "+OK" alone: nothing to fetch; the changed list is asked all the same.
        messages.clear();
        main->allList = "+OK";
        filePass();
        QCOMPARE(main->requests, QStringList({"studentAlllist", "studentFilelist"}));
        QCOMPARE(messages, QStringList());
    }

    // A whole copy replaces proxy.db only, in one step: the answer databases
    // stay (the file pass compares them), what the earlier room kept under
    // back/ and its synchronisation files go, and no copy or log of one is
    // left beside the files. A stop that left copies: they go at the start.
    void testWholeCopyKeepsTheAnswersAndLeavesNothingBeside()
    {
        QVERIFY(answerDb(appdir + "zvproxydata/db/" + kA, "a"));
        const QByteArray answers = readFile(appdir + "zvproxydata/db/" + kA);
        QVERIFY(writeFile(appdir + "back/{kept}.db", "update x;"));
        QVERIFY(writeFile(appdir + "stuinfo.db", "old school"));
        QVERIFY(writeFile(appdir + "config/clearrecordtime.da", "2026-01-01 08:00:00"));
        // What a stop in an earlier copy left.
        QVERIFY(writeFile(appdir + "proxy.db.copy-wal", QByteArray(4096, 'w')));
        QVERIFY(writeFile(appdir + "zvproxydata/db/" + kB + ".copy", "half"));
        // The main server's file in the write-ahead log's mode, as the room server keeps it.
        QVERIFY(writeAhead(mainRoot() + "proxy.db"));
        startStandby();
        QVERIFY(!QFile::exists(appdir + "proxy.db.copy-wal"));
        QVERIFY(!QFile::exists(appdir + "zvproxydata/db/" + kB + ".copy"));
        databasePass();
        QCOMPARE(messages, QStringList());
        QCOMPARE(query("select Examination_Student_code from Examination_Student"), QString("1001"));
        QCOMPARE(readFile(appdir + "zvproxydata/db/" + kA), answers);
        QCOMPARE(filesIn(appdir + "back", "*"), QStringList());
        for (const char *gone : {"stuinfo.db", "config/clearrecordtime.da", "proxy.db.copy", "proxy.db.copy-wal",
                                 "proxy.db.copy-shm"})
            QVERIFY2(!QFile::exists(appdir + gone), gone);
        QCOMPARE(readFile(appdir + "config/back.da"), QByteArray(kResetTime));
    }

    // An answer database fetched over a local one that a kill left with its
    // journal (from the whole list, or for a file entry of the journal): the
    // journal goes with the file it belongs to, and the copy reads as the
    // main server's file.
    void testFetchedAnswerDatabaseMeetsNoOldJournal_data()
    {
        QTest::addColumn<bool>("entry");
        QTest::newRow("from the whole list") << false;
        QTest::newRow("for a file entry of the journal") << true;
    }

    void testFetchedAnswerDatabaseMeetsNoOldJournal()
    {
        QFETCH(bool, entry);
        QVERIFY(answerDb(mainRoot() + "zvproxydata/db/" + kA, "main"));
        const QString local = appdir + "zvproxydata/db/" + kA;
        startStandby();
        databasePass(); // the first copy of proxy.db
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/db"));
        QVERIFY(ZvTest::leaveKilledWrite(local));
        if (entry) {
            main->journal({"zvfile db/" + kA.toUtf8() + ";", message(7)});
            databasePass();
        } else {
            filePass();
        }
        QVERIFY2(main->requests.contains("downdb?name=" + kA), qPrintable(main->requests.join(' ')));
        QCOMPARE(query("select Examination_Student_guid from Examination_Student", "zvproxydata/db/" + kA),
                 QString("main"));
        QCOMPARE(query("pragma integrity_check", "zvproxydata/db/" + kA), QString("ok"));
        QVERIFY(!QFile::exists(ZvSqlCipher::journalPath(local)));
        QCOMPARE(messages, QStringList());
    }

    // The teardown while a pass waits on its own thread: the thread ends at
    // once, and nothing local changed.
    void testStopEndsAWaitingPass()
    {
        const QByteArray own = readFile(appdir + "proxy.db");
        main->stall = true;
        tzvFilebackThread thread;
        auto *threaded = new tzvFileBack;
        threaded->moveToThread(&thread);
        thread.start();
        threaded->setmainurl(main->url());
        threaded->inidata();
        QTRY_VERIFY_WITH_TIMEOUT(main->requests.contains("downdb?name=proxy.db"), 20000);
        threaded->requeststop();
        thread.quit();
        QVERIFY(thread.wait(10000));
        delete threaded;
        QCOMPARE(readFile(appdir + "proxy.db"), own);
        QVERIFY(!QFile::exists(appdir + "config/back.da"));
    }
};

// The main server's side: the answer databases watched and listed.
class TestMainFileLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvSyncFolder> folder;
    std::unique_ptr<tzvFileBack> worker;
    QStringList messages;

    QString db(const QString &name) const { return appdir + "zvproxydata/db/" + name; }

    QString md5(const QString &name) const { return ZvCommon::GetFileMd5(db(name)); }

    void startMain(int watchlimit = 0)
    {
        worker.reset(new tzvFileBack);
        if (watchlimit > 0)
            worker->watchlimit = watchlimit;
        connect(worker.get(), &tzvFileBack::showmsg, this, [this](const QString &text) { messages << text; });
        worker->inidata();
    }

    static void append(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(bytes);
    }

private slots:
    void init()
    {
        folder.reset(new ZvSyncFolder);
        messages.clear();
        QVERIFY(writeFile(db(kB), "b"));
        QVERIFY(writeFile(db(kA), "a"));
    }

    void cleanup()
    {
        worker.reset();
        folder.reset();
    }

    void testBackupOffListsNothing()
    {
        worker.reset(new tzvFileBack);
        worker->addFileTowatch(db(kC));
        QCOMPARE(worker->GetUpdatefilename("AllList"), QString("+OK"));
        QCOMPARE(worker->GetUpdatefilename("UpdateMap"), QString("+OK"));
    }

    void testListsInPathOrder()
    {
        startMain();
        QCOMPARE(worker->GetUpdatefilename("AllList"),
                 "+OK" + kA + "," + md5(kA) + "," + kB + "," + md5(kB) + ",");
        QCOMPARE(worker->GetUpdatefilename("UpdateMap"), QString("+OK"));
        QCOMPARE(worker->GetUpdatefilename("other"), "+OK" + kA + "," + kB + ",");
        // A paper given after the start: listed at once.
        QVERIFY(writeFile(db(kC), "c"));
        worker->addFileTowatch(db(kC));
        QVERIFY(worker->GetUpdatefilename("AllList").endsWith(kC + "," + md5(kC) + ","));
    }

    void testChangedFilesUntilServed()
    {
        startMain();
        QTRY_VERIFY(worker->watcher && worker->watcher->files().size() == 2);
        append(db(kB), "more");
        QTRY_COMPARE(worker->GetUpdatefilename("UpdateMap"), "+OK" + kB + ",");
        worker->removechangedfile(db(kB));
        QCOMPARE(worker->GetUpdatefilename("UpdateMap"), QString("+OK"));
        append(db(kB), "again");
        QTRY_COMPARE(worker->GetUpdatefilename("UpdateMap"), "+OK" + kB + ",");
    }

    // A file replaced by another is watched again at its new inode.
    void testReplacedFileIsWatchedAgain()
    {
        startMain();
        QTRY_VERIFY(worker->watcher && worker->watcher->files().size() == 2);
        {
            QSaveFile replacement(db(kA));
            QVERIFY(replacement.open(QIODevice::WriteOnly));
            replacement.write("new a");
            QVERIFY(replacement.commit());
        }
        QTRY_COMPARE(worker->GetUpdatefilename("UpdateMap"), "+OK" + kA + ",");
        QTRY_VERIFY(worker->watcher->files().contains(db(kA)));
        worker->removechangedfile(db(kA));
        QTest::qWait(200); // the replacement's late events
        worker->removechangedfile(db(kA));
        append(db(kA), "and more");
        QTRY_COMPARE(worker->GetUpdatefilename("UpdateMap"), "+OK" + kA + ",");
    }

    // A file that appears without being announced is listed and watched.
    void testNewFileInTheFolderIsListed()
    {
        startMain();
        QTRY_VERIFY(worker->watcher && worker->watcher->files().size() == 2);
        QVERIFY(writeFile(db(kC), "c"));
        QTRY_VERIFY(worker->GetUpdatefilename("AllList").contains(kC + "," + md5(kC) + ","));
        QTRY_VERIFY(worker->watcher->files().contains(db(kC)));
        // Not a database: not listed.
        QVERIFY(writeFile(db("notes.txt"), "x"));
        QVERIFY(writeFile(db(kC + "-journal"), "x"));
        QTest::qWait(300);
        QVERIFY(!worker->GetUpdatefilename("AllList").contains("notes"));
        QVERIFY(!worker->GetUpdatefilename("AllList").contains("journal"));
    }

    // Past the limit files are listed but not watched, and a log line says so.
    void testWatchesStayWithinTheLimit()
    {
        QVERIFY(writeFile(db(kC), "c"));
        startMain(3); // the folder and two files
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY(messages.first().contains("系统上限(3)"));
        QCOMPARE(worker->watcher->files().size() + worker->watcher->directories().size(), 3);
        QCOMPARE(worker->GetUpdatefilename("AllList").count(','), 6);
        // More files: still one line.
        QVERIFY(writeFile(db("D1000001-3333-4C44-8D55-2E66F77A8B01.db"), "d"));
        QTRY_COMPARE(worker->GetUpdatefilename("AllList").count(','), 8);
        QTest::qWait(200);
        QCOMPARE(messages.size(), 1);
    }
};

ZV_TEST(TestStandbyReplication)
ZV_TEST(TestMainFileLists)
#include "tst_standbyreplication.moc"
