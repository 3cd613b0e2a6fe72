// zvwrite: the typing test program. "1" as first argument is a reset run
// (edit the model), any other argument a test run; without arguments it ends
// at once. The exam client finds the window by the title "打字测验".
#include "mainwindow.h"

#include <QApplication>
#include <QScreen>
#include <QTextCodec>
#include <zvprocess.h>
#include <zvwindowlink.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    // Ended by its starter, it saves as when its window closes.
    ZvProcess::onQuitSignals();
    // The forms are laid out for the 9-point system font of the imitated dialogs.
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);

    auto *window = new MainWindow; // deleted below: its destruction saves
    if (argc < 2) {
        delete window;
        return 0;
    }
    window->setResetRun(QString::fromLocal8Bit(argv[1]) == QLatin1String("1"));
    window->setWindowTitle(QStringLiteral("打字测验"));
    ZvWindowLink link(window);
    window->LoadFile();
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    window->move((desktop.width() - window->width()) / 2, (desktop.height() - window->height()) / 2);
    window->show();
    const int result = app.exec();
    delete window;
    return result;
}
