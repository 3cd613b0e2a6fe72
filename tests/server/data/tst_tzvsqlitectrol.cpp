// Keyed SQLite access on real SQLCipher files in a temp folder that stands
// in for the program folder (ZV_APPDIR points at it).
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvjournalgate.h"
#include "zvsqlcipher.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Form = TzvSqlitectrol::Form;
using StatementList = QMap<int, QString>;
Q_DECLARE_METATYPE(Form)

namespace {

const char kServerReportName[] =
    "^\\d{4}-\\d\\d-\\d\\d-\\d{9}\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}\\.txt$";
const char kClientReportName[] = "^\\d{4}-\\d\\d-\\d\\d-\\d{9}\\.txt$";

bool isPlainSqlite(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Runs sql on a raw connection keyed with key (null: plain) and answers the
// cells of all rows, or "ERR<code>".
QStringList keyQuery(const QString &path, const QString &sql, const QString &key)
{
    ZvSqlCipher::initLibrary();
    sqlite3 *db = nullptr;
    QStringList cells;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && (key.isNull() || ZvSqlCipher::keyConnection(db, key) == SQLITE_OK)) {
        char **table = nullptr;
        int rows = 0, columns = 0;
        const int rc = sqlite3_get_table(db, sql.toUtf8().constData(), &table, &rows, &columns, nullptr);
        if (rc != SQLITE_OK)
            cells << QString("ERR%1").arg(rc);
        for (int i = columns; i < (rows + 1) * columns; ++i)
            cells << QString::fromUtf8(table[i]);
        sqlite3_free_table(table);
    } else {
        cells << "ERROPEN";
    }
    sqlite3_close_v2(db);
    return cells;
}

// The same, keyed with the configured key when keyed is true.
QStringList rawQuery(const QString &path, const QString &sql, bool keyed)
{
    return keyQuery(path, sql, keyed ? ZvSqlCipher::configuredKey() : QString());
}

// Runs work on its own thread and waits for it at most timeoutMs; false
// when it did not end in time (the thread is then left to itself).
bool endsWithin(int timeoutMs, const std::function<bool()> &work, bool *result)
{
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> future = promise->get_future();
    std::thread([promise, work] { promise->set_value(work()); }).detach();
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return false;
    *result = future.get();
    return true;
}

// True when a new connection gets the file's write lock at once.
bool writeLockIsFree(const QString &path)
{
    sqlite3 *db = nullptr;
    bool free = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                && ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) == SQLITE_OK
                && sqlite3_exec(db, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db); // closing gives the lock back
    return free;
}

// Owner-only: no permission for group or others.
bool ownerOnly(const QString &path)
{
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return (QFile::permissions(path) & others) == 0;
}

// A write log that notes what it is told, from whatever thread: the texts
// recorded, how many writes were recorded and not yet committed or undone
// at most, and the committed and undone counts.
class NotingLog : public TzvSqliteWriteLog
{
public:
    struct Book {
        std::mutex mutex;
        QList<QByteArray> committedTexts;
        int open = 0;
        int mostOpen = 0;
        int committed = 0;
        int undone = 0;
    };
    // refuse: record answers an error, which undoes the write.
    NotingLog(Book *book, bool refuse)
        : book(book)
        , refuse(refuse)
    {
    }
    int record(sqlite3 *, const QByteArray &done) override
    {
        std::lock_guard<std::mutex> lock(book->mutex);
        if (refuse) {
            ++book->undone;
            return SQLITE_ERROR;
        }
        text = done;
        recorded = true;
        book->mostOpen = std::max(book->mostOpen, ++book->open);
        return SQLITE_OK;
    }
    void committed() override
    {
        std::lock_guard<std::mutex> lock(book->mutex);
        if (recorded)
            --book->open;
        recorded = false;
        ++book->committed;
        book->committedTexts << text;
    }
    void rolledBack() override
    {
        std::lock_guard<std::mutex> lock(book->mutex);
        if (recorded) {
            --book->open;
            ++book->undone;
        }
        recorded = false;
    }

private:
    Book *book;
    bool refuse;
    QByteArray text;
    bool recorded = false;
};

} // namespace

// A disk whose sync of proxy.db's log fails while g_failLogSync is set, and
// whose reads of proxy.db and its log fail while g_readsFail is set (a
// failed sync sets it when g_failReadsAfterSync is set): the test binary's
// own fsync, fdatasync and reads, in front of the C library's.
std::atomic<bool> g_failLogSync{false};
std::atomic<bool> g_failReadsAfterSync{false};
std::atomic<bool> g_readsFail{false};

namespace {
// The name of fd's file ends with one of the suffixes.
bool fileEndsWith(int fd, std::initializer_list<const char *> suffixes)
{
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t got = readlink(link, target, sizeof target - 1);
    if (got <= 0)
        return false;
    target[got] = 0;
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](const char *suffix) { return QByteArray(target).endsWith(suffix); });
}

int syncOrFail(const char *name, int fd)
{
    if (g_failLogSync.load() && fileEndsWith(fd, {"/proxy.db-wal"})) {
        if (g_failReadsAfterSync.load())
            g_readsFail = true;
        errno = EIO;
        return -1;
    }
    const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, name));
    return real(fd);
}

bool readFails(int fd)
{
    if (!g_readsFail.load() || !fileEndsWith(fd, {"/proxy.db", "/proxy.db-wal"}))
        return false;
    errno = EIO;
    return true;
}
} // namespace

