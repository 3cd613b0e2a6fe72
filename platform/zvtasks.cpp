#include "zvtasks.h"

#include "zvprocess.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSaveFile>

#include <unistd.h>

QString ZvTasks::folder()
{
    // One folder per user: the temporary folder may be shared.
    return QDir::tempPath() + QStringLiteral("/zvtasks-") + QString::number(::getuid());
}

bool ZvTasks::record(qint64 pid)
{
    const QByteArray text = ZvProcess::startTime(pid);
    if (pid <= 0 || text.isEmpty() || !QDir().mkpath(folder()))
        return false;
    QSaveFile file(folder() + QLatin1Char('/') + QString::number(pid));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

void ZvTasks::forget(qint64 pid)
{
    QFile::remove(folder() + QLatin1Char('/') + QString::number(pid));
}

int ZvTasks::endRecorded(int waitMs)
{
    QList<qint64> running;
    const QDir records(folder());
    for (const QString &name : records.entryList(QDir::Files)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        QFile file(records.filePath(name));
        const QByteArray recorded = file.open(QIODevice::ReadOnly) ? file.read(512) : QByteArray();
        file.close();
        QFile::remove(records.filePath(name));
        // Only the very process recorded, not a later one of the same id.
        if (numeric && pid > 0 && !recorded.isEmpty() && ZvProcess::startTime(pid) == recorded)
            running << pid;
    }
    return ZvProcess::endProcesses(running, waitMs);
}
