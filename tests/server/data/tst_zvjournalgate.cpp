// The journal gate's database pieces: the pending journal rows the cut
// drops, and the read of a keyed file as one committed state.
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvjournalgate.h"
#include "zvtest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

class TestJournalGate : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString savedDir;
    QByteArray savedEnv;

    // A new keyed file (an empty file that the first keyed write fills) and
    // the statements separated by ";", one at a time.
    bool write(const QString &name, const QByteArray &sql)
    {
        if (!ZvCommon::WriteStrFromFile(appdir + name, QByteArray()))
            return false;
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = name;
        for (const QByteArray &statement : sql.split(';')) {
            if (!statement.trimmed().isEmpty() && !sqlite.execsql(QString::fromUtf8(statement)))
                return false;
        }
        return true;
    }

    QString value(const QString &name, const QString &sql)
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = name;
        return sqlite.readquery(sql, ",", ",");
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

    void testCutDropsPendingRows()
    {
        QVERIFY(write("pending.db", "create table t(n integer);insert into t values(1);"
                                    "create table zvjournalpending(name text, sql text);"
                                    "insert into zvjournalpending values('a.db','insert into t values(2)');"));
        QVERIFY(ZvJournalGate::dropPending(appdir + "pending.db"));
        QCOMPARE(value("pending.db", "select count(*) from zvjournalpending"), QString("0"));
        QCOMPARE(value("pending.db", "select count(*) from t"), QString("1"));
    }

    void testCutWithoutPendingTable()
    {
        QVERIFY(write("plain.db", "create table t(n integer);insert into t values(1);"));
        QVERIFY(ZvJournalGate::dropPending(appdir + "plain.db"));
        QVERIFY(!ZvJournalGate::dropPending(appdir + "missing.db"));
        QVERIFY(!QFile::exists(appdir + "missing.db")); // nothing made
    }

    void testReadDatabase()
    {
        QVERIFY(write("read.db", "create table t(n integer);insert into t values(7);"));
        QByteArray bytes;
        QVERIFY(ZvJournalGate::readDatabase(appdir + "read.db", &bytes));
        QFile file(appdir + "read.db");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(bytes, file.readAll());
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "garbage.db", QByteArray("not a database at all, 0123456789")));
        QVERIFY(!ZvJournalGate::readDatabase(appdir + "garbage.db", &bytes));
        QVERIFY(!ZvJournalGate::readDatabase(appdir + "missing.db", &bytes));
    }
};

ZV_TEST(TestJournalGate)
#include "tst_zvjournalgate.moc"
