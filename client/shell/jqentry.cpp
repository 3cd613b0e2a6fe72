// The client's start-up. Windows let a crashed process show a message and
// start a new client from its own exception filter; here a small supervisor
// process does that: it owns no window, runs the client as a child, and when
// the child dies of a crash signal it shows message 3 and starts a new client
// (without arguments). A child that ends normally, or is stopped, ends the
// supervisor with it. Signals to stop the supervisor are passed to the child.
// The supervisor holds a lock file beside the channel's socket all its life,
// so a start while no client listens (starting, message 3) starts no other.
// Whenever its client ends, the supervisor ends the task programs that
// client started (ZvTasks); a client ends those of an earlier client before
// it shows its window (their supervisor was ended with them).
#include "jqentry.h"

#include "mainwindow.h"
#include "tzvgeneraldialog.h"
#include "tzvparentdialog.h"
#include "tzvqlocalserver.h"
#include "zvcalendar.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsecurity.h"
#include "zvtasks.h"
#include "zvwindowlink.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLocalSocket>
#include <QLockFile>
#include <QPixmap>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

const char jqSupervisedMark[] = "ZV_JQ_SUPERVISED";
const char jqCrashMessageTitle[] = "JQ(V2.29)异常提示";

namespace {

const char Title[] = "JQ(V2.29)";
const char ExamSuffix[] = "正在考试";
const char Version[] = "2.29";
// A start that finds another supervisor tries to hand over for this long (x 200 ms).
constexpr int SupervisorWaitTries = 25;
// How long an ended task program may take to save and close.
constexpr int EndTasksWaitMs = 3000;

std::atomic<pid_t> g_child{0};
std::atomic<bool> g_stopping{false};

void forwardStop(int signal)
{
    g_stopping = true;
    const pid_t child = g_child;
    if (child > 0)
        ::kill(child, signal);
}

void setUtf8()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
}

// A second start hands its last argument to the running client and ends.
bool handOverToRunningClient(const QStringList &args)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromLatin1(jqSingleInstanceName), QIODevice::ReadWrite);
    if (!socket.waitForConnected(500))
        return false;
    QTextStream out(&socket);
    out << (args.size() < 2 ? QString() : args.last());
    out.flush();
    socket.waitForBytesWritten(30000);
    return true;
}

bool isCrashSignal(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL || signal == SIGABRT
           || signal == SIGSYS || signal == SIGTRAP;
}

// Starts this program as the supervised client; 0 when it cannot start.
pid_t spawnClient(const QString &program, const QStringList &args)
{
    std::vector<QByteArray> argBytes;
    argBytes.push_back(QFile::encodeName(program));
    for (int i = 1; i < args.size(); ++i)
        argBytes.push_back(args.at(i).toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envBytes;
    for (char **entry = environ; *entry; ++entry) {
        if (!QByteArray(*entry).startsWith(QByteArray(jqSupervisedMark) + '='))
            envBytes.emplace_back(*entry);
    }
    envBytes.push_back(QByteArray(jqSupervisedMark) + "=1");
    std::vector<char *> envp;
    for (QByteArray &entry : envBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return 0;
    return pid;
}

// Message 3, modal; the window is found by its title like our other windows.
void showCrashMessage()
{
    appPath = ZvSecurity::programDir();
    if (!appPath.endsWith('/'))
        appPath += '/';
    commonInstance->loadTips();
    const QString text = commonInstance->tipsMap.value(3);
    qWarning("JQ异常结束，提示: %s", qPrintable(text));
    TZVgeneralDialog dialog(nullptr);
    dialog.setWindowTitle(QString::fromUtf8(jqCrashMessageTitle));
    ZvWindowLink link(&dialog);
    dialog.showcodemessage(3, QString(), false, 0, 0);
}

int runSupervisor(QApplication &app)
{
    struct sigaction action = {};
    action.sa_handler = forwardStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);

    const QString program = QCoreApplication::applicationFilePath();
    QStringList args = app.arguments();
    for (;;) {
        const pid_t child = spawnClient(program, args);
        if (child == 0) {
            qWarning("JQ: 无法启动客户端");
            return 1;
        }
        g_child = child;
        if (g_stopping)
            ::kill(child, SIGTERM);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        g_child = 0;
        // The task programs go with the client, before message 3 shows.
        ZvTasks::endRecorded(EndTasksWaitMs);
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        if (g_stopping || !isCrashSignal(signal))
            return 0;
        showCrashMessage();
        if (g_stopping)
            return 0;
        // The new client starts as a fresh one, without arguments.
        args = QStringList{program};
    }
}

int runClient(QApplication &app)
{
    // A client already running keeps the machine (a start that raced the supervisor).
    if (handOverToRunningClient(app.arguments()))
        return 0;
    QDialog splash(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.setMinimumWidth(480);
    splash.setMinimumHeight(300);
    QLabel picture(&splash);
    const QImage image(QStringLiteral(":/new/prefix1/img/norvel.jpg"));
    if (!image.isNull())
        picture.setPixmap(QPixmap::fromImage(image));
    splash.show();

    commonInstance->init();

    const QString title = QString::fromUtf8(Title);
    if (ZvWindowLink::send(title + QString::fromUtf8(ExamSuffix), "raise")) {
        splash.close();
        return 0;
    }
    // Task programs an earlier client left behind end before this one shows.
    ZvTasks::endRecorded(EndTasksWaitMs);

    QTranslator translator;
    translator.load(ZvCommon::getApppath() + "/img/qt_zh_CN.qm");
    QCoreApplication::installTranslator(&translator);
    splash.hide();

    auto *window = new MainWindow(nullptr); // deleted below; its destructor deletes commonInstance
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    window->appVersion = QString::fromLatin1(Version);
    window->setWindowTitle(title);
    window->setfirsttab(title);
    if (window->quitting) {
        delete window;
        return 0;
    }
    // Others find the window by its title ("正在考试" is added during an exam).
    auto *link = new ZvWindowLink(window, window);
    Q_UNUSED(link);
    window->show();
    const int result = QApplication::exec();
    delete window;
    return result;
}

} // namespace

int zvJqMain(int argc, char **argv)
{
    try {
        // Before any thread (the client's workers format dates).
        ZvCalendar::prepare();
        QCoreApplication::addLibraryPath(QStringLiteral("plugins"));
        QApplication app(argc, argv);
        setUtf8();
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Client);
        Q_INIT_RESOURCE(zvclientimages);
        if (qEnvironmentVariableIsSet(jqSupervisedMark))
            return runClient(app);
        if (handOverToRunningClient(app.arguments()))
            return 0;
        // One supervisor per machine, for its whole life: also while its
        // client is starting or message 3 shows, when no client listens.
        QLockFile supervisor(QDir::tempPath() + QLatin1Char('/') + QLatin1String(jqSingleInstanceName)
                             + QStringLiteral(".lock"));
        supervisor.setStaleLockTime(0);
        if (!supervisor.tryLock(0)) {
            if (supervisor.error() != QLockFile::LockFailedError)
                qWarning("JQ: 无法建立单实例锁");
            for (int tries = 0; tries < SupervisorWaitTries; ++tries) {
                if (handOverToRunningClient(app.arguments()))
                    return 0;
                QThread::msleep(200);
            }
            return 0;
        }
        return runSupervisor(app);
    } catch (...) {
        // Nothing is reported here; during an exam the shell goes with the client.
        if (examRunning >= 1)
            commonInstance->hzkillapp("explorer.exe");
        return 0;
    }
}
