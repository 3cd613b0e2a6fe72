#include "zvsqljournal.h"

#include "zvcommon.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QUuid>

namespace {

QMutex journalMutex;
qint64 lastStamp = 0; // local time in ms of the last name, under journalMutex
int sequence = 0;     // writes within lastStamp, under journalMutex

const int kSequenceLimit = 1000000; // six digits

} // namespace

QString ZvSqlJournal::nextFileName(const QDateTime &now)
{
    // Caller holds journalMutex (write) or is a single-threaded test.
    QDateTime local = now.toLocalTime();
    qint64 stamp = local.toMSecsSinceEpoch();
    if (stamp <= lastStamp) {
        // Same millisecond, or the clock went back: keep counting on the last stamp.
        stamp = lastStamp;
        if (++sequence >= kSequenceLimit) {
            ++stamp;
            sequence = 0;
        }
    } else {
        sequence = 0;
    }
    lastStamp = stamp;
    local = QDateTime::fromMSecsSinceEpoch(stamp);
    return local.toString(QStringLiteral("yyyyMMddhhmmsszzz"))
           + QStringLiteral("%1").arg(sequence, 6, 10, QLatin1Char('0'))
           + QUuid::createUuid().toString() + QStringLiteral(".db");
}

bool ZvSqlJournal::write(const QString &folder, const QString &sql)
{
    QMutexLocker lock(&journalMutex);
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkdir(folder)) {
        ZvCommon::WriteLog("ZvSqlJournal", "write: cannot create " + folder);
        return false;
    }
    const QString path = dir.filePath(nextFileName(QDateTime::currentDateTime()));
    QSaveFile file(path);
    const QByteArray bytes = (sql + QLatin1Char(';')).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ZvCommon::WriteLog("ZvSqlJournal", "write: journal file not written " + path);
        return false;
    }
    return true;
}
