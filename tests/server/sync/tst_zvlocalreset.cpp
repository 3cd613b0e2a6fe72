// The local data reset on a private program folder: what is set aside and
// where, what goes, what is made again, which backup of proxy.db is kept.
#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvlocalreset.h"
#include "zvproxydb.h"
#include "zvsyncfolder.h"
#include "zvtest.h"

#include <QDir>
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
bool writeRoomData(const QString &name)
{
    if (!ZvProxyDb::create(appdir + name))
        return false;
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = name;
    return sqlite.exectran("insert into Examination_School(Examination_School_guid,Examination_School_schoolName) "
                           "values('S1','第一中学');");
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

    // proxy.db cannot be replaced: nothing of the room moves, the answers
    // stay where the room finds them.
    void testOccupiedProxyDbLeavesTheRoomInPlace()
    {
        ZvSyncFolder folder;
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
        QCOMPARE(asideFolders(), QStringList());
    }
};

ZV_TEST(TestLocalReset)
#include "tst_zvlocalreset.moc"
