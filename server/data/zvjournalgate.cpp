#include "zvjournalgate.h"

#include "zvsqlcipher.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

namespace ZvJournalGate {

std::shared_mutex &gate()
{
    static std::shared_mutex lock;
    return lock;
}

Writer::Writer(bool active)
    : held(active)
{
    if (held)
        gate().lock_shared();
}

Writer::~Writer()
{
    if (held)
        gate().unlock_shared();
}

Cut::Cut()
{
    gate().lock();
}

Cut::~Cut()
{
    gate().unlock();
}

} // namespace ZvJournalGate

bool ZvJournalGate::readDatabase(const QString &path, QByteArray *bytes)
{
    if (!QFileInfo(path).isFile())
        return false;
    ZvSqlCipher::initLibrary();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    // The read transaction keeps its shared lock until the commit: no writer
    // can commit while the file is read.
    bool ok = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        QFile file(path);
        ok = file.open(QIODevice::ReadOnly);
        if (ok)
            *bytes = file.readAll();
        ok = ok && file.error() == QFile::NoError;
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}
