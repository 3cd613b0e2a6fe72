#include "zvtasks.h"

#include "zvprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

QString folder()
{
    return QDir::tempPath() + QStringLiteral("/zvtasks");
}

// The start time of pid since boot (clock ticks), "" when it is not running.
QByteArray startTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray line = stat.readAll();
    // The fields after the command's closing bracket, the state first.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    return fields.size() > 19 && fields.at(0) != "Z" ? fields.at(19) : QByteArray();
}

// The record's text: the start time, which with the process id names one
// process until the machine starts again.
QByteArray identity(qint64 pid)
{
    return startTime(pid);
}

} // namespace

bool ZvTasks::record(qint64 pid)
{
    const QByteArray text = identity(pid);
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
    QList<qint64> ended;
    const QDir records(folder());
    for (const QString &name : records.entryList(QDir::Files)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        QFile file(records.filePath(name));
        const QByteArray recorded = file.open(QIODevice::ReadOnly) ? file.read(512) : QByteArray();
        file.close();
        QFile::remove(records.filePath(name));
        // Only the very process recorded, not a later one of the same id.
        if (numeric && pid > 0 && !recorded.isEmpty() && identity(pid) == recorded
            && ::kill(pid_t(pid), SIGTERM) == 0)
            ended << pid;
    }
    QElapsedTimer clock;
    clock.start();
    for (const qint64 pid : qAsConst(ended)) {
        if (!ZvProcess::waitForExit(pid, int(qMax<qint64>(0, waitMs - clock.elapsed()))))
            ::kill(pid_t(pid), SIGKILL);
    }
    return ended.size();
}
