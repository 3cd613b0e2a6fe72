// open/close of libtype.so, run on the host's GUI thread. The library keeps
// one guarded reference to the newest window, so close never touches a
// window that is already gone.
#include "mainwindow.h"
#include "typeapi.h"

#include <QApplication>
#include <QPointer>
#include <QTextCodec>
#include <zvcrashguard.h>

namespace {

QPointer<MainWindow> currentwindow;

} // namespace

int TypeLibrary::openWindow(const char *folder, int mode, TextCallback encode, TextCallback decode)
{
    return zvGuarded("type", "open", 0, [&] {
        // Without the host's QApplication a window cannot exist.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return 0;
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
        auto *window = new MainWindow(); // deleted by close (deleteLater) or by the host
        currentwindow = window;
        window->encodefunc = encode;
        window->decodefunc = decode;
        QString path = QString::fromUtf8(folder ? folder : "");
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        window->loadfiles(99, path, mode);
        window->show();
        return int(window->winId());
    });
}

void TypeLibrary::closeWindow()
{
    zvGuardedVoid("type", "close", [] {
        if (currentwindow)
            currentwindow->deleteLater();
    });
}
