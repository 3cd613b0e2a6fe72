#include "zvroomrebuild.h"

#include "tzvexamstate.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvguid.h"
#include "zvjournalgate.h"
#include "zvproxydb.h"
#include "zvsqlcipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QVariantList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <memory>

namespace {

const int kPhotoBatch = 10;

struct Closer
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection openKeyed(const QString &path)
{
    return Connection(ZvSqlCipher::openKeyed(path, SQLITE_OPEN_READWRITE, 10000));
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// sql prepared with the bound texts; null when it does not prepare.
sqlite3_stmt *prepared(sqlite3 *db, const QString &sql, const QStringList &binds)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    for (int i = 0; i < binds.size(); ++i) {
        const QByteArray text = binds.at(i).toUtf8();
        sqlite3_bind_text(statement, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
    }
    return statement;
}

// Runs sql with the bound texts; the count of changed rows in *changes.
bool run(sqlite3 *db, const QString &sql, const QStringList &binds, int *changes = nullptr)
{
    sqlite3_stmt *statement = prepared(db, sql, binds);
    if (!statement)
        return false;
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (changes)
        *changes = sqlite3_changes(db);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// The first column of every row sql with the bound texts gives; false
// when it does not run.
bool select(sqlite3 *db, const QString &sql, const QStringList &binds, QStringList *values)
{
    sqlite3_stmt *statement = prepared(db, sql, binds);
    if (!statement)
        return false;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        *values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

QStringList columns(sqlite3 *db, const char *schema, const QString &table)
{
    QStringList names;
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = QStringLiteral("pragma %1.table_info(\"%2\")").arg(QLatin1String(schema), table).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return names;
    while (sqlite3_step(statement) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
    sqlite3_finalize(statement);
    return names;
}

// The rows of the school database's table (those matching where) into the
// working file's table of the same name: the columns both have. False when
// either table is missing or a statement fails; the caller's transaction
// then takes nothing.
bool copyTable(sqlite3 *db, const QString &table, const QString &where = QString(),
               const QStringList &binds = QStringList())
{
    const QStringList target = columns(db, "main", table);
    const QStringList source = columns(db, "school", table);
    if (target.isEmpty() || source.isEmpty())
        return false;
    QStringList common;
    for (const QString &name : target) {
        if (source.contains(name))
            common << QLatin1Char('"') + name + QLatin1Char('"');
    }
    if (common.isEmpty())
        return false;
    const QString list = common.join(QLatin1Char(','));
    return run(db,
               QStringLiteral("insert into main.\"%1\"(%2) select %2 from school.\"%1\"").arg(table, list)
                   + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where),
               binds);
}

bool inTransaction(sqlite3 *db, const std::function<bool()> &work)
{
    if (!exec(db, "begin immediate"))
        return false;
    if (!work() || !exec(db, "commit")) {
        exec(db, "rollback");
        return false;
    }
    return true;
}

bool plainName(const QString &guid)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_\\-{}]{1,64}$"));
    return plain.match(guid).hasMatch();
}

// A photo written whole (the size checked); the caller makes the photos
// durable before their rows' deletion is committed.
bool writePhoto(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    return file.error() == QFile::NoError && QFileInfo(path).size() == bytes.size();
}

// Whether the file at path reads with the room's key, its header page
// alone: whatever pages are missing after it.
bool headerReads(const QString &path)
{
    ZvSqlCipher::initLibrary();
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Connection db(raw);
    return rc == SQLITE_OK && ZvSqlCipher::keyConnection(raw, ZvSqlCipher::configuredKey()) == SQLITE_OK
           && exec(raw, "PRAGMA writable_schema=ON") && exec(raw, "PRAGMA user_version");
}

// The tables of proxy.db's layout, as the shipped schema makes them.
QStringList layoutTables()
{
    static const QStringList tables = [] {
        ZvSqlCipher::initLibrary();
        sqlite3 *raw = nullptr;
        QStringList names;
        const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Connection db(raw);
        if (rc == SQLITE_OK && exec(raw, ZvProxyDb::schemaSql().toUtf8().constData()))
            select(raw, QStringLiteral("select name from sqlite_master where type='table' order by name"), {},
                   &names);
        return names;
    }();
    return tables;
}

// What SQLite finds wrong in the file, read whole: its integrity check, then
// every row of every table of the layout. Empty when all reads well; a
// missing table in *missing.
QString damageOf(sqlite3 *db, QString *missing)
{
    QStringList found;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(5)", -1, &statement, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        found << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errmsg(db));
    if (found != QStringList(QStringLiteral("ok"))) {
        QStringList lines = found.join(QLatin1Char('\n')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString &line) { return line.startsWith(QLatin1String("***")); }),
                    lines.end());
        return lines.mid(0, 3).join(QStringLiteral("; "));
    }
    QStringList present;
    select(db, QStringLiteral("select name from sqlite_master where type='table'"), {}, &present);
    for (const QString &table : layoutTables()) {
        if (!present.contains(table, Qt::CaseInsensitive)) {
            *missing = table;
            return QString();
        }
        const QByteArray sql = "select * from \"" + table.toUtf8() + '"';
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db));
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            return table + QLatin1Char(':') + QString::fromUtf8(sqlite3_errmsg(db));
    }
    return QString();
}

