// The local data reset on a private program folder: what is set aside and
// where, what goes, what is made again, which backup of proxy.db is kept.
#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvlocalreset.h"
#include "zvproxydb.h"
#include "zvsyncfolder.h"
#include "zvtest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest/QtTest>

namespace {

const char *const kLeftovers[] = {"config/clearrecordtime.da", "config/back.da", "stuinfo.db", "paper.db",
                                  "config/soft.da", "papermodule.xml", "zvproxydata/printrecord.html"};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A room database holding one school.
bool writeRoomData(const QString &name, const QString &school = "第一中学")
{
    if (!ZvProxyDb::create(appdir + name))
        return false;
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = name;
    return sqlite.exectran("insert into Examination_School(Examination_School_guid,Examination_School_schoolName) "
                           "values('S1','" + school.toUtf8() + "');");
}

// The folders under resetback/ (absolute paths).
QStringList asideFolders()
{
    QStringList folders;
    for (const QString &name : QDir(appdir + "resetback").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << appdir + "resetback/" + name;
    return folders;
}

QString schoolIn(const QString &name)
{
    tzvmodelparent reader(nullptr);
    reader.databasename = name;
    return reader.Getobjliststr("select Examination_School_schoolName from Examination_School", 1);
}

// Every file under folder, by its path there, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(folder.size() + 1), readFile(path));
    }
    return files;
}

// What a set-aside killed at stage leaves in folder: "marked" (the mark
// alone), "copied" (and proxy.db copied) or "moved" (and the answer
// databases moved); proxy.db itself is still the room.
bool leaveUnfinished(const QString &folder, const QString &stage, bool room)
{
    if (!writeFile(folder + "/unfinished", ZvProxyDb::templateBytes()))
        return false;
    // The room went on after the kill: the copy is older than proxy.db.
    if (stage != "marked" && room && !writeRoomData(folder.mid(appdir.size()) + "/proxy.db", "旧名"))
        return false;
    return stage != "moved" || QDir().rename(appdir + "zvproxydata/db", folder + "/db");
}

} // namespace

class TestLocalReset : public QObject
{
    Q_OBJECT

private slots:
    void testReset_data()
    {
        QTest::addColumn<QString>("proxy");      // "data", "template", "garbage", "none"
        QTest::addColumn<QString>("backup");     // what backproxy holds before: "old", "data", "none"
        QTest::addColumn<bool>("answers");       // an answer database is there
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keptBackup"); // what backproxy holds after
        QTest::addColumn<QString>("asideProxy"); // what the folder's proxy.db holds: "data", "garbage", "none"
        QTest::newRow("mode 1 keeps the data") << "data" << "old" << true << 1 << "data" << "data";
        QTest::newRow("mode 1 without proxy.db keeps the backup") << "none" << "old" << true << 1 << "old" << "none";
        QTest::newRow("mode 1 on reset data keeps the first backup") << "template" << "data" << true << 1 << "data"
                                                                     << "none";
        QTest::newRow("mode 1 keeps an unreadable proxy.db") << "garbage" << "none" << true << 1 << "garbage"
                                                             << "garbage";
        QTest::newRow("mode 0 makes no backup") << "data" << "old" << true << 0 << "old" << "data";
        QTest::newRow("room data without answers") << "data" << "none" << false << 1 << "data" << "data";
        QTest::newRow("nothing there") << "none" << "none" << false << 1 << "none" << "";
        QTest::newRow("a reset room") << "template" << "none" << false << 1 << "none" << "";
    }