extern "C" int fsync(int fd)
{
    return syncOrFail("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return syncOrFail("fdatasync", fd);
}

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    static const auto real = reinterpret_cast<ssize_t (*)(int, void *, size_t)>(dlsym(RTLD_NEXT, "read"));
    return readFails(fd) ? -1 : real(fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    static const auto real = reinterpret_cast<ssize_t (*)(int, void *, size_t, off_t)>(dlsym(RTLD_NEXT, "pread"));
    return readFails(fd) ? -1 : real(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void *buffer, size_t count, off64_t offset)
{
    static const auto real =
        reinterpret_cast<ssize_t (*)(int, void *, size_t, off64_t)>(dlsym(RTLD_NEXT, "pread64"));
    return readFails(fd) ? -1 : real(fd, buffer, count, offset);
}

class TstTzvSqlitectrol : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root; // the program folder, ending in "/"

    QString path(const QString &name) const { return m_root + name; }

    std::unique_ptr<TzvSqlitectrol> ctrl(const QString &name, Form form = Form::Server)
    {
        auto c = std::make_unique<TzvSqlitectrol>(form, nullptr);
        c->databasename = name;
        c->methodname = "test";
        return c;
    }

    // A new keyed file: an empty file that the first keyed write fills.
    void makeKeyed(const QString &name, const QString &sql, const QString &key = QString())
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto c = ctrl(name);
        if (!key.isNull())
            c->keytext = key;
        QVERIFY(c->execsql(sql));
    }

    void makePlain(const QString &file, const QString &sql)
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    QStringList reports() const
    {
        return QDir(m_root + "log").entryList(QDir::Files, QDir::Name);
    }

    QString reportText(const QString &name) const
    {
        QFile file(m_root + "log/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path() + "/";
        QVERIFY(QDir(m_root).mkpath("log"));
        qputenv("ZV_APPDIR", m_dir->path().toUtf8());
    }

    void cleanup()
    {
        qunsetenv("ZV_APPDIR");
        m_dir.reset();
    }

    void testKeyedFileReopensInAnotherProcess()
    {
        makeKeyed("proxy.db", "create table t(v text); insert into t values('a'),('b');");
        QVERIFY(!isPlainSqlite(path("proxy.db")));
        QCOMPARE(rawQuery(path("proxy.db"), "select count(*) from t", false), QStringList{"ERR26"});

        QProcess peer;
        peer.start(ZvTest::built(ZV_SQLITE_PEER), {"count", path("proxy.db"), "select count(*) from t"});
        QVERIFY(peer.waitForFinished(30000));
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("2"));
    }

    // A commit to proxy.db whose log sync fails is reported failed, and stays
    // failed: the log kept by a close that cannot fold it (the disk still
    // failing) is read by another process (its recovery) without it.
    void testFailedCommitIsNotRecoveredLater()
    {
        makeKeyed("proxy.db", "create table t(v text); insert into t values('a');");
        auto c = ctrl("proxy.db");
        QVERIFY(c->exectranimmediate("insert into t values('b');"));
        g_failLogSync = true;
        QVERIFY(!c->exectranimmediate("insert into t values('c');"));
        c.reset();
        TzvSqlitectrol::closeIdleConnections();
        g_failLogSync = false;
        QVERIFY(QFile::exists(path("proxy.db-wal")));

        QProcess peer;
        peer.start(ZvTest::built(ZV_SQLITE_PEER), {"count", path("proxy.db"), "select count(*) from t"});
        QVERIFY(peer.waitForFinished(30000));
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("2"));
    }

    // The log's sync fails at a commit that grows the file (its first page
    // changes) and every read of the file fails right after, so the commit
    // cannot be made void at once; meanwhile the process closes its
    // connections. Once the disk is back, the failed commit is found neither
    // by a read of this process nor, after the next write, by another
    // process's recovery of the log.
    void testFailedCommitStaysVoidWhenReadsFailAfterIt()
    {
        makeKeyed("proxy.db", "create table t(v text); insert into t values('a');");
        auto c = ctrl("proxy.db");
        QVERIFY(c->exectranimmediate("insert into t values('b');"));
        g_failReadsAfterSync = true;
        g_failLogSync = true;
        QVERIFY(!c->exectranimmediate("insert into t values(hex(randomblob(20000)));"));
        QVERIFY(g_readsFail.load());
        c.reset();
        TzvSqlitectrol::closeIdleConnections();
        QVERIFY(!ctrl("proxy.db")->settleFailedCommit());
        g_failLogSync = false;
        g_failReadsAfterSync = false;
        g_readsFail = false;

        QCOMPARE(ctrl("proxy.db")->readquery("select group_concat(v) from t", ",", "|"), QString("a,b"));
        QVERIFY(ctrl("proxy.db")->settleFailedCommit());
        QVERIFY(ctrl("proxy.db")->exectranimmediate("insert into t values('d');"));
        TzvSqlitectrol::closeIdleConnections();
        QProcess peer;
        peer.start(ZvTest::built(ZV_SQLITE_PEER), {"count", path("proxy.db"), "select count(*) from t"});
        QVERIFY(peer.waitForFinished(30000));
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("3"));
    }

    void testKeyComesFromSecurityIni()
    {
        QVERIFY(QDir(m_root).mkpath("config"));
        QFile ini(path("config/security.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[database]\nkey=Room key 2026\n");
        ini.close();

        auto configured = ctrl("k.db");
        QCOMPARE(configured->keytext, QString("Room key 2026"));
        makeKeyed("k.db", "create table t(v); insert into t values(1);");

        QProcess peer; // reads the same security.ini through ZV_APPDIR
        peer.start(ZvTest::built(ZV_SQLITE_PEER), {"count", path("k.db"), "select count(*) from t"});
        QVERIFY(peer.waitForFinished(30000));
        QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("1"));

        auto builtIn = ctrl("k.db");
        builtIn->keytext = ZvSqlCipher::builtInKey;
        QCOMPARE(builtIn->querycount("select count(*) from t"), 0.0f);
        QCOMPARE(builtIn->statustext, QString("查询出错"));
    }

    void testFileThatDoesNotFitTheKeyGivesQueryError_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("reportName");
        const QString tail = "数据库名称为:x.db出错的SQL语句----select * from t--方法名--Getobjectlist";
        QTest::newRow("plain file") << true << Form::Server << "查询出错"
                                    << "出错的工作日志轨迹查询出错错误状态码:0---26" + tail
                                    << kServerReportName;
        QTest::newRow("other key") << false << Form::Server << "查询出错"
                                   << "出错的工作日志轨迹查询出错错误状态码:0---26" + tail
                                   << kServerReportName;
        QTest::newRow("other key, client") << false << Form::Client << "OK"
                                           << "出错的工作日志轨迹OK错误状态码:0" + tail
                                           << kClientReportName;
    }

    void testFileThatDoesNotFitTheKeyGivesQueryError()
    {
        QFETCH(bool, plain);
        QFETCH(Form, form);
        QFETCH(QString, status);
        QFETCH(QString, report);
        QFETCH(QString, reportName);
        if (plain)
            makePlain(path("x.db"), "create table t(v); insert into t values(1);");
        else
            makeKeyed("x.db", "create table t(v); insert into t values(1);", "another key");

        auto c = ctrl("x.db", form);
        c->methodname = "Getobjectlist";
        c->tablename = "t";
        QMap<int, QVariantMap> out;
        QVERIFY(!c->queryobjlist("select * from t", out));
        QVERIFY(out.isEmpty());
        QCOMPARE(c->statustext, status);
        QVERIFY(!c->db);
        const QStringList files = reports();
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression(reportName).match(files.first()).hasMatch(), qPrintable(files.first()));
        QCOMPARE(reportText(files.first()), report);
    }

    void testZvproxylogStaysUnkeyed()
    {
        makeKeyed("zvproxylog.db", "create table log(v); insert into log values('x');");
        QVERIFY(isPlainSqlite(path("zvproxylog.db")));
        QCOMPARE(rawQuery(path("zvproxylog.db"), "select v from log", false), QStringList{"x"});
    }

    void testOpenFailure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Form>("form");
        QTest::addColumn<bool>("textQuery");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("report");
        QTest::newRow("missing file") << "nofile.db" << Form::Server << false << "数据库找不到"
                                      << "打不开的数据库----nofile.db数据库找不到--方法名--test";
        QTest::newRow("missing file, text query")
            << "nofile.db" << Form::Server << true << "数据库找不到"
            << "打不开的数据库----打开数据库nofile.db失败数据库找不到--方法名--test";
        QTest::newRow("missing .bak file") << "pool.bak" << Form::Server << false << "数据库找不到"
                                           << "打不开的数据库----pool.bak数据库找不到--方法名--test";
        QTest::newRow("missing file, client") << "nofile.db" << Form::Client << false << "OK"
                                              << "打不开的数据库----nofile.db--方法名--test";
    }

    void testOpenFailure()
    {
        QFETCH(QString, name);
        QFETCH(Form, form);
        QFETCH(bool, textQuery);
        QFETCH(QString, status);
        QFETCH(QString, report);
        auto c = ctrl(name, form);
        if (textQuery) {
            QCOMPARE(c->readquery("select 1", ",", ";"), QString());
        } else {
            QVariantMap out;
            QVERIFY(!c->queryobj("select 1", out));
        }
        QCOMPARE(c->statustext, status);
        QVERIFY2(!QFile::exists(path(name)), "reading must not create the file");
        const QStringList files = reports();
        QCOMPARE(files.size(), 1);
        QCOMPARE(reportText(files.first()), report);
    }

    void testEmptyNameOpensDefaultFile_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("file");
        QTest::newRow("server") << Form::Server << "proxy.db";
        QTest::newRow("client") << Form::Client << "monitoring.db";
        QTest::newRow("package tool") << Form::Zip << "proxy.db";
    }

    void testEmptyNameOpensDefaultFile()
    {
        QFETCH(Form, form);
        QFETCH(QString, file);
        makeKeyed(file, "create table t(v); insert into t values(1),(2),(3);");
        auto c = ctrl(QString(), form);
        QCOMPARE(c->querycount("select count(*) from t"), 3.0f);
        QCOMPARE(c->databasename, file);
    }

    void testNameResolution_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inWorkingFolder");
        QTest::addColumn<float>("count");
        QTest::newRow("relative name found in working folder") << "sub/x.db" << true << 1.0f;
        QTest::newRow("relative name only in program folder") << "sub/x.db" << false << 2.0f;
        QTest::newRow("leading slash goes under program folder") << "/x.db" << false << 2.0f;
    }

    void testNameResolution()
    {
        QFETCH(QString, name);
        QFETCH(bool, inWorkingFolder);
        QFETCH(float, count);
        QTemporaryDir work;
        const QString oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        QDir(m_root).mkpath("sub");
        makeKeyed(name.mid(name.startsWith('/') ? 1 : 0), "create table t(v); insert into t values(1),(2);");
        if (inWorkingFolder) {
            QDir(work.path()).mkpath("sub");
            makePlain(work.path() + "/sub/x.db", "create table t(v); insert into t values(1);");
            QVERIFY(ctrl(QString())->rekeydatabase(QString(), work.path() + "/sub/x.db"));
        }
        auto c = ctrl(name);
        const float result = c->querycount("select count(*) from t");
        QDir::setCurrent(oldCurrent);
        QCOMPARE(result, count);
    }

    void testRowKeys_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");   // sorted
        QTest::addColumn<QStringList>("values"); // of the first row, in key order; "-" is NULL
        QTest::newRow("server") << Form::Server << "Examination_Student"
                                << QStringList{"FK_Examination_School_Student_Guid", "code", "count(1)",
                                               "guid", "note", "x_y"}
                                << QStringList{"s1", "c1", "1", "g1", "-", "y1"};
        QTest::newRow("client keys are lower case")
            << Form::Client << "Examination_Student"
            << QStringList{"code", "count(1)", "fk_examination_school_student_guid", "guid", "note", "x_y"}
            << QStringList{"c1", "1", "s1", "g1", "-", "y1"};
        QTest::newRow("no table keeps column names")
            << Form::Server << ""
            << QStringList{"Examination_Student_code", "Examination_Student_guid", "Examination_Student_note",
                           "FK_Examination_School_Student_Guid", "count(1)", "x_Examination_Student_y"}
            << QStringList{"c1", "g1", "-", "s1", "1", "y1"};
    }

    void testRowKeys()
    {
        QFETCH(Form, form);
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        makeKeyed("s.db", "create table Examination_Student(Examination_Student_guid, Examination_Student_code,"
                          " FK_Examination_School_Student_Guid, x_Examination_Student_y, Examination_Student_note);"
                          "insert into Examination_Student values('g1','c1','s1','y1',null),('g2','c2','s2','y2','n');");
        const QString sql = "select *, count(1) from Examination_Student group by Examination_Student_guid"
                            " order by Examination_Student_guid";
        QVariantMap first;
        for (int i = 0; i < keys.size(); ++i)
            first.insert(keys.at(i), values.at(i) == "-" ? QString() : values.at(i));

        auto c = ctrl("s.db", form);
        c->tablename = table;
        QMap<int, QVariantMap> rows;
        rows.insert(7, {{"kept", "1"}}); // the list is not cleared
        QVERIFY(c->queryobjlist(sql, rows));
        QCOMPARE(rows.keys(), (QList<int>{1, 2, 7}));
        QCOMPARE(rows.value(1), first);
        QVERIFY(rows.value(1).value(keys.at(values.indexOf("-"))).toString().isNull());
        QCOMPARE(rows.value(2).value(keys.at(values.indexOf("g1"))).toString(), QString("g2"));

        QVariantMap one{{"kept", "yes"}, {keys.first(), "old"}}; // merged, first row only
        QVERIFY(c->queryobj(sql, one));
        first.insert("kept", "yes");
        QCOMPARE(one, first);
    }

    void testNoRowsLeavesOutputsUntouched()
    {
        makeKeyed("e.db", "create table t(v);");
        auto c = ctrl("e.db");
        QMap<int, QVariantMap> rows{{3, {{"a", "b"}}}};
        QVERIFY(c->queryobjlist("select * from t", rows));
        QCOMPARE(rows.size(), 1);
        QVariantMap one{{"a", "b"}};
        QVERIFY(c->queryobj("select * from t", one));
        QCOMPARE(one.size(), 1);
        QCOMPARE(c->readquery("select * from t", ",", ";"), QString());
        QCOMPARE(c->querycount("select v from t"), 0.0f);
        QVERIFY(reports().isEmpty());
    }

    // Bound reads: values reach the statement only as parameters.
    void testBoundReads_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::addColumn<QString>("text"); // readquery , ; ("ERR": fails with a report)
        const QString byName = "select a, b from t where a=? order by a";
        QTest::newRow("text") << byName << QVariantList{"a"} << "a,b";
        QTest::newRow("quote stays a value") << byName << QVariantList{"a' or '1'='1"} << "";
        QTest::newRow("integer") << "select a, n from t where n>=? order by a" << QVariantList{2} << "c,2.5";
        QTest::newRow("real") << "select a from t where n>? order by a" << QVariantList{1.5} << "c";
        QTest::newRow("64-bit") << "select a from t where n<? order by a" << QVariantList{qint64(1) << 40}
                                << "a;c";
        QTest::newRow("null cell as blank") << "select a, b from t where b is null or a=?" << QVariantList{"x"}
                                            << "c, ";
        QTest::newRow("no parameters") << "select count(1) from t" << QVariantList{} << "2";
        QTest::newRow("too many values") << byName << QVariantList{"a", "b"} << "ERR";
        QTest::newRow("failing statement") << "select nothing from t where a=?" << QVariantList{"a"} << "ERR";
    }

    void testBoundReads()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        QFETCH(QString, text);
        makeKeyed("b.db", "create table t(a, b, n); insert into t values('a','b',1),('c',null,2.5);");
        auto c = ctrl("b.db", Form::Client);
        QCOMPARE(c->readquery(sql, binds, ",", ";"), text == "ERR" ? QString() : text);
        QMap<int, QVariantMap> rows;
        QCOMPARE(c->queryobjlist(sql, binds, rows), text != "ERR");
        QCOMPARE(rows.size(), text == "ERR" || text.isEmpty() ? 0 : text.count(';') + 1);
        QCOMPARE(reports().isEmpty(), text != "ERR"); // a report per failure (one name per millisecond)
        if (text == "ERR")
            QVERIFY(reportText(reports().first()).contains(sql));
    }

    void testTextResults_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        const QString all = "select a, b from t order by a";
        QTest::newRow("readquery") << "readquery , ;" << all << "a,b;c, ";
        QTest::newRow("readquery with equal separators") << "readquery | |" << all << "a|b|c| ";
        QTest::newRow("readquery, multi-character row separator") << "readquery , ||" << all << "a,b||c, ";
        QTest::newRow("querymoredataretstr") << "querymoredataretstr" << all << "a|b|c| ";
        QTest::newRow("querydianxianretstr") << "querydianxianretstr" << all << "a#b|c# ";
        QTest::newRow("querymoreretstr") << "querymoreretstr" << all << "a,b|c, ";
        QTest::newRow("no rows") << "readquery , ;" << "select a from t where 0" << "";
        QTest::newRow("separator inside a value") << "readquery , ;" << "select 'x,y', 'z'" << "x,y,z";
    }

    void testTextResults()
    {
        QFETCH(QString, method);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        makeKeyed("t.db", "create table t(a, b); insert into t values('a','b'),('c',null);");
        auto c = ctrl("t.db");
        QString result;
        const QStringList parts = method.split(' ');
        if (parts.first() == "readquery")
            result = c->readquery(sql, parts.at(1), parts.at(2));
        else if (method == "querymoredataretstr")
            result = c->querymoredataretstr(sql, 1, "|");
        else if (method == "querydianxianretstr")
            result = c->querydianxianretstr(sql);
        else
            result = c->querymoreretstr(sql, "|");
        QCOMPARE(result, expected);
    }

    void testQuerycount_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<float>("expected");
        QTest::addColumn<int>("reportCount");
        QTest::newRow("count") << "select count(*) from t" << 2.0f << 0;
        QTest::newRow("no row") << "select 5 from t where 0" << 0.0f << 0;
        QTest::newRow("null value") << "select null" << 0.0f << 0;
        QTest::newRow("not a number") << "select 'abc'" << 0.0f << 0;
        QTest::newRow("real") << "select 2.5" << 2.5f << 0;
        QTest::newRow("bad statement") << "select nope from t" << 0.0f << 1;
    }

    void testQuerycount()
    {
        QFETCH(QString, sql);
        QFETCH(float, expected);
        QFETCH(int, reportCount);
        makeKeyed("c.db", "create table t(v); insert into t values(1),(2);");
        auto c = ctrl("c.db");
        QCOMPARE(c->querycount(sql), expected);
        QCOMPARE(reports().size(), reportCount);
    }

    void testLogswitch_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("switchBefore");
        QTest::addColumn<int>("reportCount");
        QTest::addColumn<QString>("switchAfter");
        QTest::newRow("start silences") << Form::Server << "start" << 0 << "start";
        QTest::newRow("empty lets reports through") << Form::Server << "" << 2 << "stop";
        QTest::newRow("stop lets reports through") << Form::Server << "stop" << 2 << "stop";
        QTest::newRow("client has no switch") << Form::Client << "start" << 2 << "start";
    }

    void testLogswitch()
    {
        QFETCH(Form, form);
        QFETCH(QString, switchBefore);
        QFETCH(int, reportCount);
        QFETCH(QString, switchAfter);
        makeKeyed("l.db", "create table t(v);");
        auto c = ctrl("l.db", form);
        c->logswitch = switchBefore;
        QVERIFY(!c->execsql("insert into nope values(1)"));
        QTest::qWait(2); // client report names have millisecond resolution
        QCOMPARE(c->readquery("select nope from t", ",", ";"), QString());
        QCOMPARE(reports().size(), reportCount);
        QCOMPARE(c->logswitch, switchAfter);
    }

    void testBlobWithZeroBytesRoundTrips()
    {
        makeKeyed("b.db", "create table b(id, data blob, name text);");
        const QByteArray blob("\x89PNG\0\0\x01\xff\0end\0", 12);
        auto c = ctrl("b.db");
        QVERIFY(c->writeblob(blob, "insert into b(id, data, name) values(1, ?, '考生答案')"));
        QCOMPARE(c->readquery("select hex(data), length(data), name from b", ",", ";"),
                 QString(blob.toHex().toUpper()) + ",12,考生答案");
        QVERIFY(c->writeblob(QByteArray(), "insert into b(id, data) values(2, ?)"));
        QCOMPARE(c->querycount("select length(data) from b where id = 2"), 0.0f);
    }

    void testWriteblobFailureIsReported()
    {
        makeKeyed("b.db", "create table b(id, data blob);");
        auto c = ctrl("b.db");
        QVERIFY(!c->writeblob("x", "insert into nope values(?)"));
        QCOMPARE(reports().size(), 1);
        QVERIFY(reportText(reports().first()).contains("出错的SQL语句----insert into nope values(?)"));
    }

    void testZeroByteIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Form>("form");
        QTest::newRow("execsql") << "execsql" << Form::Server;
        QTest::newRow("execsql, client") << "execsql" << Form::Client;
        QTest::newRow("exectran") << "exectran" << Form::Server;
        QTest::newRow("writeblob") << "writeblob" << Form::Server;
        QTest::newRow("execimmediate") << "execimmediate" << Form::Client;
        QTest::newRow("execunsafetran") << "execunsafetran" << Form::Server;
    }

    void testZeroByteIsRefusedAtOnce()
    {
        QFETCH(QString, operation);
        QFETCH(Form, form);
        makeKeyed("z.db", "create table t(v);");
        const QByteArray text("insert into t values('a');\0insert into t values('b')", 52);
        const QString first = "insert into t values('a')";
        // A QString keeps the zero where the bytes' conversion would stop at it.
        const QString zeroed = first + ";" + QChar(0) + "insert into t values('b')";
        auto c = ctrl("z.db", form);
        bool result = true;
        QVERIFY2(endsWithin(30000,
                            [&] {
                                if (operation == "execsql")
                                    return c->execsql(zeroed);
                                if (operation == "exectran")
                                    return c->exectran(text);
                                if (operation == "writeblob")
                                    return c->writeblob("x", text);
                                const StatementList list{{1, first}, {2, zeroed}};
                                return operation == "execimmediate" ? c->execimmediate(list)
                                                                    : c->execunsafetran(list);
                            },
                            &result),
                 "the operation did not end");
        QVERIFY(!result);
        QVERIFY(!c->db);
        QVERIFY(writeLockIsFree(path("z.db")));
        QCOMPARE(rawQuery(path("z.db"), "select count(*) from t", true), QStringList{"0"});
        QCOMPARE(reports().size(), 1);
    }

    void testWriteblobWaitsForLockedFile()
    {
        makeKeyed("lb.db", "create table b(id, data blob);");
        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open_v2(path("lb.db").toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        QCOMPARE(ZvSqlCipher::keyConnection(holder, ZvSqlCipher::configuredKey()), SQLITE_OK);
        // An exclusive lock: not even the statement can be prepared meanwhile.
        QCOMPARE(sqlite3_exec(holder, "begin exclusive; insert into b values(0, x'00');", nullptr, nullptr, nullptr),
                 SQLITE_OK);

        auto c = ctrl("lb.db");
        std::atomic<bool> ended{false};
        std::future<bool> written = std::async(std::launch::async, [&] {
            const bool ok = c->writeblob(QByteArray("\0\1", 2), "insert into b(id, data) values(1, ?)");
            ended = true;
            return ok;
        });
        QTest::qWait(500);
        QVERIFY2(!ended, "writeblob gave up on a locked file");
        QCOMPARE(sqlite3_exec(holder, "commit;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(holder);
        QCOMPARE(written.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        QVERIFY(written.get());
        QCOMPARE(c->readquery("select id, hex(data) from b order by id", ",", ";"), QString("0,00;1,0001"));
        QVERIFY(reports().isEmpty());
    }

    void testWriteblobFailureReportsItsCode_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("code");
        QTest::newRow("no such table") << "insert into nope values(?)" << SQLITE_ERROR;
        QTest::newRow("unique constraint") << "insert into b(id, data) values(1, ?)" << SQLITE_CONSTRAINT;
        QTest::newRow("statement gives a row") << "select ?" << SQLITE_ROW;
        QTest::newRow("no statement") << " ; " << SQLITE_MISUSE;
    }

    void testWriteblobFailureReportsItsCode()
    {
        QFETCH(QString, statement);
        QFETCH(int, code);
        makeKeyed("bc.db", "create table b(id unique, data blob); insert into b values(1, x'01');");
        auto c = ctrl("bc.db");
        c->resultcode = 77; // not what a report shows
        QVERIFY(!c->writeblob("x", statement.toUtf8()));
        QCOMPARE(c->resultcode, code);
        QCOMPARE(reports().size(), 1);
        QVERIFY2(reportText(reports().first()).startsWith(QString("出错的工作日志轨迹OK错误状态码:0---%1数据库名称为:bc.db").arg(code)),
                 qPrintable(reportText(reports().first())));
    }

    void testStatementsAreUtf8()
    {
        makeKeyed("u.db", "create table t(v text);");
        auto c = ctrl("u.db");
        const QString text = "张三 Ünïcödé ✓";
        QVERIFY(c->execsql("insert into t values('" + text + "')"));
        QCOMPARE(c->readquery("select v from t", ",", ";"), text);
        QCOMPARE(c->querycount("select count(*) from t where v = '" + text + "'"), 1.0f);
    }

    void testExecsqlKeepsStatementsBeforeFailure()
    {
        makeKeyed("w.db", "create table t(v);");
        auto c = ctrl("w.db");
        const QString sql = "insert into t values('a'); insert into nope values(1); insert into t values('c')";
        QVERIFY(!c->execsql(sql));
        QCOMPARE(c->readquery("select v from t", ",", ";"), QString("a"));
        QCOMPARE(reports().size(), 1);
        QVERIFY(reportText(reports().first()).contains("出错的SQL语句----" + sql + "--方法名--test"));

        auto list = ctrl("w.db");
        QVERIFY(!list->execunsafetran({{1, "insert into t values('d')"}, {2, "insert into nope values(1)"},
                                       {3, "insert into t values('e')"}}));
        QCOMPARE(list->readquery("select v from t order by v", ",", ";"), QString("a;d"));
    }

    // Writers on many threads at once: their writes share transactions, yet
    // each has its own outcome. A failing all-or-none write leaves nothing,
    // a failing plain one keeps the statements before the failure, and
    // neither touches the writes it was committed with; a write whose log
    // refuses it leaves nothing either. The log hears of every write that
    // stays, once.
    void testWritesThatMeetKeepTheirOwnOutcome_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("journal removed after each commit") << "group.db";
        QTest::newRow("write-ahead log") << "proxy.db";
    }

    void testWritesThatMeetKeepTheirOwnOutcome()
    {
        QFETCH(QString, file);
        makeKeyed(file, "create table t(v text unique);");
        const int threads = 8;
        const int rounds = 40;
        NotingLog::Book book;
        std::atomic<int> wrong{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < threads; ++w) {
            writers.emplace_back([&, w] {
                auto c = ctrl(file);
                for (int r = 0; r < rounds; ++r) {
                    const QString tag = QString("%1-%2").arg(w).arg(r);
                    const bool refused = r % 8 == 4;
                    NotingLog log(&book, refused);
                    c->writelog = &log;
                    bool done = false;
                    bool expected = true;
                    switch (r % 4) {
                    case 0: // plain, whole (refused by its log: nothing)
                        done = c->execsql("insert into t values('" + tag + "a'); insert into t values('" + tag + "b')");
                        expected = !refused;
                        break;
                    case 1: // plain, fails in the middle: the first stays
                        done = c->execsql("insert into t values('" + tag + "a'); insert into nope values(1); "
                                          "insert into t values('" + tag + "b')");
                        expected = false;
                        break;
                    case 2: // all or none, whole
                        done = c->exectranimmediate(
                            ("insert into t values('" + tag + "a'); insert into t values('" + tag + "b');").toUtf8());
                        break;
                    default: // all or none, fails at the end: nothing stays
                        done = c->exectranimmediate(("insert into t values('" + tag + "a'); insert into t values('"
                                                     + tag + "a');")
                                                        .toUtf8());
                        expected = false;
                        break;
                    }
                    c->writelog = nullptr;
                    if (done != expected)
                        ++wrong;
                }
            });
        }
        for (std::thread &writer : writers)
            writer.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(QFileInfo::exists(path(file + "-wal")), file == "proxy.db");
        QVERIFY(!QFileInfo::exists(path(file + "-journal")));

        auto c = ctrl(file);
        QStringList expected;
        for (int w = 0; w < threads; ++w) {
            for (int r = 0; r < rounds; ++r) {
                const QString tag = QString("%1-%2").arg(w).arg(r);
                if ((r % 4 == 0 && r % 8 != 4) || r % 4 == 2)
                    expected << tag + "a" << tag + "b";
                else if (r % 4 == 1)
                    expected << tag + "a";
            }
        }
        expected.sort();
        QStringList rows = c->readquery("select v from t", ",", ";").split(';');
        rows.sort();
        QCOMPARE(rows, expected);
        // Recorded: the whole writes and the part of the failed plain ones;
        // an all-or-none write that failed records nothing.
        QCOMPARE(book.committed, threads * rounds * 5 / 8);
        QCOMPARE(book.undone, threads * rounds / 8);
        QCOMPARE(book.open, 0);
        for (const QByteArray &text : qAsConst(book.committedTexts))
            QVERIFY2(!text.contains("nope"), text.constData());
        qInfo("most writes in one transaction: %d", book.mostOpen);
    }

    // A file changed behind the connections this process keeps (rewritten
    // in place, renamed over, removed and made anew) reads as it is now.
    // A room's answer databases stay open between requests, each file once
    // or more, past the old fixed limit of 48.
    void testIdleConnectionsFollowTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("room");
        QTest::newRow("rewritten in place") << "idle.db" << "in place" << 0;
        QTest::newRow("renamed over") << "idle.db" << "rename" << 0;
        QTest::newRow("removed and made anew") << "idle.db" << "anew" << 0;
        QTest::newRow("renamed over in a room of 300") << "idle.db" << "rename" << 300;
        QTest::newRow("rewritten in place in a room of 300") << "idle.db" << "in place" << 300;
        // proxy.db writes ahead into a log: only its inode tells a change.
        QTest::newRow("proxy.db renamed over") << "proxy.db" << "rename" << 0;
        QTest::newRow("proxy.db removed and made anew") << "proxy.db" << "anew" << 0;
        QTest::newRow("proxy.db renamed over in a room of 300") << "proxy.db" << "rename" << 300;
    }

    // Open descriptors of this process on files of the test folder.
    int openFilesHere() const
    {
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
            count += QFile::symLinkTarget(fds.filePath(fd)).startsWith(QDir(m_root).canonicalPath() + "/");
        return count;
    }

    void testIdleConnectionsFollowTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, change);
        QFETCH(int, room);
        makeKeyed(name, "create table t(v); insert into t values(1);");
        makeKeyed("other.db", "create table u(w); insert into u values(7), (8);");
        auto c = ctrl(name);
        // The second read and the write run on a kept connection.
        QCOMPARE(c->querycount("select count(*) from t"), 1.0f);
        QVERIFY(c->execsql("insert into t values(2)"));
        QCOMPARE(c->querycount("select sum(v) from t"), 3.0f);
        for (int i = 0; i < room; ++i) {
            const QString name = QString("candidate%1.db").arg(i);
            makeKeyed(name, QString("create table a(n); insert into a values(%1);").arg(i));
            QCOMPARE(ctrl(m_root + name)->querycount("select n from a"), float(i));
        }
        if (room > 0) {
            const int kept = openFilesHere();
            QVERIFY2(kept >= room, qPrintable(QString::number(kept)));
            for (int i = 0; i < room; ++i)
                QVERIFY(ctrl(m_root + QString("candidate%1.db").arg(i))->execsql("insert into a values(0)"));
            QCOMPARE(openFilesHere(), kept); // each request took a kept connection
        }
        QFile other(path("other.db"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        const QByteArray bytes = other.readAll();
        if (change == "in place") {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        } else if (change == "rename") {
            QVERIFY(QFile::copy(path("other.db"), path("idle.tmp")));
            QCOMPARE(::rename(QFile::encodeName(path("idle.tmp")).constData(),
                              QFile::encodeName(path(name)).constData()),
                     0);
        } else {
            QVERIFY(QFile::remove(path(name)));
            QVERIFY(QFile::copy(path("other.db"), path(name)));
        }
        QCOMPARE(c->querycount("select sum(w) from u"), 15.0f);
        QVERIFY(c->execsql("insert into u values(1)"));
        QCOMPARE(rawQuery(path(name), "select count(*) from u", true), QStringList{"3"});
    }

    // proxy.db writes ahead into a log that stays while the room server
    // keeps the file open; other files keep their rollback journal, removed
    // after each commit. Any other connection reads and writes the same.
    void testProxyDbWritesAheadIntoALog()
    {
        makeKeyed("proxy.db", "create table t(v integer);");
        makeKeyed("other.db", "create table u(w integer);");
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 3; ++i)
                QVERIFY(ctrl("proxy.db")->execsql(QString("insert into t values(%1)").arg(round * 3 + i)));
            QVERIFY(ctrl("other.db")->execsql("insert into u values(1)"));
            QVERIFY2(QFileInfo(path("proxy.db-wal")).size() > 0, qPrintable(QString("round %1").arg(round)));
            QVERIFY(!QFileInfo::exists(path("proxy.db-journal")));
            QVERIFY(!QFileInfo::exists(path("other.db-wal")));
            QVERIFY(!QFileInfo::exists(path("other.db-journal")));
            QCOMPARE(rawQuery(path("proxy.db"), "insert into t values(100); select count(*) from t", true),
                     QStringList{QString::number(round * 4 + 4)});
        }
        QCOMPARE(rawQuery(path("proxy.db"), "pragma journal_mode", true), QStringList{"wal"});
        QCOMPARE(rawQuery(path("other.db"), "pragma journal_mode", true), QStringList{"delete"});
        QCOMPARE(ctrl("proxy.db")->readquery("select count(*), sum(v) from t where v < 100", ",", ";"),
                 QString("9,36"));
        QCOMPARE(rawQuery(path("other.db"), "select count(*) from u", true), QStringList{"3"});
    }

    // A room's answer database keeps its rollback journal between saves: one
    // file, not made and removed at each save, its header cleared at every
    // commit so that no open plays it back; the database file alone (what
    // the copies take) holds every save. A connection of another journal
    // mode still reads and writes the file.
    void testAnswerDatabaseKeepsItsJournalBetweenSaves()
    {
        const QString name = "zvproxydata/db/A1000001-3333-4C44-8D55-2E66F77A8B01.db";
        QVERIFY(QDir(m_root).mkpath("zvproxydata/db"));
        makeKeyed(name, "create table t(v integer);");
        const QString journal = ZvSqlCipher::journalPath(path(name));
        qint64 inode = -1;
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(ctrl(name)->execsql(QString("insert into t values(%1)").arg(i)));
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(journal).constData(), &info), 0);
            if (inode < 0)
                inode = qint64(info.st_ino);
            QCOMPARE(qint64(info.st_ino), inode);
            QCOMPARE(ZvTest::readFile(journal).left(28), QByteArray(28, '\0'));
            const QString copy = path(QString("copy%1.db").arg(i));
            QVERIFY(QFile::copy(path(name), copy));
            QCOMPARE(rawQuery(copy, "select count(*), sum(v) from t", true),
                     (QStringList{QString::number(i), QString::number(i * (i + 1) / 2)}));
        }
        // A big transaction's journal is cut back after its commit.
        QVERIFY(ctrl(name)->execsql("insert into t values(zeroblob(300000))"));
        QVERIFY(ctrl(name)->execsql("delete from t where length(v) > 1000"));
        QVERIFY(QFileInfo(journal).size() <= 64 * 1024);
        QCOMPARE(ZvTest::readFile(journal).left(28), QByteArray(28, '\0'));
        // A connection that removes its journal at its commit.
        QCOMPARE(rawQuery(path(name), "insert into t values(10); select count(*) from t", true), QStringList{"5"});
        QVERIFY(!QFileInfo::exists(journal));
        QVERIFY(ctrl(name)->execsql("insert into t values(20)"));
        QCOMPARE(ZvTest::readFile(journal).left(28), QByteArray(28, '\0'));
        QCOMPARE(ctrl(name)->querycount("select sum(v) from t"), 40.0f);
        QCOMPARE(rawQuery(path(name), "pragma integrity_check", true), QStringList{"ok"});
    }

    // Saves into an answer database by a process killed at any moment: the
    // file opens, passes its integrity check and holds every save that was
    // acknowledged (and at most the one under way besides); the journal the
    // kill left is played back and then cleared.
    void testKilledSavesLoseNothingAcknowledged()
    {
        const QString name = "zvproxydata/db/A1000001-3333-4C44-8D55-2E66F77A8B01.db";
        QVERIFY(QDir(m_root).mkpath("zvproxydata/db"));
        makeKeyed(name, "create table t(n integer, pad blob);");
        const QString file = path(name);
        // Saves as 0, 1, 2 ...; the count acknowledged in *acknowledged.
        auto run = [&](int saves, qint64 killAfterUs, int *acknowledged, qint64 *tookUs) {
            QProcess peer;
            peer.start(ZvTest::built(ZV_SQLITE_PEER), {"save", name, QString::number(saves)});
            if (!peer.waitForReadyRead(30000) || peer.readLine().trimmed() != "ready")
                return false;
            QElapsedTimer running;
            running.start();
            bool ok;
            if (killAfterUs < 0) {
                ok = peer.waitForFinished(60000) && peer.exitCode() == 0;
                *tookUs = running.nsecsElapsed() / 1000;
            } else {
                QThread::usleep(quint64(killAfterUs));
                peer.kill();
                ok = peer.waitForFinished(30000);
            }
            *acknowledged = 0;
            for (const QByteArray &line : peer.readAllStandardOutput().split('\n'))
                *acknowledged += line.trimmed() == QByteArray::number(*acknowledged) ? 1 : 0;
            return ok;
        };
        int acknowledged = 0;
        qint64 tookUs = 0;
        QVERIFY(run(30, -1, &acknowledged, &tookUs)); // how long saves take here
        QCOMPARE(acknowledged, 30);
        QVERIFY(ctrl(name)->execsql("delete from t"));
        QRandomGenerator random(20260412);
        int cut = 0;
        for (int trial = 0; trial < 24; ++trial) {
            const QString at = QString("trial %1").arg(trial);
            // Killed somewhere within its first ten saves.
            QVERIFY2(run(1000, random.bounded(quint32(tookUs * 10 / 30 + 1)), &acknowledged, &tookUs),
                     qPrintable(at));
            cut += ZvTest::readFile(ZvSqlCipher::journalPath(file)).left(1) != QByteArray(1, '\0') ? 1 : 0;
            QCOMPARE(rawQuery(file, "pragma integrity_check", true), QStringList{"ok"});
            const QStringList rows = ctrl(name)->readquery("select n from t order by n", ",", ";").split(
                ';', Qt::SkipEmptyParts);
            QVERIFY2(rows.size() >= acknowledged && rows.size() <= acknowledged + 1,
                     qPrintable(QString("%1: %2 acknowledged, %3 stored").arg(at).arg(acknowledged).arg(rows.size())));
            for (int n = 0; n < rows.size(); ++n)
                QCOMPARE(rows.at(n), QString::number(n));
            QVERIFY(ctrl(name)->execsql("delete from t"));
            QCOMPARE(ZvTest::readFile(ZvSqlCipher::journalPath(file)).left(28), QByteArray(28, '\0'));
        }
        qInfo("30 saves take %lld ms; kills that left a journal to play back: %d of 24", tookUs / 1000, cut);
    }

    // A file put in proxy.db's place (renamed over it, or written anew in
    // place) reads as itself: neither the log the room server's kept
    // connections write into nor one left by a killed server is applied to
    // it, and what was committed to the old file went into it first.
    void testWholeFileWorkMeetsNoOldLog_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<bool>("killed");
        QTest::newRow("renamed over, connections kept") << true << false;
        QTest::newRow("written in place, connections kept") << false << false;
        QTest::newRow("renamed over, log left by a kill") << true << true;
        QTest::newRow("written in place, log left by a kill") << false << true;
    }

    void testWholeFileWorkMeetsNoOldLog()
    {
        QFETCH(bool, rename);
        QFETCH(bool, killed);
        makeKeyed("proxy.db", "create table t(v integer);");
        const QString proxy = path("proxy.db");
        QString rows;
        for (int i = 0; i < 200; ++i)
            rows += QString("insert into t values(%1);").arg(i);
        if (killed) {
            // A process that commits and ends without closing, as a killed
            // server does: its log stays with commits not yet in the file.
            QVERIFY(TzvSqlitectrol::wholeFile(proxy, [] { return true; }));
            const QByteArray sql = ("pragma journal_mode=wal; pragma wal_autocheckpoint=0;" + rows).toUtf8();
            const pid_t child = ::fork();
            if (child == 0) {
                sqlite3 *db = nullptr;
                const bool ok = sqlite3_open_v2(proxy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                                && ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) == SQLITE_OK
                                && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
                ::_exit(ok ? 0 : 1);
            }
            int status = -1;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            QVERIFY(ctrl("proxy.db")->execsql(rows));
        }
        QVERIFY(QFileInfo(proxy + "-wal").size() > 0);
        // The new file: one row of its own.
        const QString fresh = path("fresh.db");
        QVERIFY(QFile(fresh).open(QIODevice::WriteOnly));
        QCOMPARE(rawQuery(fresh, "create table t(v integer); insert into t values(-1); select count(*) from t", true),
                 QStringList{"1"});
        QVERIFY(TzvSqlitectrol::wholeFile(proxy, [&] {
            // The old file is whole by now: its copy holds every commit.
            if (!QFile::copy(proxy, path("old.db")))
                return false;
            if (rename)
                return ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(proxy).constData()) == 0;
            QFile source(fresh);
            QFile target(proxy);
            return source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate)
                   && target.write(source.readAll()) > 0;
        }));
        QCOMPARE(rawQuery(path("old.db"), "select count(*), sum(v) from t", true), (QStringList{"200", "19900"}));
        QCOMPARE(ctrl("proxy.db")->readquery("select v from t", ",", ";"), QString("-1"));
        QVERIFY(ctrl("proxy.db")->execsql("insert into t values(7)"));
        QCOMPARE(rawQuery(proxy, "pragma integrity_check", true), QStringList{"ok"});
        QCOMPARE(rawQuery(proxy, "select count(*), sum(v) from t", true), (QStringList{"2", "6"}));
    }

    // A copy of proxy.db taken while threads write to it opens and holds
    // every write acknowledged before the copy began.
    void testCopyDuringWritesHoldsEveryAcknowledgedWrite()
    {
        makeKeyed("proxy.db", "create table t(w integer, i integer);");
        const int writers = 4;
        std::atomic<int> acknowledged[writers];
        std::atomic<bool> stop{false};
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            acknowledged[w] = -1;
            threads.emplace_back([&, w] {
                auto c = ctrl("proxy.db");
                for (int i = 0; !stop; ++i) {
                    if (!c->execsql(QString("insert into t values(%1, %2)").arg(w).arg(i))) {
                        ++failed;
                        return;
                    }
                    acknowledged[w] = i;
                }
            });
        }
        for (int copy = 0; copy < 12; ++copy) {
            QThread::msleep(20);
            QStringList before;
            for (int w = 0; w < writers; ++w)
                before << QString::number(acknowledged[w] + 1);
            QByteArray bytes;
            QVERIFY(ZvJournalGate::readDatabase(path("proxy.db"), &bytes));
            const QString file = path(QString("copy%1.db").arg(copy));
            QVERIFY(ZvCommon::WriteStrFromFile(file, bytes));
            QString sql = "pragma integrity_check;";
            for (int w = 0; w < writers; ++w)
                sql += QString("select count(*) from t where w=%1 and i<%2;").arg(w).arg(before.at(w));
            QCOMPARE(rawQuery(file, sql, true), QStringList{"ok"} + before);
        }
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failed.load(), 0);
        QVERIFY(acknowledged[0] > 0);
    }

    void testExectran_data()
    {
        QTest::addColumn<QString>("statements");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("rows");
        QTest::newRow("all statements") << "insert into t values('a'); insert into t values('b')" << true
                                        << "a;b";
        QTest::newRow("failure in the middle")
            << "insert into t values('a'); insert into nope values(1); insert into t values('b')" << false
            << "";
        QTest::newRow("failure at the end") << "insert into t values('a'); update nope set x = 1" << false
                                            << "";
    }

    void testExectran()
    {
        QFETCH(QString, statements);
        QFETCH(bool, ok);
        QFETCH(QString, rows);
        makeKeyed("tr.db", "create table t(v);");
        auto c = ctrl("tr.db");
        QCOMPARE(c->exectran(statements.toUtf8()), ok);
        QCOMPARE(c->readquery("select v from t order by v", ",", ";"), rows);
        QCOMPARE(reports().size(), ok ? 0 : 1);
        if (!ok)
            QCOMPARE(reportText(reports().first()),
                     "出错的工作日志轨迹OK错误状态码:0---1数据库名称为:tr.db出错的SQL语句----" + statements
                         + "--方法名--test");
    }

    void testExecimmediate_data()
    {
        QTest::addColumn<StatementList>("statements");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("rows");
        const QString a = "insert into t values('a')";
        const QString b = "insert into t values('b')";
        const QString bad = "insert into nope values(1)";
        QTest::newRow("keys 1 2 4") << StatementList{{1, a}, {2, b}, {4, "insert into t values('d')"}} << true
                                    << a + " ; " + b << "开启事务SQL提交事务" << "a;b";
        QTest::newRow("empty list") << StatementList{} << true << "" << "开启事务SQL提交事务" << "";
        QTest::newRow("second fails") << StatementList{{1, a}, {2, bad}, {3, b}} << false
                                      << a + " ; " + bad + " ; " + b << "开启事务提交事务失败" << "";
    }

    void testExecimmediate()
    {
        QFETCH(StatementList, statements);
        QFETCH(bool, ok);
        QFETCH(QString, batch);
        QFETCH(QString, status);
        QFETCH(QString, rows);
        makeKeyed("im.db", "create table t(v);");
        auto c = ctrl("im.db");
        c->logswitch = "start"; // its failure report does not obey the switch
        QCOMPARE(c->execimmediate(statements), ok);
        QCOMPARE(c->batchtext, batch);
        QCOMPARE(c->statustext, status);
        QCOMPARE(c->readquery("select v from t order by v", ",", ";"), rows);
        QCOMPARE(reports().size(), ok ? 0 : 1);
        if (!ok)
            QCOMPARE(reportText(reports().first()),
                     "出错的工作日志轨迹开启事务提交事务失败错误状态码:1---0数据库名称为:im.db出错的SQL语句----" + batch
                         + "--方法名--test");
    }

    void testKeyOnKeyOffKeepsEveryRow()
    {
        const QString file = path("plain.db");
        QString sql = "create table t(id integer primary key, name text, data blob); pragma user_version = 3;";
        for (int i = 0; i < 200; ++i)
            sql += QString("insert into t(name, data) values('名字%1', x'00ff00%2');").arg(i).arg(i % 256, 2, 16, QChar('0'));
        makePlain(file, sql);
        const QStringList before = rawQuery(file, "select id, name, hex(data) from t order by id", false);
        QCOMPARE(before.size(), 600);

        auto c = ctrl(QString());
        QVERIFY(c->rekeydatabase(QString(), file));
        QVERIFY(!isPlainSqlite(file));
        QCOMPARE(rawQuery(file, "select id, name, hex(data) from t order by id", true), before);
        QCOMPARE(rawQuery(file, "pragma user_version", true), QStringList{"3"});
        auto reader = ctrl(file);
        QCOMPARE(reader->querycount("select count(*) from t"), 200.0f);

        QVERIFY(c->changekey(QString(), file));
        QVERIFY(isPlainSqlite(file));
        QCOMPARE(rawQuery(file, "select id, name, hex(data) from t order by id", false), before);
        QCOMPARE(rawQuery(file, "pragma user_version", false), QStringList{"3"});
        QCOMPARE(QDir(m_root).entryList(QDir::Files), QStringList{"plain.db"});
    }

    void testKeyChangesReportTheRealOutcome_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fileKind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("after"); // how the file reads afterwards
        QTest::newRow("changekey, missing file") << "changekey" << "missing" << false << "missing";
        QTest::newRow("rekeydatabase, missing file") << "rekeydatabase" << "missing" << false << "missing";
        QTest::newRow("rekeydatabase, keyed file") << "rekeydatabase" << "keyed" << false << "keyed";
        QTest::newRow("changekey, plain file") << "changekey" << "plain" << false << "plain";
        QTest::newRow("changekey to another key") << "changekey new" << "keyed" << true << "new";
        QTest::newRow("rekeydatabase with a given key") << "rekeydatabase new" << "plain" << true << "new";
        QTest::newRow("changekey to another key, room database") << "changekey new" << "keyed" << true << "new";
        QTest::newRow("changekey, key off, room database") << "changekey" << "keyed" << true << "plain";
    }

    void testKeyChangesReportTheRealOutcome()
    {
        QFETCH(QString, operation);
        QFETCH(QString, fileKind);
        QFETCH(bool, ok);
        QFETCH(QString, after);
        // The room database writes ahead into a log, kept while it is open.
        const QString name = QString(QTest::currentDataTag()).endsWith("room database") ? "proxy.db" : "k.db";
        const QString file = path(name);
        if (fileKind == "keyed") {
            makeKeyed(name, "create table t(v); insert into t values(1);");
            QVERIFY(ctrl(name)->execsql("insert into t values(1); delete from t where rowid > 1"));
        }
        else if (fileKind == "plain")
            makePlain(file, "create table t(v); insert into t values(1);");
        const QString newKey = operation.endsWith(" new") ? "new key" : QString();
        auto c = ctrl(QString());
        const bool result = operation.startsWith("changekey") ? c->changekey(newKey, file)
                                                              : c->rekeydatabase(newKey, file);
        QCOMPARE(result, ok);
        if (after == "missing") {
            QVERIFY(!QFile::exists(file));
        } else if (after == "plain") {
            QCOMPARE(rawQuery(file, "select v from t", false), QStringList{"1"});
        } else {
            auto reader = ctrl(name);
            if (after == "new")
                reader->keytext = newKey;
            QCOMPARE(reader->querycount("select v from t"), 1.0f);
        }
        QStringList files = QDir(m_root).entryList(QDir::Files);
        files.removeAll(name + "-wal");
        files.removeAll(name + "-shm");
        QCOMPARE(files, after == "missing" ? QStringList() : QStringList{name});
    }

    // A key change answers done only when the new key opens the file and the
    // old one no longer does; otherwise the file still opens with the old
    // key and the report says so. Run in a peer on a disk with a fault.
    void testKeyChangeIsDoneOnlyWhenTheNewKeyOpensTheFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("newKey"); // empty: the key is taken off
        QTest::addColumn<bool>("ok");
        for (const QString &newKey : {QString("new key"), QString()}) {
            const QString change = newKey.isEmpty() ? "key off" : "new key";
            QTest::addRow("%s", qPrintable(change)) << "none" << false << newKey << true;
            QTest::addRow("%s, damaged page", qPrintable(change)) << "none" << true << newKey << false;
            QTest::addRow("%s, full disk", qPrintable(change)) << "full" << false << newKey << false;
            QTest::addRow("%s, I/O error", qPrintable(change)) << "ioerr" << false << newKey << false;
        }
    }

    void testKeyChangeIsDoneOnlyWhenTheNewKeyOpensTheFile()
    {
        QFETCH(QString, fault);
        QFETCH(bool, damaged);
        QFETCH(QString, newKey);
        QFETCH(bool, ok);
        makeKeyed("ck.db", "create table t(v); with recursive n(i) as (select 1 union all select i + 1 from n"
                           " where i < 60) insert into t select printf('%0300d', i) from n;");
        const QString file = path("ck.db");
        const QString oldKey = ZvSqlCipher::configuredKey();
        const QString rows = "select count(*), sum(length(v)) from t";
        QCOMPARE(keyQuery(file, rows, oldKey), (QStringList{"60", "18000"}));
        if (damaged) { // a page in the middle of the rows (pages are 1024 bytes)
            QFile bytes(file);
            QVERIFY(bytes.open(QIODevice::ReadWrite));
            QVERIFY(bytes.seek(8 * 1024 + 300));
            bytes.write(QByteArray(32, 'x'));
            bytes.close();
        }

        QProcess peer;
        peer.start(ZvTest::built(ZV_SQLITE_PEER), {"changekey", file, fault, newKey});
        QVERIFY(peer.waitForFinished(60000));
        QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(peer.exitCode(), ok ? 0 : 1);

        const QString opening = ok ? (newKey.isEmpty() ? QString() : newKey) : oldKey;
        const QString other = ok ? oldKey : (newKey.isEmpty() ? QString() : newKey);
        const QString schema = "select count(*) from sqlite_master";
        QCOMPARE(keyQuery(file, schema, opening), QStringList{"1"});
        QCOMPARE(keyQuery(file, schema, other), QStringList{"ERR26"});
        if (!damaged)
            QCOMPARE(keyQuery(file, rows, opening), (QStringList{"60", "18000"}));
        // A rollback journal may stay (emptied); no copy stays.
        QCOMPARE(QDir(m_root).entryList(QDir::Files).filter(".zvkey"), QStringList());
        if (ok) {
            QCOMPARE(reports(), QStringList());
        } else {
            QCOMPARE(peer.readAllStandardOutput().trimmed(), QString("更换密钥失败").toUtf8());
            QCOMPARE(reports().size(), 1);
            const QString report = reportText(reports().first());
            QVERIFY2(report.contains("数据库仍用原密钥打开--方法名--peer"), qPrintable(report));
            QVERIFY2(QRegularExpression("^出错的工作日志轨迹更换密钥失败错误状态码:0---[1-9]").match(report).hasMatch(),
                     qPrintable(report));
        }
    }

    void testKeyChangeWhileTwoThreadsWriteLosesNothing_data()
    {
        QTest::addColumn<bool>("onAndOff");
        QTest::newRow("new key in place") << false;
        QTest::newRow("key off and on, file replaced") << true;
    }

    void testKeyChangeWhileTwoThreadsWriteLosesNothing()
    {
        QFETCH(bool, onAndOff);
        // Two ways to reach the file; a writer whose way stops fitting after
        // a key change takes the other. Unkeyed, the file is reached through
        // a link whose name opens without key.
        struct Way {
            QString name;
            QString key;
        };
        const QString configured = ZvSqlCipher::configuredKey();
        const Way ways[2] = {{"rk.db", onAndOff ? configured : "key one"},
                             {onAndOff ? "zvproxylog.db" : "rk.db", onAndOff ? configured : "key two"}};
        makeKeyed("rk.db", "create table t(v text);", ways[0].key);
        if (onAndOff)
            QVERIFY(QFile::link(path("rk.db"), path("zvproxylog.db")));

        const int perWriter = 60;
        std::atomic<int> done{0};
        auto writer = [&](const QString &tag) {
            TzvSqlitectrol c(Form::Server, nullptr);
            c.logswitch = "start"; // refusals on the way that stopped fitting are expected
            int way = 0;
            for (int i = 0; i < perWriter; ++i) {
                const QString value = QString("%1-%2").arg(tag).arg(i);
                int tries = 0;
                for (; tries < 10; ++tries) {
                    c.databasename = ways[way].name;
                    c.keytext = ways[way].key;
                    if (c.execsql("insert into t(v) values('" + value + "')"))
                        break;
                    way = 1 - way;
                }
                if (tries == 10)
                    return false;
                ++done;
            }
            return true;
        };
        std::future<bool> a = std::async(std::launch::async, writer, QString("a"));
        std::future<bool> b = std::async(std::launch::async, writer, QString("b"));

        auto keyer = ctrl(QString());
        int now = 0; // the way that fits the file
        for (int change = 0; change < 4; ++change) {
            QElapsedTimer waited; // let the writers get on between changes
            waited.start();
            const int before = done;
            while (done < before + 10 && done < 2 * perWriter && waited.elapsed() < 60000)
                QThread::msleep(5);
            keyer->keytext = ways[now].key;
            const bool changed = !onAndOff ? keyer->changekey(ways[1 - now].key, path("rk.db"))
                                 : now == 0 ? keyer->changekey(QString(), path("rk.db"))
                                            : keyer->rekeydatabase(QString(), path("rk.db"));
            QVERIFY(changed);
            now = 1 - now;
        }
        QVERIFY(a.get());
        QVERIFY(b.get());

        auto reader = ctrl(ways[now].name);
        reader->keytext = ways[now].key;
        // Every write reported done is there once; none reported refused went in.
        QCOMPARE(reader->querycount("select count(*) from t"), float(2 * perWriter));
        QCOMPARE(reader->querycount("select count(distinct v) from t"), float(2 * perWriter));
        QVERIFY(!QFile::exists(ZvSqlCipher::keyCopyPath(path("rk.db"))));
    }

    void testKeyChangeWhileAnotherProcessWritesLosesNothing()
    {
        makeKeyed("xp.db", "create table t(v);");
        const QString file = path("xp.db");
        std::vector<std::unique_ptr<QProcess>> peers;
        for (const QString &tag : {"p1", "p2"}) {
            peers.push_back(std::make_unique<QProcess>());
            peers.back()->start(ZvTest::built(ZV_SQLITE_PEER), {"write", file, "150", tag});
            QVERIFY(peers.back()->waitForStarted());
        }
        auto keyer = ctrl(QString());
        auto counter = ctrl("xp.db");
        float last = 0;
        auto peersRunning = [&] {
            return std::any_of(peers.begin(), peers.end(),
                               [](const auto &peer) { return peer->state() != QProcess::NotRunning; });
        };
        for (int change = 0; change < 3; ++change) {
            QElapsedTimer waited;
            waited.start();
            while (counter->querycount("select count(*) from t") < last + 20 && peersRunning()
                   && waited.elapsed() < 60000)
                QTest::qWait(5); // events: a peer's end shows in its state
            last = counter->querycount("select count(*) from t");
            // The same key anew: the peers' connections carry on through it.
            QVERIFY(keyer->changekey(keyer->keytext, file));
        }
        for (auto &peer : peers) {
            QVERIFY(peer->state() == QProcess::NotRunning || peer->waitForFinished(120000));
            QCOMPARE(peer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(peer->exitCode(), 0);
        }
        QCOMPARE(counter->querycount("select count(*) from t"), 300.0f);
        QCOMPARE(counter->querycount("select count(distinct v) from t"), 300.0f);
    }

    void testConnectionOpenedBeforeKeyChangeSeesOldFileOrNothing()
    {
        makeKeyed("ob.db", "create table t(v); insert into t values(1),(2);");
        const QString file = path("ob.db");
        sqlite3 *old = nullptr;
        QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &old, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(ZvSqlCipher::keyConnection(old, ZvSqlCipher::configuredKey()), SQLITE_OK);
        QCOMPARE(sqlite3_exec(old, "begin; select count(*) from t;", nullptr, nullptr, nullptr), SQLITE_OK);

        // Taking the key off replaces the file. The change waits for the open
        // read to end, which sees the old file whole.
        auto keyer = ctrl(QString());
        std::future<bool> changed =
            std::async(std::launch::async, [&] { return keyer->changekey(QString(), file); });
        QCOMPARE(changed.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
        char **table = nullptr;
        int rows = 0, columns = 0;
        QCOMPARE(sqlite3_get_table(old, "select count(*) from t", &table, &rows, &columns, nullptr), SQLITE_OK);
        QCOMPARE(QByteArray(table[1]), QByteArray("2"));
        sqlite3_free_table(table);
        QCOMPARE(sqlite3_exec(old, "commit;", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(changed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        QVERIFY(changed.get());

        // Afterwards the old file reads as nothing, and takes no write that would be lost.
        QCOMPARE(sqlite3_exec(old, "select count(*) from t", nullptr, nullptr, nullptr), SQLITE_NOTADB);
        QCOMPARE(sqlite3_exec(old, "insert into t values(3)", nullptr, nullptr, nullptr), SQLITE_NOTADB);
        sqlite3_close_v2(old);
        QCOMPARE(rawQuery(file, "select count(*) from t", false), QStringList{"2"});
    }

    void testKilledKeyChangeLeavesNoCopyAfterNextOpen()
    {
        const int rows = 20000;
        makeKeyed("kill.db", QString("create table t(id integer primary key, v text);"
                                     "with recursive c(x) as (select 1 union all select x + 1 from c where x < %1)"
                                     " insert into t select x, hex(randomblob(40)) from c;")
                                 .arg(rows));
        const QString file = path("kill.db");
        const QString copy = ZvSqlCipher::keyCopyPath(file);
        const QString count = "select count(*) from t";
        bool keyed = true;
        int copiesSeen = 0;
        qint64 wholeUs = 0; // how long a change takes here, from the first trial
        QRandomGenerator random(20260319);
        const int trials = 25;
        for (int trial = 0; trial < trials; ++trial) {
            QProcess peer;
            peer.start(ZvTest::built(ZV_SQLITE_PEER), {"rekey", file, keyed ? "plain" : "keyed"});
            QVERIFY(peer.waitForReadyRead(30000));
            QCOMPARE(peer.readLine().trimmed(), QByteArray("ready"));
            QElapsedTimer running;
            running.start();
            if (trial == 0) {
                QVERIFY(peer.waitForFinished(60000));
                QCOMPARE(peer.exitCode(), 0);
                wholeUs = running.nsecsElapsed() / 1000;
            } else {
                // Kill at a random moment of the change (or just after it).
                QThread::usleep(random.bounded(quint32(wholeUs + wholeUs / 5 + 1)));
                peer.kill();
                QVERIFY(peer.waitForFinished(30000));
            }

            if (QFile::exists(copy)) {
                ++copiesSeen;
                QVERIFY2(ownerOnly(copy), qPrintable(QString("trial %1").arg(trial)));
            }
            // The next open, whatever it reads, leaves no copy behind.
            ctrl("kill.db")->querycount(count);
            QVERIFY2(!QFile::exists(copy) && !QFile::exists(copy + "-journal"),
                     qPrintable(QString("trial %1").arg(trial)));
            // The file is whole: keyed or plain, with every row.
            keyed = rawQuery(file, count, true) == QStringList{QString::number(rows)};
            if (!keyed)
                QCOMPARE(rawQuery(file, count, false), QStringList{QString::number(rows)});
        }
        qInfo("a change takes %lld ms; kills that left a copy: %d of %d", wholeUs / 1000, copiesSeen,
              trials - 1);
    }

    void testBusyFileIsWaitedForByOtherProcesses()
    {
        makeKeyed("busy.db", "create table t(v);");
        const QString file = path("busy.db");

        // Hold the write lock, as another writer would.
        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(ZvSqlCipher::keyConnection(holder, ZvSqlCipher::configuredKey()), SQLITE_OK);
        sqlite3_busy_timeout(holder, 10000); // its commit waits for readers, like any writer
        QCOMPARE(sqlite3_exec(holder, "begin immediate; insert into t values('held');", nullptr, nullptr, nullptr),
                 SQLITE_OK);

        std::vector<std::unique_ptr<QProcess>> peers;
        for (const QString &mode : {"write", "tran", "immediate"}) {
            peers.push_back(std::make_unique<QProcess>());
            peers.back()->start(ZvTest::built(ZV_SQLITE_PEER), {mode, file, "5", mode});
            QVERIFY(peers.back()->waitForStarted());
        }
        QTest::qWait(700);
        for (auto &peer : peers)
            QCOMPARE(peer->state(), QProcess::Running); // waiting, not failing

        QCOMPARE(sqlite3_exec(holder, "commit;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(holder);
        for (auto &peer : peers) {
            QVERIFY(peer->waitForFinished(60000));
            QCOMPARE(peer->exitCode(), 0);
        }
        QCOMPARE(ctrl("busy.db")->querycount("select count(*) from t"), 16.0f);
    }

    void testConcurrentWritersAllSucceed()
    {
        makeKeyed("many.db", "create table t(v);");
        const QString file = path("many.db");
        const QList<QStringList> runs = {{"write", file, "40", "w1"},
                                         {"write", file, "40", "w2"},
                                         {"tran", file, "30", "t1"},
                                         {"immediate", file, "30", "i1"}};
        std::vector<std::unique_ptr<QProcess>> peers;
        for (const QStringList &args : runs) {
            peers.push_back(std::make_unique<QProcess>());
            peers.back()->start(ZvTest::built(ZV_SQLITE_PEER), args);
        }
        auto local = ctrl("many.db");
        for (int i = 0; i < 20; ++i)
            QVERIFY(local->execsql(QString("insert into t values('local-%1')").arg(i)));
        for (auto &peer : peers) {
            QVERIFY(peer->waitForFinished(120000));
            QCOMPARE(peer->exitCode(), 0);
        }
        QCOMPARE(local->querycount("select count(*) from t"), 160.0f);
        QCOMPARE(local->querycount("select count(distinct v) from t"), 160.0f);
        QVERIFY(reports().isEmpty());
    }
};

ZV_TEST(TstTzvSqlitectrol)
#include "tst_tzvsqlitectrol.moc"
