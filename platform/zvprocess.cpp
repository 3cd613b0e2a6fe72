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
#include <sys/prctl.h>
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

// The fields of /proc/<pid>/stat after the command's closing bracket, the
// state first; empty when it cannot be read.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 1).simplified().split(' ');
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
    // An update may move a file it replaces into a stage of the folder
    // (zvupdate-*, renamed to zvupdate-*.removing as it goes): /proc follows
    // the move, so a program running from there is still the folder's.
    const QString stages = place + QStringLiteral("/zvupdate-");
    return killWhere([&wanted, &place, &stages](qint64 pid) {
        QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        const QFileInfo exe(target);
        const QString at = exe.absolutePath();
        return !target.isEmpty() && (at == place || at.startsWith(stages))
               && ZvProcess::programName(exe.fileName()).compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

bool ZvProcess::startDetached(const QString &program, const QStringList &args, const QString &workDir,
                              qint64 *pid)
{
    return QProcess::startDetached(programName(program), args, workDir, pid);
}

namespace {

class TiedProcess : public QProcess
{
protected:
    // In the child before exec: only calls safe after a fork.
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the tie was made.
        if (::getppid() != m_parent)
            ::_exit(127);
    }

private:
    const pid_t m_parent = ::getpid();
};

} // namespace

std::unique_ptr<QProcess> ZvProcess::startTied(const QString &program, const QStringList &args)
{
    auto process = std::make_unique<TiedProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start(programName(program), args);
    if (!process->waitForStarted(10000))
        return nullptr;
    return process;
}

bool ZvProcess::waitForExit(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A detached child is reaped by its new parent, so the pid vanishes.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            return true;
        const QList<QByteArray> fields = statFields(pid);
        if (!fields.isEmpty() && fields.at(0) == "Z")
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(10);
    }
}

QByteArray ZvProcess::startTime(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 19 && fields.at(0) != "Z" ? fields.at(19) : QByteArray();
}

int ZvProcess::endProcesses(const QList<qint64> &pids, int waitMs)
{
    QList<qint64> ended;
    for (const qint64 pid : pids) {
        if (pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0)
            ended << pid;
    }
    QElapsedTimer clock;
    clock.start();
    for (const qint64 pid : qAsConst(ended)) {
        if (!waitForExit(pid, int(qMax<qint64>(0, waitMs - clock.elapsed()))))
            ::kill(pid_t(pid), SIGKILL);
    }
    return ended.size();
}

namespace {

int quitPipe[2] = {-1, -1};
bool quitActionSet = false;

extern "C" void onQuitSignal(int)
{
    const char byte = 1;
    // Only the write is safe here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

} // namespace

void ZvProcess::holdQuitSignals(std::initializer_list<int> signalNumbers)
{
    if (quitPipe[0] < 0 && ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction handler = {};
    handler.sa_handler = onQuitSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    for (const int number : signalNumbers)
        ::sigaction(number, &handler, nullptr);
}

void ZvProcess::onQuitSignals(QObject *context, std::function<void()> action, std::initializer_list<int> signalNumbers)
{
    if (!context)
        context = QCoreApplication::instance();
    if (quitActionSet || !context)
        return;
    holdQuitSignals(signalNumbers);
    if (quitPipe[0] < 0)
        return;
    quitActionSet = true;
    // A signal held before this is in the pipe already: the action runs
    // at the event loop's next turn.
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [action = std::move(action)] {
        char byte = 0;
        while (::read(quitPipe[0], &byte, 1) > 0) {
        }
        action();
    });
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
