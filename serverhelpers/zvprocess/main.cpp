// zvprocess: the server's start-up progress window. It reads no arguments;
// it ends when the server closes its window by title, or with the server
// (which starts it tied to itself).
#include "mainwindow.h"
#include "zvsecurity.h"
#include "zvwindowlink.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    MainWindow window(ZvSecurity::programDir() + QStringLiteral("/loading.gif"));
    ZvWindowLink link(&window);
    // A tool window does not count as the last window: quit on the server's close.
    QObject::connect(&link, &ZvWindowLink::closeRequested, &app, &QApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
