#include "zvproxyentry.h"

#include "mainwindow.h"
#include "tzvqlocalserver.h"
#include "zvcalendar.h"
#include "zvcommon.h"
#include "zvfataltrace.h"
#include "zvprocess.h"
#include "zvsignalquit.h"
#include "zvsqlcipher.h"
#include "zvupdatestage.h"
#include "zvwindowlink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTextCodec>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

const char progressTitle[] = "考试代理进度框";

// How long a running instance may take to answer a second start.
constexpr int kAnswerMs = 10000;

// A second start hands its last argument to the running instance. Only an
// instance that answers, or keeps the connection while it is busy, counts:
// the channel of one being killed accepts and then drops the connection,
// and this start goes on.
bool handOverToRunningInstance(const QStringList &args)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromLatin1(zvSingleInstanceName), QIODevice::ReadWrite);
    if (!socket.waitForConnected(500))
        return false;
    socket.write((args.size() < 2 ? QString() : args.last()).toUtf8());
    socket.flush();
    // Returns on an answer, a dropped connection or the timeout.
    socket.waitForReadyRead(kAnswerMs);
    if (socket.bytesAvailable() > 0) {
        socket.waitForBytesWritten(30000);
        return true;
    }
    return socket.state() == QLocalSocket::ConnectedState;
}

// Ends the update tool of this program folder (only that one: other
// folders, other installations and test runs keep theirs) and waits until
// it has gone, so that none of its moves follows what this start reads.
void endUpdateTool()
{
    QElapsedTimer waited;
    waited.start();
    while (ZvProcess::killByNameIn(QStringLiteral("ZVProxyZip.exe"), appdir) > 0 && waited.elapsed() < 10000)
        QThread::msleep(20);
}

// True when this process runs the file the program folder holds as program.
bool runsProgramOf(const QString &program)
{
    struct stat running = {}, held = {};
    return ::stat("/proc/self/exe", &running) == 0 && ::stat(QFile::encodeName(program).constData(), &held) == 0
           && running.st_dev == held.st_dev && running.st_ino == held.st_ino;
}

// The progress window goes at the end of the start-up: closed by its title,
// and ended when it missed the close (on a busy machine it can start after
// the close was sent, and would stay on top for good).
void endProgressWindow(QProcess *window)
{
    if (!window)
        return;
    ZvCommon::closetitledlg(QString::fromUtf8(progressTitle));
    if (window->waitForFinished(3000))
        return;
    window->terminate();
    if (!window->waitForFinished(1000)) {
        window->kill();
        window->waitForFinished(1000);
    }
}

} // namespace

int zvProxyMain(int argc, char **argv)
{
    // Before any thread: the workers format dates from their first step.
    ZvCalendar::prepare();
    // As started: QApplication takes its own options out of argv.
    const std::vector<char *> started(argv, argv + argc + 1);

    // Without TZ the C library looks /etc/localtime up again at every local
    // time it works out; naming the same file keeps the zone and reads it once.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // SQLite's settings take only before its first use (the web engine uses
    // the same library).
    ZvSqlCipher::initLibrary();
    QApplication app(argc, argv);
    commoninstance->init();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    // A crash or an abort leaves its call stack in log.txt.
    ZvFatalTrace::install(appdir + QStringLiteral("log.txt"), QString::fromUtf8("考试代理异常终止"));

    if (handOverToRunningInstance(app.arguments()))
        return 0;

    endUpdateTool();
    // An update whose swap was cut short goes back to the version before
    // it, before anything of the program folder is read or started. It is
    // said once the files are back, before the stage is removed.
    QString stuck;
    bool restored = false;
    const bool whole = ZvUpdateStage::removeLeftovers(appdir, &stuck, [&restored] {
        if (!restored)
            ZvCommon::AppendLogLine(QString::fromUtf8("上次升级未完成,程序文件已恢复为升级前的版本。"));
        restored = true;
    });
    QString refusal;
    if (!whole) {
        // The folder holds files of two versions: it is not served.
        refusal = QString::fromUtf8("上次升级未完成,程序文件未能恢复(") + stuck
                  + QString::fromUtf8("被占用),请关闭占用的程序后重新启动考试代理。");
    } else if (restored && !runsProgramOf(appdir + QStringLiteral("ZVProxy"))) {
        // The put-back replaced this program's own file: the program the
        // folder now holds serves instead, as started.
        const QByteArray program = QFile::encodeName(appdir + QStringLiteral("ZVProxy"));
        ::execv(program.constData(), started.data());
        refusal = QString::fromUtf8("上次升级未完成,程序文件已恢复为升级前的版本,请重新启动考试代理。");
    }
    // From here a stop (SIGTERM, SIGINT) waits for the main window and
    // quits through it: the start ends its own way, the progress window too.
    ZvSignalQuit::hold();
    // The progress window is tied to this process: no end of the start (a
    // crash, a kill) leaves it on top.
    const QString progress = appdir + "zvprocess";
    std::unique_ptr<QProcess> progressWindow;
    if (refusal.isEmpty() && QFile::exists(progress))
        progressWindow = ZvProcess::startTied(progress, QStringList());

    MainWindow w;
    // Others (and the raise below) find the window by its title.
    ZvWindowLink windowlink(&w);
    ZvSignalQuit::install(&w);

    // Stopping other web servers through port.bat and hiding the console
    // window have no meaning here; each leaves one log line.
    qInfo("port.bat: 无需停止其他网页服务");
    qInfo("ConsoleWindowClass: 无控制台窗口需要隐藏");

    if (!refusal.isEmpty()) {
        ZvCommon::AppendLogLine(refusal);
        w.msgdialog.showcodemessage(-1, refusal, false, 0, 0);
        return 0;
    }
    if (!w.initui() || w.quitting) {
        endProgressWindow(progressWindow.get());
        return 0;
    }
    if (!w.initdata()) {
        endProgressWindow(progressWindow.get());
        if (!w.errmsg.isEmpty())
            w.msgdialog.showcodemessage(-1, w.errmsg, false, 0, 0);
        return 0;
    }
    endProgressWindow(progressWindow.get());
    // A quit signal that came during the start-up has already run exitapp.
    if (w.quitting)
        return 0;
    w.showMaximized();
    ZvCommon::showtitledlg(w.windowTitle());
    return app.exec();
}
