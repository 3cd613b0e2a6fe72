// Keying of SQLite files through SQLCipher. The passphrase is never used as
// SQLCipher's own passphrase: its key derivation would run at every open
// (tens of milliseconds). Instead one PBKDF2 derivation per process turns the
// passphrase into a raw 256-bit key, and every open keys with that.
#include "zvsqlcipher.h"

#include "zvsecurity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPasswordDigestor>
#include <QUuid>

#include <dlfcn.h>
#include <mutex>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/mman.h>

namespace {

// Fixed for all time: changing any of these makes every existing file unreadable.
const char kKdfSalt[] = "ZvSqlCipher raw key v1";
const int kKdfIterations = 64000;
const int kRawKeyBytes = 32;

// Pinned to SQLCipher 3 defaults, which SQLCipher 4 also reads when told so.
// Unknown pragmas are ignored by older releases.
const char *const kCipherPragmas[] = {
    "cipher_page_size = 1024",
    "cipher_hmac_algorithm = HMAC_SHA1",
    "cipher_kdf_algorithm = PBKDF2_HMAC_SHA1",
};

QByteArray pragmaText(const char *schema)
{
    QByteArray text;
    for (const char *pragma : kCipherPragmas) {
        text += "PRAGMA ";
        if (schema) {
            text += schema;
            text += '.';
        }
        text += pragma;
        text += ';';
    }
    return text;
}

int execText(sqlite3 *db, const QByteArray &sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

// SQLCipher 3 locks every allocation it makes into RAM (an mlock and munlock
// system call per allocation, about two thirds of a keyed open's cost, where
// later releases made this opt-in). Its calls are answered here without
// locking; every other caller reaches the C library as before.
bool calledFromSqlCipher(void *caller)
{
    static void *const sqlcipherBase = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<void *>(&sqlite3_key), &info) ? info.dli_fbase : nullptr;
    }();
    Dl_info info{};
    return sqlcipherBase && dladdr(caller, &info) && info.dli_fbase == sqlcipherBase;
}

using LockFunction = int (*)(const void *, size_t);

LockFunction nextLockFunction(const char *name)
{
    return reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int mlock(const void *addr, size_t len)
{
    if (calledFromSqlCipher(__builtin_return_address(0)))
        return 0;
    static const LockFunction next = nextLockFunction("mlock");
    return next ? next(addr, len) : -1;
}

extern "C" int munlock(const void *addr, size_t len)
{
    if (calledFromSqlCipher(__builtin_return_address(0)))
        return 0;
    static const LockFunction next = nextLockFunction("munlock");
    return next ? next(addr, len) : -1;
}

const char *const ZvSqlCipher::builtInKey = "MM#Vprexl.zq7381";

QString ZvSqlCipher::configuredKey()
{
    return ZvSecurity::setting(QStringLiteral("database/key"), QString::fromLatin1(builtInKey));
}

void ZvSqlCipher::initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_initialize();
    });
}

QByteArray ZvSqlCipher::rawKeyText(const QString &passphrase)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(passphrase);
    if (it != cache.constEnd())
        return it.value();
    const QByteArray raw = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, passphrase.toUtf8(), QByteArray(kKdfSalt), kKdfIterations,
        kRawKeyBytes);
    const QByteArray text = "x'" + raw.toHex() + "'";
    cache.insert(passphrase, text);
    return text;
}

int ZvSqlCipher::keyConnection(sqlite3 *db, const QString &passphrase)
{
    const QByteArray key = rawKeyText(passphrase);
    int rc = sqlite3_key(db, key.constData(), key.size());
    if (rc == SQLITE_OK)
        rc = execText(db, pragmaText(nullptr));
    return rc;
}

int ZvSqlCipher::attach(sqlite3 *db, const QString &path, const char *schema,
                        const QString &passphrase)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = QByteArray("ATTACH DATABASE ?1 AS ") + schema + " KEY ?2";
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    const QByteArray file = path.toUtf8();
    const QByteArray key = passphrase.isNull() ? QByteArray("") : rawKeyText(passphrase);
    sqlite3_bind_text(stmt, 1, file.constData(), file.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, key.constData(), key.size(), SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return rc == SQLITE_ROW ? SQLITE_ERROR : rc;
    if (!passphrase.isNull())
        return execText(db, pragmaText(schema));
    return SQLITE_OK;
}

bool ZvSqlCipher::exportAndReplace(sqlite3 *db, const QString &target, const QString &toPassphrase)
{
    const QString temp = target + ".zvkey-" + QUuid::createUuid().toString(QUuid::Id128);
    {
        // ATTACH may not create files on a connection opened without create.
        QFile empty(temp);
        if (!empty.open(QIODevice::WriteOnly))
            return false;
    }
    QFile::setPermissions(temp, QFileInfo(target).permissions());

    bool ok = attach(db, temp, "zvexport", toPassphrase) == SQLITE_OK;
    if (ok) {
        // sqlcipher_export copies schema and rows; the user version is copied by hand.
        sqlite3_stmt *stmt = nullptr;
        int version = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA main.user_version", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        ok = execText(db, "SELECT sqlcipher_export('zvexport');") == SQLITE_OK
             && execText(db, "PRAGMA zvexport.user_version = " + QByteArray::number(version) + ";")
                    == SQLITE_OK;
        if (execText(db, "DETACH DATABASE zvexport;") != SQLITE_OK)
            ok = false;
    }
    if (ok)
        ok = ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok) {
        QFile::remove(temp);
        QFile::remove(temp + "-journal");
    }
    return ok;
}