// The codes (or guids, without a code) of the students of the attached or
// main schema whose guid is no guid; false when they cannot be read.
bool badGuids(sqlite3 *db, const char *schema, QStringList *codes, QStringList *guids)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = QByteArray("select Examination_Student_guid,Examination_Student_code from ") + schema
                           + ".Examination_Student";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString guid = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        const QString code = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
        if (zvIsGuidName(guid))
            continue;
        codes->append(code.isEmpty() ? guid : code);
        guids->append(guid);
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

} // namespace

QString ZvRoomRebuild::workingName()
{
    return QStringLiteral("proxy.db.new");
}

bool ZvRoomRebuild::exportimages(const QString &path, const QString &folder, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("创建图像目录失败请检查当前用户权限。");
        return false;
    }
    const QString failure = QStringLiteral("初始化图片失败，请关闭考试代理重试。");
    Connection db = openKeyed(path);
    if (!db) {
        *error = failure;
        return false;
    }
    // The rows go in one transaction, committed once the photos are synced
    // (also when a batch fails: the rows deleted before it stay deleted): a
    // row is never gone while its photo is not on disk, and a kill before
    // the commit leaves every row (the school database then is its download
    // again, or differs from it and is fetched again), so that the next run
    // writes each photo again. The freed pages keep their (encrypted) bytes
    // instead of being overwritten: the photos are files now.
    auto finish = [&](bool ok) {
        const bool committed = ZvCommon::SyncFileSystem(folder) && exec(db.get(), "commit");
        if (!committed)
            exec(db.get(), "rollback");
        if (ok && committed)
            return true;
        *error = failure;
        return false;
    };
    exec(db.get(), "pragma secure_delete=OFF");
    if (!exec(db.get(), "begin immediate")) {
        *error = failure;
        return false;
    }
    for (;;) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray read = "select CMS_Image_guid, CMS_Image_content from CMS_Image limit "
                                + QByteArray::number(kPhotoBatch);
        if (sqlite3_prepare_v2(db.get(), read.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return finish(false);
        QStringList written;
        bool any = false;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            any = true;
            const QString guid =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            const QByteArray content(static_cast<const char *>(sqlite3_column_blob(statement, 1)),
                                     sqlite3_column_bytes(statement, 1));
            // A guid becomes a file name only when it is a plain name.
            if (plainName(guid) && writePhoto(folder + guid.toUpper() + QStringLiteral(".jpg"), content))
                written << guid;
        }
        sqlite3_finalize(statement);
        if (!any)
            break;
        QStringList marks;
        for (int i = 1; i <= written.size(); ++i)
            marks << QStringLiteral("?%1").arg(i);
        int removed = 0;
        if (!written.isEmpty()
            && !run(db.get(), QStringLiteral("delete from CMS_Image where CMS_Image_guid in (%1)").arg(marks.join(',')),
                    written, &removed))
            return finish(false);
        // A batch that removes nothing would come back for ever.
        if (removed == 0)
            return finish(false);
    }
    return finish(true);
}

