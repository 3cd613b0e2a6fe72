// The entries of the standby journal: which texts a standby runs, which
// files it copies, what it refuses; a batch applies whole or not at all;
// the record base journals a photo name as a file entry.
#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvjournalentry.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

const char kSchema[] = "create table Examination_Student(Examination_Student_guid text primary key,"
                       " Examination_Student_code text, Examination_Student_dbstate integer);"
                       "create table RuRA_Message_Message(RuRA_Message_Message_guid text, RuRA_Message_Message_to text);"
                       "create table zvjournalpending(name text, sql text);"
                       "insert into Examination_Student values('G1','1001',0);";

const char kGuidDb[] = "A1000001-3333-4C44-8D55-2E66F77A8B01.db";

} // namespace

class TestJournalEntry : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString savedDir;
    QByteArray savedEnv;

    QString db() const { return appdir + "proxy.db"; }

    bool write(const QString &name, const QByteArray &sql)
    {
        // Made anew as the room server replaces its files: through the gate.
        if (!TzvSqlitectrol::wholeFile(appdir + name, [&] { return ZvCommon::WriteStrFromFile(appdir + name, QByteArray()); }))
            return false;
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = name;
        return sqlite.exectran(sql);
    }

    QString value(const QString &sql)
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        return sqlite.readquery(sql, ",", "|");
    }

