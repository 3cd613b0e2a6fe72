// QtSql access against the private MariaDB of scripts/test-services.sh,
// through ODBC ("SQL SERVER" resolved to the MariaDB ODBC driver) and through
// QMYSQL. Tests that need the server skip when its environment is absent;
// the connection-text and report tests run everywhere.
#include "tzvdatabasectrol.h"
#include "zvcommon.h"
#include "zvtest.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

bool haveServer()
{
    return !env("ZV_MYSQL_PORT").isEmpty();
}

// A text for kind ("MSSQL" or "MYSQL") to the test server's database db.
QString connection(const QString &kind, const QString &db, const QString &password = env("ZV_MYSQL_PASSWORD"))
{
    const QString target = "server=" + env("ZV_MYSQL_HOST") + ";port=" + env("ZV_MYSQL_PORT")
                           + ";database=" + db;
    if (kind == "MYSQL")
        return target + ";user=" + env("ZV_MYSQL_USER") + ";password=" + password;
    return target + ";uid=" + env("ZV_MYSQL_USER") + ";pwd=" + password;
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // closed again when server goes
}

} // namespace

// QSKIP leaves only the function it stands in, so this is a macro.
#define REQUIRE_SERVER()                                                                           \
    if (!haveServer())                                                                             \
    QSKIP("MariaDB test service not running (bash scripts/test-services.sh start, then source "    \
          "$ZV_BUILD/test-services.env)")

