// zvip: the network-settings task program. Its status window is found by the
// exam client through the title "本地连接 状态".
#include "mainwindow.h"

#include <QApplication>
#include <QTextCodec>
#include <zvprocess.h>
#include <zvwindowlink.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    // Ended by its starter, it closes as when its window closes.
    ZvProcess::onQuitSignals();
    Q_INIT_RESOURCE(zvip);
    // The forms are laid out for the 9-point system font of the imitated dialogs.
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);

    MainWindow window;
    window.setpath(QStringLiteral("x:/"));
    ZvWindowLink link(&window);
    window.show();
    return app.exec();
}