    void testReset()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, backup);
        QFETCH(bool, answers);
        QFETCH(int, mode);
        QFETCH(QString, keptBackup);
        QFETCH(QString, asideProxy);
        ZvSyncFolder folder;
        if (proxy == "data")
            QVERIFY(writeRoomData("proxy.db"));
        else if (proxy == "template")
            QVERIFY(writeFile(appdir + "proxy.db", ZvProxyDb::templateBytes()));
        else if (proxy == "garbage")
            QVERIFY(writeFile(appdir + "proxy.db", "garbage"));
        if (backup == "old")
            QVERIFY(writeFile(appdir + "backproxy", "old"));
        else if (backup == "data")
            QVERIFY(writeRoomData("backproxy"));
        for (const char *name : kLeftovers)
            QVERIFY(writeFile(appdir + name, "x"));
        if (answers)
            QVERIFY(writeFile(appdir + "zvproxydata/db/A.db", "answers"));
        QVERIFY(writeFile(appdir + "zvproxydata/dbback/p1.bak", "pool"));
        QVERIFY(writeFile(appdir + "back/1.db", "journal"));
        studentcount = 7;

        QString err = "unchanged";
        QString aside;
        QVERIFY(ZvLocalReset::run(err, mode, &aside));
        QCOMPARE(err, QString("unchanged"));
        QCOMPARE(studentcount.load(), 0);
        tzvmodelparent reader(nullptr);
        QCOMPARE(reader.Getobjliststr("select count(1) from Examination_School", 1), QString("0"));
        QCOMPARE(QDir(appdir + "zvproxydata/db").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(QDir(appdir + "back").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QVERIFY(QDir(appdir + "zvproxydata/db").exists());
        QVERIFY(!QDir(appdir + "zvproxydata/dbback").exists());
        for (const char *name : kLeftovers)
            QVERIFY2(!QFile::exists(appdir + name), name);
        if (keptBackup == "none")
            QVERIFY(!QFile::exists(appdir + "backproxy"));
        else if (keptBackup == "data")
            QCOMPARE(schoolIn("backproxy"), QString("第一中学"));
        else
            QCOMPARE(readFile(appdir + "backproxy"), keptBackup.toUtf8());

        // The room's data in one dated folder under the program folder, named in log.txt.
        if (asideProxy.isEmpty()) {
            QCOMPARE(aside, QString());
            QCOMPARE(asideFolders(), QStringList());
            return;
        }
        QCOMPARE(asideFolders(), QStringList{aside});
        QVERIFY(QRegularExpression("/resetback/\\d{14}$").match(aside).hasMatch());
        QVERIFY(readFile(appdir + "log.txt").contains(("本地数据已移至" + aside).toUtf8()));
        QCOMPARE(readFile(aside + "/db/A.db"), answers ? QByteArray("answers") : QByteArray());
        const QString relative = aside.mid(appdir.size());
        if (asideProxy == "data")
            QCOMPARE(schoolIn(relative + "/proxy.db"), QString("第一中学"));
        else if (asideProxy == "garbage")
            QCOMPARE(readFile(aside + "/proxy.db"), QByteArray("garbage"));
        else
            QVERIFY(!QFile::exists(aside + "/proxy.db"));
    }

    // A second reset the same second takes a folder of its own; the first
    // backup of proxy.db stays.
    void testTwoResetsKeepBothRooms()
    {
        ZvSyncFolder folder;
        QVERIFY(writeRoomData("proxy.db"));
        QVERIFY(writeFile(appdir + "zvproxydata/db/A.db", "first"));
        QString err;
        QString first = ZvLocalReset::newAsideFolder();
        QVERIFY(ZvLocalReset::run(err, 1, &first));
        QVERIFY(writeFile(appdir + "zvproxydata/db/B.db", "second"));
        QString second = ZvLocalReset::newAsideFolder();
        QVERIFY(second != first);
        QVERIFY(ZvLocalReset::run(err, 1, &second));
        QCOMPARE(readFile(first + "/db/A.db"), QByteArray("first"));
        QCOMPARE(readFile(second + "/db/B.db"), QByteArray("second"));
        QCOMPARE(schoolIn("backproxy"), QString("第一中学"));
    }

    // A set-aside a kill cut short is finished by the next one, into the same
    // folder: that folder, named in log.txt, holds every answer database
    // (those that came since beside the earlier ones) and a fresh copy of
    // proxy.db.
    void testKilledSetAsideIsFinishedInItsFolder_data()
    {
        QTest::addColumn<QString>("stage"); // see leaveUnfinished
        QTest::addColumn<bool>("room");     // proxy.db holds the room, else the template
        QTest::addColumn<bool>("later");    // an answer database came after the kill
        QTest::addColumn<QStringList>("kept"); // files in the folder afterwards
        QTest::newRow("killed after the move") << "moved" << true << false << QStringList{"db/A.db", "proxy.db"};
        QTest::newRow("answers came after the move")
            << "moved" << true << true << QStringList{"db-2/B.db", "db/A.db", "proxy.db"};
        QTest::newRow("killed before the move") << "copied" << true << true << QStringList{"db/A.db", "db/B.db", "proxy.db"};
        QTest::newRow("killed after marking") << "marked" << true << false << QStringList{"db/A.db", "proxy.db"};
        // Nothing left to set aside: the folder is still finished and named.
        QTest::newRow("answers alone, killed after the move") << "moved" << false << false << QStringList{"db/A.db"};
    }

    void testKilledSetAsideIsFinishedInItsFolder()
    {
        QFETCH(QString, stage);
        QFETCH(bool, room);
        QFETCH(bool, later);
        QFETCH(QStringList, kept);
        ZvSyncFolder folder;
        if (room)
            QVERIFY(writeRoomData("proxy.db"));
        else
            QVERIFY(writeFile(appdir + "proxy.db", ZvProxyDb::templateBytes()));
        QVERIFY(writeFile(appdir + "zvproxydata/db/A.db", "first"));
        const QString killed = appdir + "resetback/20200101080000";
        QVERIFY(leaveUnfinished(killed, stage, room));
        if (later)
            QVERIFY(writeFile(appdir + "zvproxydata/db/B.db", "second"));

        QString err;
        QString aside;
        QVERIFY(ZvLocalReset::run(err, 1, &aside));
        QCOMPARE(aside, killed);
        QCOMPARE(asideFolders(), QStringList{killed});
        const QByteArray log = readFile(appdir + "log.txt");
        QCOMPARE(log.count("本地数据已移至"), 1);
        QVERIFY(log.contains(("本地数据已移至" + killed + "\n").toUtf8()));
        const QMap<QString, QByteArray> files = filesUnder(killed);
        QCOMPARE(files.keys(), kept);
        for (const QString &name : kept) {
            if (name.endsWith("A.db"))
                QCOMPARE(files.value(name), QByteArray("first"));
            else if (name.endsWith("B.db"))
                QCOMPARE(files.value(name), QByteArray("second"));
        }
        if (room) {
            QCOMPARE(schoolIn(killed.mid(appdir.size()) + "/proxy.db"), QString("第一中学"));
            QCOMPARE(schoolIn("backproxy"), QString("第一中学"));
        }
        QCOMPARE(schoolIn("proxy.db"), QString());
        QCOMPARE(QDir(appdir + "zvproxydata/db").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        // The next reset takes a folder of its own.
        QVERIFY(writeRoomData("proxy.db", "第二中学"));
        QString next;
        QVERIFY(ZvLocalReset::run(err, 0, &next));
        QCOMPARE(asideFolders(), (QStringList{killed, next}));
        QCOMPARE(filesUnder(next).keys(), QStringList{"proxy.db"});
        for (const QString &name : kept)
            QCOMPARE(filesUnder(killed).value(name), files.value(name));
        QCOMPARE(schoolIn(next.mid(appdir.size()) + "/proxy.db"), QString("第二中学"));
    }

    // proxy.db cannot be replaced: nothing of the room moves, the answers
    // stay where the room finds them. A folder a killed set-aside left stays
    // unfinished and is finished once proxy.db is free.
    void testOccupiedProxyDbLeavesTheRoomInPlace_data()
    {
        QTest::addColumn<bool>("killedBefore");
        QTest::newRow("first set-aside") << false;
        QTest::newRow("after a killed set-aside") << true;
    }

    void testOccupiedProxyDbLeavesTheRoomInPlace()
    {
        QFETCH(bool, killedBefore);
        ZvSyncFolder folder;
        const QString killed = appdir + "resetback/20200101080000";
        if (killedBefore) {
            QVERIFY(writeFile(appdir + "zvproxydata/db/B.db", "earlier"));
            QVERIFY(leaveUnfinished(killed, "moved", false));
        }
        QVERIFY(QDir().mkpath(appdir + "proxy.db")); // cannot be opened for writing
        for (const char *name : kLeftovers)
            QVERIFY(writeFile(appdir + name, "x"));
        QVERIFY(writeFile(appdir + "zvproxydata/db/A.db", "answers"));
        QVERIFY(writeFile(appdir + "back/1.db", "journal"));
        studentcount = 7;
        QString err;
        QString aside;
        QVERIFY(!ZvLocalReset::run(err, 0, &aside));
        QCOMPARE(err, appdir + "proxy.db文件被占用。");
        QCOMPARE(aside, QString());
        QCOMPARE(studentcount.load(), 7);
        QCOMPARE(readFile(appdir + "zvproxydata/db/A.db"), QByteArray("answers"));
        QCOMPARE(readFile(appdir + "back/1.db"), QByteArray("journal"));
        for (const char *name : kLeftovers)
            QVERIFY2(QFile::exists(appdir + name), name);
        QVERIFY(readFile(appdir + "log.txt").contains("本地数据移出失败"));
        QCOMPARE(asideFolders(), killedBefore ? QStringList{killed} : QStringList());

        // Once proxy.db is free the room goes aside whole, into the killed
        // set-aside's folder if there was one.
        QVERIFY(QDir(appdir + "proxy.db").removeRecursively());
        QVERIFY(writeRoomData("proxy.db"));
        QVERIFY(ZvLocalReset::run(err, 0, &aside));
        QCOMPARE(asideFolders(), QStringList{aside});
        QCOMPARE(aside == killed, killedBefore);
        QCOMPARE(readFile(aside + (killedBefore ? "/db-2/A.db" : "/db/A.db")), QByteArray("answers"));
        if (killedBefore)
            QCOMPARE(readFile(aside + "/db/B.db"), QByteArray("earlier"));
        QCOMPARE(schoolIn(aside.mid(appdir.size()) + "/proxy.db"), QString("第一中学"));
    }
};

ZV_TEST(TestLocalReset)
#include "tst_zvlocalreset.moc"
