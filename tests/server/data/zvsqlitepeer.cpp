// Test peer: runs TzvSqlitectrol or record operations on a keyed file in its
// own process. ZV_APPDIR names the program folder (config/security.ini, log/).
//   zvsqlitepeer count <db> <sql>          prints the count
//   zvsqlitepeer write <db> <n> <tag>      n single inserts into t(v) through execsql
//   zvsqlitepeer tran <db> <n> <tag>       one exectran of n inserts
//   zvsqlitepeer immediate <db> <n> <tag>  one execimmediate of n inserts
//   zvsqlitepeer rekey <db> <to>           prints "ready", then puts the
//                                          configured key on a plain file
//                                          (to "keyed") or takes it off (to "plain")
//   zvsqlitepeer changekey <db> <fault> [key]
//                                          changes the configured key on the
//                                          file to key (none: takes it off)
//                                          on a disk with fault: "none",
//                                          "full" (no file grows) or "ioerr"
//                                          (the third write into a database
//                                          file fails once)
//   zvsqlitepeer save <db> <n>             prints "ready", then n single
//                                          inserts into t(n, pad) through
//                                          execsql (pad: up to 3 KB), each
//                                          n printed once its write returned
//   zvsqlitepeer journal <folder> <n>      with <folder> as appdir and the
//                                          journal on, prints "ready", then n
//                                          journalled writes into proxy.db's
//                                          table J(guid, data)
// Exit code 0 when every operation succeeded.
#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvsqlcipher.h"

#include <QCoreApplication>
#include <QTextStream>

#include <sqlite3.h>
#include <unistd.h>

