#include "zvserverhost.h"

#include "zvcommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

bool ZvServerHost::SaveFileandOpen(const QString &name, const QString &text, QString *why)
{
    const QString shownName = name + QStringLiteral(".html");
    const QString fileName = fileNameOf(name) + QStringLiteral(".html");
    const QString folder = desktopFolder();
    QString reason;
    auto fileInTheWay = [&] {
        reason = shownName + QStringLiteral("被占用,请关闭打开的文件。");
        showcodemessage(104, shownName);
    };
    auto folderNotWritable = [&] {
        reason = QStringLiteral("桌面文件夹不能写入。");
        showcodemessage(-1, QStringLiteral("桌面文件夹%1不能写入,%2未保存。").arg(folder, shownName));
    };
    if (fileName == QLatin1String(".html")) {
        fileInTheWay();
    } else if (folder.isEmpty() || !QDir().mkpath(folder)) {
        folderNotWritable();
    } else {
        const QString path = QDir(folder).filePath(fileName);
        const QByteArray bytes = text.toUtf8();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            // QSaveFile refuses a folder or a file it may not replace before
            // it makes its own file beside it. A folder that takes no file
            // (on a read-only file system every file in it is unwritable
            // too) is the folder's fault, not the file's.
            const QFileInfo existing(path);
            if (QFileInfo(folder).isWritable() && existing.exists() && (existing.isDir() || !existing.isWritable()))
                fileInTheWay();
            else
                folderNotWritable();
        } else if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError
                   || !file.commit()) {
            // commit() misses a failed flush and would put a cut page in the
            // file's place; uncommitted, the file stays as it was.
            reason = QStringLiteral("写入文件出错,请检查磁盘空间后重试。");
            showcodemessage(-1, QStringLiteral("写入%1出错,请检查磁盘空间后重试。").arg(shownName));
        }
    }
    if (why)
        *why = reason;
    return reason.isEmpty();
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