int ZvRoomRebuild::checkimport(const QString &path, const QString &account, const QString &password,
                               QString *schoolguid, QString *message)
{
    schoolguid->clear();
    message->clear();
    auto refuse = [message](const QString &text) {
        *message = text;
        return -1;
    };
    if (QFileInfo(path).size() == 0)
        return refuse(QStringLiteral("数据文件是空文件,请重新选择。"));
    // The header page alone (a short file's missing pages not counted):
    // a file of another key, or none of SQLite's, reads nothing.
    if (!headerReads(path))
        return refuse(QStringLiteral("数据文件不是考试数据库(本系统的密钥读不出),请重新选择。"));
    Connection db(ZvSqlCipher::openKeyed(path, SQLITE_OPEN_READONLY, 10000));
    if (!db)
        return refuse(QStringLiteral("数据文件已损坏(文件不完整或结构页读不出),请重新导出数据文件。"));
    QStringList found;
    QString missing;
    const QString damage = damageOf(db.get(), &missing);
    if (!damage.isEmpty())
        return refuse(QStringLiteral("数据文件已损坏(%1),请重新导出数据文件。").arg(damage));
    if (!missing.isEmpty())
        return refuse(QStringLiteral("数据文件不是考试数据文件(缺少数据表%1),请重新选择。").arg(missing));
    found.clear();
    if (!select(db.get(),
                QStringLiteral("select count(1) from Examination_SchoolUser where "
                               "Examination_SchoolUser_RuRA_WEB_Security_User_code=?1 and "
                               "Examination_SchoolUser_RuRA_WEB_Security_User_pass=?2"),
                {account, password}, &found)
        || found.value(0).toInt() < 1)
        return 205;
    QStringList guids;
    if (!select(db.get(),
                QStringLiteral("select Examination_School_guid from Examination_School "
                               "where Examination_School_schoolCode=?1"),
                {account}, &guids))
        return 206;
    guids.removeAll(QString());
    *schoolguid = guids.join(QLatin1Char(','));
    if (guids.isEmpty())
        return 206;
    QStringList rooms;
    if (!select(db.get(), QStringLiteral("select Examination_MachineRoom_roomName from Examination_MachineRoom"), {},
                &rooms))
        return 207;
    rooms.removeAll(QString());
    if (rooms.isEmpty())
        return 207;
    // A guid names the student's answer database.
    QStringList codes;
    QStringList bad;
    if (!badGuids(db.get(), "main", &codes, &bad))
        return refuse(QStringLiteral("数据文件已损坏(考生数据读不出),请重新导出数据文件。"));
    if (!codes.isEmpty())
        return refuse(QStringLiteral("数据文件中考生%1的guid不合法,请重新导出数据文件。").arg(codes.join(QLatin1Char(','))));
    return 0;
}

bool ZvRoomRebuild::swapin(const QString &working, const QString &target, int waitms, const QByteArray &resettime)
{
    ZvJournalGate::Cut cut;
    // Alone at the file's gate, its log folded in and gone: no connection
    // of the old file outlives the rename, and no log of it meets the new one.
    return TzvSqlitectrol::wholeFile(target, [&] {
        Connection db;
        if (QFileInfo::exists(target)) {
            db = openKeyed(target);
            if (!db)
                return false;
            sqlite3_busy_timeout(db.get(), qMax(0, waitms));
            // Another connection's write transaction outlasting the wait, or
            // a file that cannot be written, shows here.
            if (!exec(db.get(), "begin immediate"))
                return false;
            if (!QFileInfo(target).isWritable()) {
                exec(db.get(), "rollback");
                return false;
            }
        }
        const QString config = QFileInfo(target).absolutePath() + QStringLiteral("/config");
        const bool stamped = resettime.isEmpty()
                             || (QDir().mkpath(config)
                                 && ZvCommon::WriteWholeFile(config + QStringLiteral("/clearrecordtime.da"), resettime));
        const bool ok = stamped && ZvSqlCipher::syncPath(working, O_RDONLY)
                        && ::rename(QFile::encodeName(working).constData(), QFile::encodeName(target).constData()) == 0;
        if (ok)
            ZvSqlCipher::syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
        if (db)
            exec(db.get(), "rollback");
        return ok;
    }, qMax(0, waitms));
}