class TstTzvDataBaseCtrol : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QObject m_owner; // stands in for the record that owns the access object

    std::unique_ptr<TZVDataBaseCtrol> ctrl(const QString &kind, const QString &text)
    {
        auto c = std::make_unique<TZVDataBaseCtrol>(&m_owner);
        c->dbtype = kind;
        c->connectstr = text;
        return c;
    }

    QStringList reports() const
    {
        return QDir(m_dir->path() + "/log").entryList(QDir::Files, QDir::Name);
    }

    QString reportText(const QString &name) const
    {
        QFile file(m_dir->path() + "/log/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("odbc") << "MSSQL";
        QTest::newRow("mysql") << "MYSQL";
    }

    // Examination_Student with two rows, made fresh in the first test database.
    void makeStudents(const QString &kind)
    {
        auto c = ctrl(kind, connection(kind, env("ZV_MYSQL_DB")));
        QVERIFY(c->queryexec(QMap<int, QString>{
            {1, "drop table if exists Examination_Student"},
            {2, "create table Examination_Student(Examination_Student_guid varchar(40),"
                " Examination_Student_name varchar(40), FK_Examination_School_Student_Guid varchar(40),"
                " Examination_Student_age int) engine=InnoDB"},
            {3, "insert into Examination_Student values ('g1', '张三', 's1', 17), ('g2', 'b', 's2', 18)"}}));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_dir->path()).mkpath("log"));
        appdir = m_dir->path() + "/";
        m_owner.setProperty("tablename", "Examination_Student");
    }

    void cleanup()
    {
        appdir = QStringLiteral("/");
        m_dir.reset();
    }

    void testMysqlConnectionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        const QString port = QString::number(closedPort());
        QTest::newRow("all keys") << "server=127.0.0.1;port=" + port + ";database=d;user=u;password=p"
                                  << "127.0.0.1" << port.toInt() << "d" << "u" << "p";
        QTest::newRow("password holding equals signs")
            << "server=127.0.0.1;port=" + port + ";password=a=b=;user=u" << "127.0.0.1" << port.toInt() << ""
            << "u" << "a=b=";
        QTest::newRow("no port") << "server=127.0.0.1;database=d" << "127.0.0.1" << 0 << "d" << "" << "";
        QTest::newRow("piece beginning with equals and empty pieces")
            << ";;=x;server=127.0.0.1;port=" + port + ";;nokey;" << "127.0.0.1" << port.toInt() << "" << ""
            << "";
        QTest::newRow("last of a repeated key") << "server=127.0.0.1;port=" + port + ";user=a;user=b"
                                                << "127.0.0.1" << port.toInt() << "" << "b" << "";
        QTest::newRow("keys are case-sensitive") << "Server=x;server=127.0.0.1;port=" + port + ";USER=u"
                                                 << "127.0.0.1" << port.toInt() << "" << "" << "";
    }

    void testMysqlConnectionText()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        if (port == 0 && haveServer() && env("ZV_MYSQL_PORT") == "3306")
            QSKIP("the test server listens on the default port");
        auto c = ctrl("MYSQL", text);
        QVERIFY(!c->opendatabase());
        QCOMPARE(c->db.hostName(), host);
        QCOMPARE(c->db.port(), port);
        QCOMPARE(c->db.databaseName(), database);
        QCOMPARE(c->db.userName(), user);
        QCOMPARE(c->db.password(), password);
        QCOMPARE(c->errtext, QString("打开数据库失败"));
    }

    void testFailedOpenReportHidesPassword_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("report");
        const QString port = QString::number(closedPort());
        QTest::newRow("odbc") << "MSSQL" << "server=127.0.0.1;port=" + port + ";uid=sa;PWD=Secret9;database=x"
                              << "打不开的数据库----server=127.0.0.1;port=" + port
                                     + ";uid=sa;PWD=***;database=x--方法名--:打开数据库失败";
        QTest::newRow("mysql") << "MYSQL" << "server=127.0.0.1;port=" + port + ";user=u;password=Se=cret9"
                               << "打不开的数据库----server=127.0.0.1;port=" + port
                                      + ";user=u;password=***--方法名--:打开数据库失败";
        QTest::newRow("access has no driver") << "MSACCESS" << "c:/data/exam.mdb"
                                              << "打不开的数据库----c:/data/exam.mdb--方法名--:打开数据库失败";
    }

    void testFailedOpenReportHidesPassword()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, report);
        auto c = ctrl(kind, text);
        QCOMPARE(c->querycount("select 1"), -1);
        QCOMPARE(c->errtext, QString("打开数据库失败"));
        const QStringList files = reports();
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d-\\d{9}\\.txt$").match(files.first()).hasMatch());
        QCOMPARE(reportText(files.first()), report);
    }

    void testEmptyConnectionTextFailsSilently()
    {
        auto c = ctrl("MSSQL", QString());
        QVERIFY(!c->opendatabase());
        QVERIFY(!c->queryexec("select 1"));
        QCOMPARE(c->querycount("select 1"), -1);
        QVERIFY(c->queryobjlist("select 1").isEmpty());
        QCOMPARE(c->querymoredataretstr("select 1", 1, ","), QString());
        QVERIFY(reports().isEmpty());
    }

    void testRowsArePropertyNamed_data() { kinds(); }

    void testRowsArePropertyNamed()
    {
        REQUIRE_SERVER();
        QFETCH(QString, kind);
        makeStudents(kind);
        auto c = ctrl(kind, connection(kind, env("ZV_MYSQL_DB")));
        const QString sql = "select * from Examination_Student order by Examination_Student_guid";

        const QMap<int, QVariantMap> rows = c->queryobjlist(sql);
        QCOMPARE(rows.keys(), (QList<int>{1, 2}));
        QCOMPARE(rows.value(1).keys(),
                 (QStringList{"FK_Examination_School_Student_Guid", "age", "guid", "name"}));
        QCOMPARE(rows.value(1).value("name").toString(), QString("张三"));
        QCOMPARE(rows.value(2).value("guid").toString(), QString("g2"));
        QCOMPARE(rows.value(2).value("FK_Examination_School_Student_Guid").toString(), QString("s2"));
        QCOMPARE(rows.value(2).value("age").toInt(), 18);

        const QMap<int, QVariantMap> raw = c->queryobjALLlist(sql);
        QCOMPARE(raw.value(1).keys(),
                 (QStringList{"Examination_Student_age", "Examination_Student_guid", "Examination_Student_name",
                              "FK_Examination_School_Student_Guid"}));

        const QVariantMap first = c->queryobj(sql);
        QCOMPARE(first.value("guid").toString(), QString("g1"));
        QVERIFY(!c->db.isOpen());
        QVERIFY(reports().isEmpty());
    }

    void testStatementListIsOneTransaction_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("failing");
        for (const QString &kind : {"MSSQL", "MYSQL"}) {
            QTest::addRow("%s, keys 1 2 4", qPrintable(kind)) << kind << false;
            QTest::addRow("%s, second statement fails", qPrintable(kind)) << kind << true;
        }
    }

    void testStatementListIsOneTransaction()
    {
        REQUIRE_SERVER();
        QFETCH(QString, kind);
        QFETCH(bool, failing);
        makeStudents(kind);
        auto c = ctrl(kind, connection(kind, env("ZV_MYSQL_DB")));
        const QString first = "insert into Examination_Student values ('g3', 'c', 's3', 19)";
        const QString second = failing ? QString("insert into nosuchtable values (1)")
                                       : QString("delete from Examination_Student where Examination_Student_guid = 'g1'");
        const QString fourth = "delete from Examination_Student";
        QCOMPARE(c->queryexec(QMap<int, QString>{{1, first}, {2, second}, {4, fourth}}), !failing);
        QCOMPARE(c->querymoredataretstr("select Examination_Student_guid from Examination_Student"
                                        " order by Examination_Student_guid", 1, ","),
                 failing ? QString("g1,g2") : QString("g2,g3"));
        c->closedatabase();
        if (failing) {
            QCOMPARE(reports().size(), 1);
            const QString text = reportText(reports().first());
            QVERIFY2(text.startsWith("数据库名称为:" + TZVDataBaseCtrol::maskedConnection(c->connectstr)
                                     + "出错的SQL语句----" + first + " ;" + second + " ;--方法名--:"),
                     qPrintable(text));
            QVERIFY(!text.contains(env("ZV_MYSQL_PASSWORD")));
            QVERIFY(text.contains("nosuchtable"));
        } else {
            QVERIFY(reports().isEmpty());
        }
    }

    void testQuerycount_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("expected");
        for (const QString &kind : {"MSSQL", "MYSQL"}) {
            QTest::addRow("%s, count", qPrintable(kind)) << kind << "select count(*) from Examination_Student" << 2;
            QTest::addRow("%s, no row", qPrintable(kind))
                << kind << "select 7 from Examination_Student where 1 = 0" << 0;
            QTest::addRow("%s, not a number", qPrintable(kind)) << kind << "select 'abc'" << 0;
            QTest::addRow("%s, bad statement", qPrintable(kind)) << kind << "select count(*) from nosuchtable" << -1;
        }
    }

    void testQuerycount()
    {
        REQUIRE_SERVER();
        QFETCH(QString, kind);
        QFETCH(QString, sql);
        QFETCH(int, expected);
        makeStudents(kind);
        auto c = ctrl(kind, connection(kind, env("ZV_MYSQL_DB")));
        QCOMPARE(c->querycount(sql), expected);
        QCOMPARE(reports().size(), expected == -1 ? 1 : 0);
        QVERIFY(!c->db.isOpen());
    }

    void testTextQueriesLeaveConnectionOpen_data() { kinds(); }

    void testTextQueriesLeaveConnectionOpen()
    {
        REQUIRE_SERVER();
        QFETCH(QString, kind);
        makeStudents(kind);
        auto c = ctrl(kind, connection(kind, env("ZV_MYSQL_DB")));
        const QString sql = "select Examination_Student_guid, FK_Examination_School_Student_Guid"
                            " from Examination_Student order by Examination_Student_guid";
        QCOMPARE(c->querymoredataretstr(sql, 2, ","), QString("g1,s1,g2,s2"));
        QVERIFY(c->db.isOpen());
        QCOMPARE(c->querymoreretstr(sql, "||", 2), QString("g1,s1||g2,s2"));
        QCOMPARE(c->querydianxianretstr(sql), QString("g1#s1|g2#s2"));
        QCOMPARE(c->querymoredataretstr(sql, 0, ","), QString());
        QCOMPARE(c->querymoreretstr("select 1 from Examination_Student where 1 = 0", "||", 1), QString());
        QCOMPARE(c->querydianxianretstr("select nope"), QString());
        c->closedatabase();
        QVERIFY(!c->db.isOpen());
        QVERIFY(reports().isEmpty()); // text queries report nothing
    }

    void testWrongPasswordGivesOpenFailure_data() { kinds(); }

    void testWrongPasswordGivesOpenFailure()
    {
        REQUIRE_SERVER();
        QFETCH(QString, kind);
        auto c = ctrl(kind, connection(kind, env("ZV_MYSQL_DB"), "wrong=pw"));
        QVERIFY(c->queryobj("select 1").isEmpty());
        QCOMPARE(c->errtext, QString("打开数据库失败"));
        QCOMPARE(reports().size(), 1);
        const QString text = reportText(reports().first());
        QVERIFY(text.startsWith("打不开的数据库----"));
        QVERIFY(!text.contains("wrong=pw"));
    }

    void testInstancesTakeTurnsOnSharedConnection_data() { kinds(); }

    void testInstancesTakeTurnsOnSharedConnection()
    {
        REQUIRE_SERVER();
        QFETCH(QString, kind);
        auto one = ctrl(kind, connection(kind, env("ZV_MYSQL_DB")));
        auto two = ctrl(kind, connection(kind, env("ZV_MYSQL_DB2")));
        QVERIFY(one->queryexec(QMap<int, QString>{{1, "drop table if exists turn"}, {2, "create table turn(v int)"},
                                                  {3, "insert into turn values (1)"}}));
        QVERIFY(two->queryexec(QMap<int, QString>{{1, "drop table if exists turn"}, {2, "create table turn(v int)"},
                                                  {3, "insert into turn values (2), (2)"}}));
        QCOMPARE(one->querycount("select sum(v) from turn"), 1);
        QCOMPARE(two->querycount("select sum(v) from turn"), 4);
        QCOMPARE(one->querycount("select sum(v) from turn"), 1);
    }
};

ZV_TEST(TstTzvDataBaseCtrol)
#include "tst_tzvdatabasectrol.moc"
