// The two forms of the central statements' pieces, each MariaDB form run on
// the test server through the ODBC driver name "SQL SERVER"; the dialect is
// asked of the connection; a failing central statement is logged without
// its connection text or bound values; a read that fails is told from one
// that finds nothing.
#include "zvtest.h"

#include "zvcentralquery.h"
#include "zvcommon.h"

#include <QDirIterator>
#include <QTemporaryDir>

namespace {

QString odbc(const QString &password)
{
    return "server=127.0.0.1;port=" + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database="
           + qEnvironmentVariable("ZV_MYSQL_DB") + ";uid=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";pwd=" + password;
}

} // namespace

class tst_ZvSqlDialect : public QObject
{
    Q_OBJECT

private slots:
    void testPiecesRenderAndRun_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("sqlserver");
        QTest::addColumn<QString>("mariadb");
        QTest::addColumn<QString>("value"); // of the MariaDB form run on the test server
        const QString guid = "'9a1c1f4e-2b3d-4c5e-8f90-a1b2c3d4e5f6'";
        QTest::newRow("top") << "top" << "select top 1 x from (select 'b' x union select 'a') t order by x"
                             << "select x from (select 'b' x union select 'a') t order by x limit 1" << "a";
        QTest::newRow("dbo table") << "table" << "select count(*) from dbo.T" << "select count(*) from T" << "";
        QTest::newRow("other database") << "database" << "select count(*) from zvtest2.dbo.T"
                                        << "select count(*) from zvtest2.T" << "";
        QTest::newRow("guid as text") << "guid" << "select convert(varchar(38), " + guid + ")"
                                      << "select cast(" + guid + " as char(38))" << guid.mid(1, 36);
        QTest::newRow("joined texts") << "concat" << "select 'a'+'考'+'1'" << "select concat('a','考','1')" << "a考1";
    }
    void testPiecesRenderAndRun()
    {
        QFETCH(QString, piece);
        QFETCH(QString, sqlserver);
        QFETCH(QString, mariadb);
        QFETCH(QString, value);
        auto render = [&](const ZvSqlDialect &d) {
            const QString sub = "(select 'b' x union select 'a') t";
            if (piece == "top")
                return "select " + d.top(1) + "x from " + sub + " order by x" + d.limit(1);
            if (piece == "table")
                return "select count(*) from " + d.table("T");
            if (piece == "database")
                return "select count(*) from " + d.table("zvtest2", "T");
            if (piece == "guid")
                return "select " + d.guidText("'9a1c1f4e-2b3d-4c5e-8f90-a1b2c3d4e5f6'");
            return "select " + d.concat({"'a'", "'考'", "'1'"});
        };
        QCOMPARE(render(ZvSqlDialect(ZvSqlDialect::SqlServer)), sqlserver);
        QCOMPARE(render(ZvSqlDialect(ZvSqlDialect::MariaDb)), mariadb);
        if (value.isEmpty())
            return;
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server");
        ZvCentralQuery central(odbc(qEnvironmentVariable("ZV_MYSQL_PASSWORD")));
        QCOMPARE(central.dialect().dbms(), ZvSqlDialect::MariaDb);
        QCOMPARE(central.rows(render(central.dialect())).value(1).first().toString(), value);
    }

    void testDatabaseNamesArePlain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("letters digits underscore") << "lishi_jc2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("quote") << "a'b" << false;
        QTest::newRow("dot") << "a.dbo" << false;
        QTest::newRow("blank") << "a b" << false;
        QTest::newRow("chinese") << "历史库" << false;
    }
    void testDatabaseNamesArePlain()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(ZvSqlDialect::isDatabaseName(name), plain);
    }

    void testFailedReadIsToldFromAnEmptyOne_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("failed");
        QTest::newRow("rows") << "" << "select 1 as v union select 2" << 2 << false;
        QTest::newRow("no row") << "" << "select 1 as v from dual where 1=0" << 0 << false;
        QTest::newRow("missing table") << "" << "select * from no_such_table" << 0 << true;
        QTest::newRow("refused account") << "Wrong-Pass-9" << "select 1 as v" << 0 << true;
    }
    void testFailedReadIsToldFromAnEmptyOne()
    {
        QFETCH(QString, password);
        QFETCH(QString, sql);
        QFETCH(int, rows);
        QFETCH(bool, failed);
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server");
        QTemporaryDir folder;
        const QString saved = appdir;
        appdir = folder.path() + "/";
        ZvCentralQuery central(odbc(password.isEmpty() ? qEnvironmentVariable("ZV_MYSQL_PASSWORD") : password));
        QCOMPARE(central.rows(sql).size(), rows);
        QCOMPARE(central.failed(), failed);
        QCOMPARE(central.row(sql).isEmpty(), rows == 0);
        QCOMPARE(central.failed(), failed);
        QCOMPARE(central.exec(sql) < 0, failed);
        QCOMPARE(central.failed(), failed);
        // The next call is judged on its own.
        central.rows("select * from no_such_table");
        QVERIFY(central.failed());
        central.rows("select 1 as v from dual where 1=0");
        QCOMPARE(central.failed(), !password.isEmpty());
        appdir = saved;
    }

    void testBoundValuesAndFailuresKeepSecretsOutOfTheLog()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server");
        QTemporaryDir folder;
        const QString saved = appdir;
        appdir = folder.path() + "/";
        {
            ZvCentralQuery central(odbc(qEnvironmentVariable("ZV_MYSQL_PASSWORD")));
            // A value with quotes reaches the server as it is.
            QCOMPARE(central.rows("select ? as v", {"a'b\"c"}).value(1).value("v").toString(), QString("a'b\"c"));
            QCOMPARE(central.exec("select no_such_column from dual where 1=?", {"Secret-Value-7"}), -1);
            QVERIFY(!central.errtext.isEmpty());
        }
        {
            ZvCentralQuery refused(odbc("Wrong-Pass-9"));
            QVERIFY(!refused.open());
        }
        QString logs;
        QDirIterator it(folder.path() + "/log", QDir::Files);
        while (it.hasNext()) {
            QString text;
            ZvCommon::getStrFromFile(it.next(), text);
            logs += text;
        }
        appdir = saved;
        QVERIFY(logs.contains("no_such_column"));
        QVERIFY(logs.contains("打不开的中心数据库"));
        for (const QString &secret : {QString("Secret-Value-7"), QString("Wrong-Pass-9"),
                                      qEnvironmentVariable("ZV_MYSQL_PASSWORD"), QString("server=")})
            QVERIFY2(!logs.contains(secret), qPrintable(secret));
    }
};

ZV_TEST(tst_ZvSqlDialect)
#include "tst_zvsqldialect.moc"