ZvRoomRebuild::Outcome ZvRoomRebuild::build(const QString &dir, const QString &schoolcode, int lockwaitms,
                                            QString *photoerror, const QByteArray &resettime,
                                            const std::function<void(const char *)> &step)
{
    auto ended = [&](const char *name) {
        if (step)
            step(name);
    };
    Outcome outcome;
    const QString working = dir + workingName();
    const QString target = dir + QStringLiteral("proxy.db");
    // A working file left by a kill goes with its journal.
    ZvSqlCipher::removeDatabase(working);
    // What the working file may take: the paper database and the school's.
    const qint64 needed = QFileInfo(dir + QStringLiteral("paper.db")).size()
                          + QFileInfo(dir + QStringLiteral("stuinfo.db")).size();
    auto shortfall = [&] { return ZvCommon::MissingSpace(dir, needed); };
    auto fail = [&](int code, const QString &detail = QString()) {
        ZvSqlCipher::removeDatabase(working);
        outcome.code = code;
        outcome.detail = detail;
        // A step that failed for want of space says so.
        const qint64 missing = shortfall();
        if (missing > 0) {
            outcome.code = kDiskFull;
            outcome.detail = dir;
            outcome.shortfall = missing;
        }
        return outcome;
    };
    if (shortfall() > 0)
        return fail(kDiskFull, dir);
    // The paper database is the new room database's base.
    {
        QFile paper(dir + QStringLiteral("paper.db"));
        if (!paper.open(QIODevice::ReadOnly) || !ZvCommon::WriteWholeFile(working, paper.readAll()))
            return fail(104, target);
    }
    ended("copy paper.db");
    const QString school = dir + QStringLiteral("stuinfo.db");
    {
        Connection db = openKeyed(working);
        if (!db || ZvSqlCipher::attach(db.get(), school, "school", ZvSqlCipher::configuredKey()) != SQLITE_OK)
            return fail(212);
        if (!inTransaction(db.get(), [&] { return copyTable(db.get(), QStringLiteral("Examination_MachineRoom")); }))
            return fail(212);
    }
    ended("machine rooms");
    {
        TZVExamState state;
        const QString answer = state.Updateexamtimes(school, working);
        if (answer != QLatin1String("OK"))
            return fail(213, answer);
    }
    ended("exam times");
    {
        Connection db = openKeyed(working);
        if (!db || ZvSqlCipher::attach(db.get(), school, "school", ZvSqlCipher::configuredKey()) != SQLITE_OK)
            return fail(214);
        if (!inTransaction(db.get(), [&] {
                return copyTable(db.get(), QStringLiteral("Examination_School"),
                                 QStringLiteral("Examination_School_schoolCode=?1"), {schoolcode});
            }))
            return fail(214);
    }
    ended("school");
    // The photos leave the school database; the students need none of them.
    // Its failure does not stop the run (the caller shows nothing of it).
    exportimages(school, dir + QStringLiteral("zvproxydata/pic/"), photoerror);
    ended("photos");
    {
        Connection db = openKeyed(working);
        if (!db || ZvSqlCipher::attach(db.get(), school, "school", ZvSqlCipher::configuredKey()) != SQLITE_OK)
            return fail(216);
        if (!exec(db.get(), "begin immediate"))
            return fail(215);
        if (!exec(db.get(), "delete from main.Examination_Student")) {
            exec(db.get(), "rollback");
            return fail(215);
        }
        // A student whose guid is no guid stays out: the guid names the answer database.
        QStringList bad;
        if (!badGuids(db.get(), "school", &outcome.refused, &bad)) {
            exec(db.get(), "rollback");
            return fail(216);
        }
        QStringList marks;
        for (int i = 1; i <= bad.size(); ++i)
            marks << QStringLiteral("?%1").arg(i);
        const QString where = bad.isEmpty() ? QString()
                                            : QStringLiteral("coalesce(Examination_Student_guid,'') not in (%1)")
                                                  .arg(marks.join(QLatin1Char(',')));
        if (!copyTable(db.get(), QStringLiteral("Examination_Student"), where, bad) || !exec(db.get(), "commit")) {
            exec(db.get(), "rollback");
            return fail(216);
        }
    }
    ended("students");
    if (!swapin(working, target, lockwaitms, resettime))
        return fail(104, target);
    ended("swap");
    return outcome;
}