private slots:
    void initTestCase()
    {
        savedDir = appdir;
        savedEnv = qgetenv("ZV_APPDIR");
        appdir = dir.path() + "/";
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
    }

    void cleanupTestCase()
    {
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
    }

    void init() { QVERIFY(write("proxy.db", kSchema)); }

    void testFileOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file");
        QTest::newRow("photo") << "20260101.jpg" << "pic/20260101.jpg";
        QTest::newRow("photo, letters and signs") << "ab_C-1.2.jpg" << "pic/ab_C-1.2.jpg";
        QTest::newRow("answer database") << kGuidDb << QString("db/") + kGuidDb;
        QTest::newRow("answer database, lower case") << QString(kGuidDb).toLower() << "";
        QTest::newRow("statement") << "update t set n=1" << "";
        QTest::newRow("photo in a folder") << "../x.jpg" << "";
        QTest::newRow("hidden") << ".x.jpg" << "";
        QTest::newRow("question image") << "91E2F3A4-9999-4C00-9D11-8E22F33A4B01.png"
                                        << "pic/91E2F3A4-9999-4C00-9D11-8E22F33A4B01.png";
        QTest::newRow("picture suffix, upper case") << "A1.GIF" << "pic/A1.GIF";
        QTest::newRow("long suffix") << "1001.jpeg2" << "";
        QTest::newRow("no suffix") << "1001" << "";
        QTest::newRow("database suffix") << "1001.DB" << "";
        QTest::newRow("quote") << "a'b.jpg" << "";
        QTest::newRow("blank") << "a b.jpg" << "";
        QTest::newRow("semicolon") << "a;b.jpg" << "";
        QTest::newRow("suffix alone") << ".jpg" << "";
        QTest::newRow("too long") << QString(130, 'a') + ".jpg" << "";
    }

    void testFileOf()
    {
        QFETCH(QString, text);
        QFETCH(QString, file);
        QCOMPARE(ZvJournalEntry::fileOf(text), file);
        if (!file.isEmpty())
            QVERIFY(ZvJournalEntry::isFileName(file));
    }

    void testParse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("statements"); // -1: refused
        QTest::addColumn<QStringList>("files");
        QTest::newRow("insert") << QByteArray("insert into Examination_Student values('G2','1002',0);") << 1
                                << QStringList();
        QTest::newRow("joined entries")
            << QByteArray("update Examination_Student set Examination_Student_dbstate=1 where Examination_Student_code='1001';"
                          "delete from RuRA_Message_Message where RuRA_Message_Message_to='x';;"
                          "insert into RuRA_Message_Message values('a;b','c''d');")
            << 3 << QStringList();
        QTest::newRow("functions and sub-selects")
            << QByteArray("update Examination_Student set Examination_Student_code=upper('x') where "
                          "Examination_Student_guid in (select Examination_Student_guid from Examination_Student);")
            << 1 << QStringList();
        QTest::newRow("file entries among statements")
            << QByteArray("zvfile pic/1001.jpg;insert into Examination_Student values('G3','1003',0);zvfile db/")
                   + kGuidDb + ";zvfile pic/1001.jpg;"
            << 1 << QStringList({"pic/1001.jpg", QString("db/") + kGuidDb});
        QTest::newRow("empty") << QByteArray("") << 0 << QStringList();
        QTest::newRow("cut at a zero byte")
            << QByteArray("insert into Examination_Student values('G4','1004',0);\0drop table x;", 67) << 1
            << QStringList();
        QTest::newRow("select") << QByteArray("select * from Examination_Student;") << -1 << QStringList();
        QTest::newRow("drop") << QByteArray("insert into Examination_Student values('G5','5',0);drop table Examination_Student;")
                              << -1 << QStringList();
        QTest::newRow("create") << QByteArray("create table x(n);") << -1 << QStringList();
        QTest::newRow("attach") << QByteArray("attach database 'x.db' as x;") << -1 << QStringList();
        QTest::newRow("pragma") << QByteArray("pragma key='x';") << -1 << QStringList();
        QTest::newRow("transaction") << QByteArray("commit;") << -1 << QStringList();
        QTest::newRow("schema table") << QByteArray("delete from sqlite_master;") << -1 << QStringList();
        QTest::newRow("schema read") << QByteArray("insert into RuRA_Message_Message select name, sql from sqlite_master;")
                                     << -1 << QStringList();
        QTest::newRow("journal rows") << QByteArray("delete from zvjournalpending;") << -1 << QStringList();
        QTest::newRow("unknown table") << QByteArray("insert into other values(1);") << -1 << QStringList();
        QTest::newRow("parameter") << QByteArray("update Examination_Student set Examination_Student_code=?;") << -1
                                   << QStringList();
        QTest::newRow("extension") << QByteArray("update Examination_Student set Examination_Student_code=load_extension('x');")
                                   << -1 << QStringList();
        QTest::newRow("replace") << QByteArray("replace into Examination_Student values('G1','1',0);") << -1
                                 << QStringList();
        QTest::newRow("leading comment") << QByteArray("-- x\ndrop table Examination_Student;") << -1
                                         << QStringList();
        QTest::newRow("bare photo name") << QByteArray("1001.jpg;") << -1 << QStringList();
        QTest::newRow("file outside its folder") << QByteArray("zvfile pic/../../client.xml;") << -1 << QStringList();
        QTest::newRow("file of another folder") << QByteArray("zvfile ../proxy.db;") << -1 << QStringList();
        QTest::newRow("file entry without end") << QByteArray("zvfile pic/1001.jpg") << -1 << QStringList();
        QTest::newRow("garbage") << QByteArray("hello world;") << -1 << QStringList();
        QTest::newRow("unterminated quote") << QByteArray("insert into Examination_Student values('G6") << -1
                                            << QStringList();
    }

    void testParse()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, statements);
        QFETCH(QStringList, files);
        ZvJournalEntry::Batch batch;
        QString error;
        const bool parsed = ZvJournalEntry::parse(db(), text, &batch, &error);
        QCOMPARE(parsed, statements >= 0);
        if (!parsed) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(batch.statements.size(), statements);
        QCOMPARE(batch.files, files);
        // What was accepted also runs.
        QVERIFY2(ZvJournalEntry::apply(db(), batch, &error), qPrintable(error));
    }

    void testBatchAppliesWholeOrNotAtAll()
    {
        ZvJournalEntry::Batch batch;
        QString error;
        // The third statement breaks the primary key: the first two go too.
        const QByteArray text = "update Examination_Student set Examination_Student_dbstate=2;"
                                "insert into Examination_Student values('G7','1007',0);"
                                "insert into Examination_Student values('G1','again',0);";
        QVERIFY(ZvJournalEntry::parse(db(), text, &batch, &error));
        QVERIFY(!ZvJournalEntry::apply(db(), batch, &error));
        QVERIFY(error.contains("UNIQUE"));
        QCOMPARE(value("select count(*) from Examination_Student"), QString("1"));
        QCOMPARE(value("select Examination_Student_dbstate from Examination_Student"), QString("0"));
        // Without it, both are in.
        batch.statements.removeLast();
        QVERIFY(ZvJournalEntry::apply(db(), batch, &error));
        QCOMPARE(value("select count(*) from Examination_Student where Examination_Student_dbstate=2"), QString("1"));
        QCOMPARE(value("select count(*) from Examination_Student"), QString("2"));
    }

    void testApplyRefusesWhatParseRefuses()
    {
        ZvJournalEntry::Batch batch;
        batch.statements << "insert into Examination_Student values('G8','1008',0);" << "drop table Examination_Student;";
        QString error;
        QVERIFY(!ZvJournalEntry::apply(db(), batch, &error));
        QCOMPARE(value("select count(*) from Examination_Student"), QString("1"));
    }

    void testCheckDatabase()
    {
        QVERIFY(ZvJournalEntry::checkDatabase(db()));
        QByteArray bytes;
        QVERIFY(ZvCommon::getByteFromFile(db(), bytes));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "cut.db", bytes.left(bytes.size() / 2)));
        QVERIFY(!ZvJournalEntry::checkDatabase(appdir + "cut.db"));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "noise.db", QByteArray(4096, 'x')));
        QVERIFY(!ZvJournalEntry::checkDatabase(appdir + "noise.db"));
        QVERIFY(!ZvJournalEntry::checkDatabase(appdir + "missing.db"));
        QVERIFY(!QFile::exists(appdir + "missing.db"));
    }

    void testRecordJournalsPhotoAsFileEntry()
    {
        const int savedFlag = backdataflag;
        backdataflag = 1;
        QDir(appdir + "back").removeRecursively();
        tzvmodelparent record(nullptr);
        QCOMPARE(record.WriteBackdatatoMessage("1001.jpg"), QString("OK"));
        QCOMPARE(record.WriteBackdatatoMessage("delete from RuRA_Message_Message"), QString("OK"));
        backdataflag = savedFlag;
        const QStringList files = QDir(appdir + "back").entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        QByteArray text;
        for (const QString &file : files) {
            QByteArray one;
            QVERIFY(ZvCommon::getByteFromFile(appdir + "back/" + file, one));
            text += one;
        }
        QCOMPARE(text, QByteArray("zvfile pic/1001.jpg;delete from RuRA_Message_Message;"));
        ZvJournalEntry::Batch batch;
        QString error;
        QVERIFY(ZvJournalEntry::parse(db(), text, &batch, &error));
        QCOMPARE(batch.files, QStringList("pic/1001.jpg"));
        QCOMPARE(batch.statements.size(), 1);
    }
};

ZV_TEST(TestJournalEntry)
#include "tst_zvjournalentry.moc"
