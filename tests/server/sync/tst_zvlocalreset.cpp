// The local data reset on a private program folder: what goes, what is
// made again, which backup of proxy.db is kept.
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
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keptBackup"); // what backproxy holds after
        QTest::newRow("mode 1 keeps the data") << "data" << "old" << 1 << "data";
        QTest::newRow("mode 1 without proxy.db keeps the backup") << "none" << "old" << 1 << "old";
        QTest::newRow("mode 1 on reset data keeps the first backup") << "template" << "data" << 1 << "data";
        QTest::newRow("mode 1 keeps an unreadable proxy.db") << "garbage" << "none" << 1 << "garbage";
        QTest::newRow("mode 0 overwrites in place") << "data" << "old" << 0 << "old";
        QTest::newRow("nothing there") << "none" << "none" << 1 << "none";
    }

    void testReset()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, backup);
        QFETCH(int, mode);
        QFETCH(QString, keptBackup);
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
        QVERIFY(writeFile(appdir + "zvproxydata/db/A.db", "answers"));
        QVERIFY(writeFile(appdir + "zvproxydata/dbback/p1.bak", "pool"));
        QVERIFY(writeFile(appdir + "back/1.db", "journal"));
        studentcount = 7;

        QString err = "unchanged";
        QVERIFY(ZvLocalReset::run(err, mode));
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
    }

    void testTwoResetsKeepTheFirstBackup()
    {
        ZvSyncFolder folder;
        QVERIFY(writeRoomData("proxy.db"));
        QString err;
        QVERIFY(ZvLocalReset::run(err, 1));
        QVERIFY(ZvLocalReset::run(err, 1));
        QCOMPARE(schoolIn("backproxy"), QString("第一中学"));
    }

    void testOccupiedProxyDbLeavesTheLeftovers()
    {
        ZvSyncFolder folder;
        QVERIFY(QDir().mkpath(appdir + "proxy.db")); // cannot be opened for writing
        for (const char *name : kLeftovers)
            QVERIFY(writeFile(appdir + name, "x"));
        QVERIFY(writeFile(appdir + "zvproxydata/db/A.db", "answers"));
        QVERIFY(writeFile(appdir + "back/1.db", "journal"));
        studentcount = 7;
        QString err;
        QVERIFY(!ZvLocalReset::run(err, 0));
        QCOMPARE(err, appdir + "proxy.db文件被占用。");
        QCOMPARE(studentcount.load(), 7);
        QVERIFY(!QDir(appdir + "zvproxydata/db").exists());
        QVERIFY(!QDir(appdir + "back").exists());
        for (const char *name : kLeftovers)
            QVERIFY2(QFile::exists(appdir + name), name);
    }
};

ZV_TEST(TestLocalReset)
#include "tst_zvlocalreset.moc"
