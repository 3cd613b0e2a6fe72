#include "zvprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace {

// SIGKILL to every other process for which matches(pid) holds; how many got it.
int killWhere(const std::function<bool(qint64)> &matches)
{
    const qint64 self = QCoreApplication::applicationPid();
    int killed = 0;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self || !matches(pid))
            continue;
        if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

} // namespace

QString ZvProcess::programName(const QString &name)
{
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return name.chopped(4);
    return name;
}

QString ZvProcess::executableName(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QString target = QFile::symLinkTarget(proc + "exe");
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    if (target.isEmpty()) {
        // Processes of other users hide exe; argv[0] is still readable.
        QFile cmdline(proc + "cmdline");
        if (!cmdline.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray args = cmdline.read(4096);
        target = QString::fromLocal8Bit(args.left(args.indexOf('\0')));
    }
    return QFileInfo(target).fileName();
}

int ZvProcess::killByName(const QString &name)
{
    const QString wanted = programName(name);
    if (wanted.isEmpty())
        return 0;
    return killWhere([&wanted](qint64 pid) {
        return ZvProcess::programName(ZvProcess::executableName(pid)).compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

int ZvProcess::killByNameIn(const QString &name, const QString &folder)
{
    const QString wanted = programName(name);
    const QString place = QFileInfo(folder).canonicalFilePath();
    if (wanted.isEmpty() || place.isEmpty())
        return 0;
    return killWhere([&wanted, &place](qint64 pid) {
        QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        const QFileInfo exe(target);
        return !target.isEmpty() && exe.absolutePath() == place
               && ZvProcess::programName(exe.fileName()).compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

bool ZvProcess::startDetached(const QString &program, const QStringList &args, const QString &workDir,
                              qint64 *pid)
{
    return QProcess::startDetached(programName(program), args, workDir, pid);
}

bool ZvProcess::waitForExit(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A detached child is reaped by its new parent, so the pid vanishes.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const int close = line.lastIndexOf(')');
            if (close > 0 && line.mid(close + 2, 1) == "Z")
                return true;
        }
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(10);
    }
}

namespace {

int terminatePipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    // Only the write is safe here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(terminatePipe[1], &byte, 1);
}

} // namespace

void ZvProcess::quitOnTerminate()
{
    if (terminatePipe[0] >= 0 || !QCoreApplication::instance() || ::pipe2(terminatePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminatePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        while (::read(terminatePipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

int ZvProcess::runAndWait(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    process.start(programName(program), args);
    if (!process.waitForStarted(timeoutMs))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
