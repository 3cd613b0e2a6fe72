#include "zvproxyentry.h"

#include "mainwindow.h"
#include "tzvqlocalserver.h"
#include "zvcommon.h"

#include <QApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTextCodec>
#include <QTextStream>

namespace {

const char progressTitle[] = "考试代理进度框";

// Platform calls of the entry, kept in one place.
void killProgram(const char *name)
{
    Q_UNUSED(name)
}

void closeWindowByTitle(const QString &title)
{
    Q_UNUSED(title)
}

void raiseWindowByTitle(const QString &title)
{
    Q_UNUSED(title)
}

void startProgramDetached(const QString &path)
{
    QProcess::startDetached(path, QStringList());
}

// A second start hands its last argument to the running instance.
bool handOverToRunningInstance(const QStringList &args)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromLatin1(zvSingleInstanceName), QIODevice::ReadWrite);
    if (!socket.waitForConnected(500))
        return false;
    QTextStream out(&socket);
    out << (args.size() < 2 ? QString() : args.last());
    out.flush();
    socket.waitForBytesWritten(30000);
    return true;
}

} // namespace

int zvProxyMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    commoninstance->init();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));

    if (handOverToRunningInstance(app.arguments()))
        return 0;

    killProgram("ZVProxyZip.exe");
    const QString progress = appdir + "zvprocess";
    if (QFile::exists(progress))
        startProgramDetached(progress);

    MainWindow w;

    // port.bat stops Windows web services and hides nothing here; the
    // console window does not exist either.
    qInfo("port.bat: 无需停止其他网页服务");
    qInfo("ConsoleWindowClass: 无控制台窗口需要隐藏");

    w.version = QStringLiteral("1.76");
    if (!w.initui()) {
        closeWindowByTitle(QString::fromUtf8(progressTitle));
        return 0;
    }
    if (!w.initdata()) {
        closeWindowByTitle(QString::fromUtf8(progressTitle));
        if (!w.errmsg.isEmpty())
            w.msgdialog.showcodemessage(-1, w.errmsg, false, 0, 0);
        return 0;
    }
    closeWindowByTitle(QString::fromUtf8(progressTitle));
    w.showMaximized();
    raiseWindowByTitle(w.windowTitle());
    return app.exec();
}
