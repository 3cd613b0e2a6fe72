#include "zvserverhost.h"

#include "zvcommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

QMutex g_lock;
ZvServerHost *g_installed = nullptr;

ZvServerHost &defaultHost()
{
    static ZvServerHost host;
    return host;
}

// One hand-over to the GUI thread: whoever comes first, the GUI thread
// starting the work or the caller giving up, decides whether it runs.
struct GuiTask
{
    std::function<void()> work;
    std::atomic<int> state{0}; // 0 queued, 1 started, 2 dropped
    QSemaphore done;
};

QString fileNameOf(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const bool bad = c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c);
        clean += bad ? QLatin1Char('_') : c;
    }
    // No hidden file and no "." or "..".
    for (int i = 0; i < clean.size() && clean.at(i) == QLatin1Char('.'); ++i)
        clean[i] = QLatin1Char('_');
    return clean;
}

} // namespace

ZvServerHost::~ZvServerHost() = default;

ZvServerHost *ZvServerHost::instance()
{
    QMutexLocker locker(&g_lock);
    return g_installed ? g_installed : &defaultHost();
}

void ZvServerHost::install(ZvServerHost *host)
{
    QMutexLocker locker(&g_lock);
    g_installed = host;
}

bool ZvServerHost::runOnGuiThread(std::function<void()> work, int timeoutMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    auto task = std::make_shared<GuiTask>();
    task->work = std::move(work);
    QMetaObject::invokeMethod(app, [task] {
        int expected = 0;
        if (!task->state.compare_exchange_strong(expected, 1))
            return;
        task->work();
        task->done.release();
    }, Qt::QueuedConnection);
    if (task->done.tryAcquire(1, qMax(0, timeoutMs)))
        return true;
    int expected = 0;
    task->state.compare_exchange_strong(expected, 2);
    return false;
}

void ZvServerHost::showcodemessage(int code, const QString &argument)
{
    QString text = commoninstance ? commoninstance->tipsmap.value(code) : QString();
    text.replace(QStringLiteral("{0}"), argument);
    qInfo("%d %s", code, qUtf8Printable(text.isEmpty() ? argument : text));
}

QString ZvServerHost::desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

bool ZvServerHost::SaveFileandOpen(const QString &name, const QString &text)
{
    const QString fileName = fileNameOf(name) + QStringLiteral(".html");
    const QString folder = desktopFolder();
    bool written = false;
    if (fileName != QLatin1String(".html") && !folder.isEmpty() && QDir().mkpath(folder)) {
        QSaveFile file(QDir(folder).filePath(fileName));
        written = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
    }
    if (!written)
        showcodemessage(104, name + QStringLiteral(".html"));
    return written;
}

void ZvServerHost::roomloaded(const QString &, const QString &, int)
{
    // Without a window nobody shows the summary.
}

bool ZvServerHost::windowVisible()
{
    return false;
}

ZvServerHost::Addresses ZvServerHost::serveraddresses()
{
    return Addresses();
}
