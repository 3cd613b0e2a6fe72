#include "zvfataltrace.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char g_log[4096];
char g_line[512];
long g_utcOffset = 0; // seconds east of UTC when installed
std::atomic_flag g_tracing = ATOMIC_FLAG_INIT;

// Everything below runs inside the signal handler: no allocation, no locks.

char *appendText(char *at, const char *end, const char *text)
{
    while (*text && at < end)
        *at++ = *text++;
    return at;
}

char *appendNumber(char *at, const char *end, long value, int digits)
{
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while ((value > 0 || n < digits) && n < int(sizeof reversed));
    while (n > 0 && at < end)
        *at++ = reversed[--n];
    return at;
}

// "yyyy-MM-dd hh:mm:ss " in local time, as the log's other lines.
char *appendStamp(char *at, const char *end)
{
    const long local = long(::time(nullptr)) + g_utcOffset;
    long days = local / 86400;
    long seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date.
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    const long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    at = appendNumber(at, end, year, 4);
    at = appendText(at, end, "-");
    at = appendNumber(at, end, month, 2);
    at = appendText(at, end, "-");
    at = appendNumber(at, end, day, 2);
    at = appendText(at, end, " ");
    at = appendNumber(at, end, seconds / 3600, 2);
    at = appendText(at, end, ":");
    at = appendNumber(at, end, seconds / 60 % 60, 2);
    at = appendText(at, end, ":");
    at = appendNumber(at, end, seconds % 60, 2);
    return appendText(at, end, " ");
}

void writeAll(int fd, const char *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= size_t(written);
    }
}

void onFatalSignal(int number)
{
    const int savedErrno = errno;
    // Should the unwinder hang (the fault came with a loader lock held),
    // the process still ends.
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(10);
    // One thread writes; another one that faults meanwhile ends with it.
    if (!g_tracing.test_and_set()) {
        void *frames[64];
        const int count = ::backtrace(frames, 64);
        char head[1024];
        char *const end = head + sizeof head - 1;
        char *at = appendStamp(head, end);
        at = appendText(at, end, g_line);
        at = appendText(at, end, "(信号");
        at = appendNumber(at, end, number, 1);
        at = appendText(at, end, "),调用栈:\n");
        const size_t size = size_t(at - head);
        writeAll(STDERR_FILENO, head, size);
        ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
        const int log = ::open(g_log, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (log >= 0) {
            // The log's last text may not have ended its line.
            struct stat file = {};
            char last = '\n';
            if (::fstat(log, &file) == 0 && file.st_size > 0)
                ::pread(log, &last, 1, file.st_size - 1);
            if (last != '\n')
                writeAll(log, "\n", 1);
            writeAll(log, head, size);
            ::backtrace_symbols_fd(frames, count, log);
            ::fsync(log);
            ::close(log);
        }
    }
    // The handler was reset on entry: the same signal, pending until this
    // returns, ends the process as it would have without the handler.
    ::raise(number);
    errno = savedErrno;
}

} // namespace

void ZvFatalTrace::install(const QString &logFile, const QString &line)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    Q_UNUSED(logFile)
    Q_UNUSED(line)
#else
    const QByteArray path = QFile::encodeName(logFile);
    const QByteArray text = line.toUtf8();
    if (path.size() >= int(sizeof g_log) || text.size() >= int(sizeof g_line))
        return;
    std::memcpy(g_log, path.constData(), size_t(path.size()) + 1);
    std::memcpy(g_line, text.constData(), size_t(text.size()) + 1);
    const std::time_t now = std::time(nullptr);
    struct tm local = {};
    if (::localtime_r(&now, &local))
        g_utcOffset = local.tm_gmtoff;
    // The first call loads the unwinder; inside a handler it could not.
    void *warm[1];
    ::backtrace(warm, 1);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(number, &action, nullptr);
#endif
}