namespace {

void ready()
{
    QTextStream(stdout) << "ready" << Qt::endl;
}

// Writes of every journalled kind in turn; guids are "<pid>-<n>-<letter>".
// Every fifth write fails (and must leave no journal file).
int journalWrites(int count)
{
    const QString tag = QString::number(::getpid());
    tzvmodelparent record;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const QString guid = tag + "-" + QString::number(i);
        const bool fails = i % 5 == 4;
        const QString table = fails ? "NoSuchTable" : "J";
        bool done = false;
        switch (i % 6) {
        case 0:
        case 2:
        case 4: {
            QString sql = "insert into " + table + "(guid) values('" + guid + "-a')";
            done = record.addsql(sql);
            break;
        }
        case 5: {
            QMap<int, QString> list{{1, "insert into J(guid) values('" + guid + "-b')"},
                                    {2, "insert into " + table + "(guid) values('" + guid + "-c')"}};
            done = record.Sqltran(list);
            break;
        }
        default:
            done = record.updatearrsql(QByteArray("\0blob", 5),
                                       "insert into " + table + "(guid, data) values('" + guid + "-d', ?)");
            break;
        }
        if (done == fails)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}


// The default file system layer with a fault: files are the platform's,
// every call passes through, but writes fail as the fault says.
namespace faultdisk {

enum class Fault { None, Full, IoError };
Fault fault = Fault::None;
int databaseWrites = 0;
sqlite3_vfs *real = nullptr;

struct File {
    sqlite3_file base;
    sqlite3_file *inner; // the real file, stored right after this one
    bool database;
};

sqlite3_file *inner(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file)->inner;
}

int xClose(sqlite3_file *f)
{
    return inner(f)->pMethods->xClose(inner(f));
}
int xRead(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset)
{
    return inner(f)->pMethods->xRead(inner(f), data, amount, offset);
}
int xWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    sqlite3_int64 size = 0;
    if (fault == Fault::Full && (inner(f)->pMethods->xFileSize(inner(f), &size) != SQLITE_OK
                                 || offset + amount > size))
        return SQLITE_FULL;
    if (fault == Fault::IoError && reinterpret_cast<File *>(f)->database && ++databaseWrites == 3)
        return SQLITE_IOERR_WRITE;
    return inner(f)->pMethods->xWrite(inner(f), data, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return inner(f)->pMethods->xTruncate(inner(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    return inner(f)->pMethods->xSync(inner(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return inner(f)->pMethods->xFileSize(inner(f), size);
}
int xLock(sqlite3_file *f, int lock)
{
    return inner(f)->pMethods->xLock(inner(f), lock);
}
int xUnlock(sqlite3_file *f, int lock)
{
    return inner(f)->pMethods->xUnlock(inner(f), lock);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return inner(f)->pMethods->xFileControl(inner(f), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return inner(f)->pMethods->xSectorSize(inner(f));
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
}

const sqlite3_io_methods methods = {1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
                                    xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<File *>(f);
    file->base.pMethods = nullptr;
    file->inner = reinterpret_cast<sqlite3_file *>(file + 1);
    file->database = flags & SQLITE_OPEN_MAIN_DB;
    const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
    if (rc == SQLITE_OK && file->inner->pMethods)
        file->base.pMethods = &methods;
    return rc;
}

// Registers the layer as the default one.
void install(Fault chosen)
{
    fault = chosen;
    real = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs layer = *real;
    layer.iVersion = 1;
    layer.szOsFile = int(sizeof(File)) + real->szOsFile;
    layer.zName = "zvfaultdisk";
    layer.pNext = nullptr;
    layer.xOpen = xOpen;
    sqlite3_vfs_register(&layer, 1);
}

} // namespace faultdisk

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString mode = args.at(1);
    if (mode == "journal") {
        appdir = args.at(2) + "/";
        backdataflag = 1;
        ZvSqlCipher::rawKeyText(ZvSqlCipher::configuredKey());
        ready();
        return journalWrites(args.at(3).toInt());
    }
    TzvSqlitectrol ctrl(TzvSqlitectrol::Form::Server, nullptr);
    ctrl.databasename = args.at(2);
    ctrl.methodname = "peer";
    if (mode == "count") {
        QTextStream(stdout) << ctrl.querycount(args.at(3)) << "\n";
        return ctrl.resultcode == 0 ? 0 : 1;
    }
    if (mode == "rekey") {
        ZvSqlCipher::rawKeyText(ctrl.keytext);
        ready();
        const bool ok = args.at(3) == "keyed" ? ctrl.rekeydatabase(QString(), args.at(2))
                                              : ctrl.changekey(QString(), args.at(2));
        return ok ? 0 : 1;
    }
    if (mode == "changekey") {
        const QString fault = args.at(3);
        ZvSqlCipher::initLibrary();
        faultdisk::install(fault == "full" ? faultdisk::Fault::Full
                           : fault == "ioerr" ? faultdisk::Fault::IoError
                                              : faultdisk::Fault::None);
        const bool ok = ctrl.changekey(args.value(4), args.at(2));
        QTextStream(stdout) << ctrl.statustext << Qt::endl;
        return ok ? 0 : 1;
    }
    if (mode == "save") {
        ZvSqlCipher::rawKeyText(ctrl.keytext);
        ready();
        QTextStream out(stdout);
        for (int i = 0, n = args.at(3).toInt(); i < n; ++i) {
            if (!ctrl.execsql(QString("insert into t(n, pad) values(%1, randomblob(%2))").arg(i).arg(i * 397 % 3000)))
                return 1;
            out << i << Qt::endl;
        }
        return 0;
    }
    if (args.size() < 5)
        return 2;
    const int n = args.at(3).toInt();
    const QString tag = args.at(4);
    auto insert = [&](int i) { return QString("insert into t(v) values('%1-%2')").arg(tag).arg(i); };
    if (mode == "write") {
        for (int i = 0; i < n; ++i) {
            if (!ctrl.execsql(insert(i)))
                return 1;
        }
        return 0;
    }
    if (mode == "tran") {
        QStringList all;
        for (int i = 0; i < n; ++i)
            all << insert(i);
        return ctrl.exectran(all.join(";").toUtf8()) ? 0 : 1;
    }
    if (mode == "immediate") {
        QMap<int, QString> list;
        for (int i = 0; i < n; ++i)
            list.insert(i + 1, insert(i));
        return ctrl.execimmediate(list) ? 0 : 1;
    }
    return 2;
}
