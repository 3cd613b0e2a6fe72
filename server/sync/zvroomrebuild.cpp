#include "zvroomrebuild.h"

#include "tzvexamstate.h"
#include "tzvsqlitectrol.h"
#include "zvjournalgate.h"
#include "zvsqlcipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStringList>
#include <QVariantList>

#include <sqlite3.h>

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

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// A photo written whole (the size checked); the caller makes the batch
// durable before its rows go.
bool writePhoto(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    return file.error() == QFile::NoError && QFileInfo(path).size() == bytes.size();
}

// The written photos on disk before their rows are deleted: one sync of the
// folder's file system for the whole batch.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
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
    Connection db = openKeyed(path);
    if (!db) {
        *error = QStringLiteral("初始化图片失败，请关闭考试代理重试。");
        return false;
    }
    // A deletion lost by a crash only leaves rows to export again; the
    // photos themselves are synced before their rows go.
    exec(db.get(), "pragma synchronous=OFF");
    for (;;) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray read = "select CMS_Image_guid, CMS_Image_content from CMS_Image limit "
                                + QByteArray::number(kPhotoBatch);
        if (sqlite3_prepare_v2(db.get(), read.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            *error = QStringLiteral("初始化图片失败，请关闭考试代理重试。");
            return false;
        }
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
            return true;
        if (!written.isEmpty() && !syncFolder(folder))
            written.clear();
        QStringList marks;
        for (int i = 1; i <= written.size(); ++i)
            marks << QStringLiteral("?%1").arg(i);
        int removed = 0;
        if (!written.isEmpty()
            && !run(db.get(), QStringLiteral("delete from CMS_Image where CMS_Image_guid in (%1)").arg(marks.join(',')),
                    written, &removed)) {
            *error = QStringLiteral("初始化图片失败，请关闭考试代理重试。");
            return false;
        }
        // A batch that removes nothing would come back for ever.
        if (removed == 0) {
            *error = QStringLiteral("初始化图片失败，请关闭考试代理重试。");
            return false;
        }
    }
}

int ZvRoomRebuild::checkimport(const QString &path, const QString &account, const QString &password,
                               QString *schoolguid)
{
    schoolguid->clear();
    Connection db(ZvSqlCipher::openKeyed(path, SQLITE_OPEN_READONLY, 10000));
    QStringList found;
    if (!db
        || !select(db.get(),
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
    return 0;
}

bool ZvRoomRebuild::swapin(const QString &working, const QString &target, int waitms)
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
        const bool ok = ZvSqlCipher::syncPath(working, O_RDONLY)
                        && ::rename(QFile::encodeName(working).constData(), QFile::encodeName(target).constData()) == 0;
        if (ok)
            ZvSqlCipher::syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
        if (db)
            exec(db.get(), "rollback");
        return ok;
    }, qMax(0, waitms));
}

ZvRoomRebuild::Outcome ZvRoomRebuild::build(const QString &dir, const QString &schoolcode, int lockwaitms,
                                            QString *photoerror, const std::function<void(const char *)> &step)
{
    auto ended = [&](const char *name) {
        if (step)
            step(name);
    };
    Outcome outcome;
    const QString working = dir + workingName();
    const QString target = dir + QStringLiteral("proxy.db");
    QFile::remove(working);
    // What the working file may take: the paper database and the school's.
    const qint64 needed = QFileInfo(dir + QStringLiteral("paper.db")).size()
                          + QFileInfo(dir + QStringLiteral("stuinfo.db")).size();
    auto shortfall = [&] {
        QStorageInfo disk(dir);
        disk.refresh();
        const qint64 available = disk.isValid() ? disk.bytesAvailable() : -1;
        return available < 0 ? 0 : needed - available;
    };
    auto fail = [&](int code, const QString &detail = QString()) {
        QFile::remove(working);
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
        if (!paper.open(QIODevice::ReadOnly) || !writeWhole(working, paper.readAll()))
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
        if (!copyTable(db.get(), QStringLiteral("Examination_Student")) || !exec(db.get(), "commit")) {
            exec(db.get(), "rollback");
            return fail(216);
        }
    }
    ended("students");
    if (!swapin(working, target, lockwaitms))
        return fail(104, target);
    ended("swap");
    return outcome;
}
