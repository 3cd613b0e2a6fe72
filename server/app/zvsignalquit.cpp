#include "zvsignalquit.h"

#include "mainwindow.h"
#include "zvprocess.h"

#include <QApplication>

namespace ZvSignalQuit {

void hold()
{
    ZvProcess::holdQuitSignals({SIGINT, SIGTERM});
}

void install(MainWindow *window)
{
    ZvProcess::onQuitSignals(
        window,
        [window] {
            // A start-up page open modally (the room confirmation) ends first.
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            window->exitapp();
        },
        {SIGINT, SIGTERM});
}

} // namespace ZvSignalQuit
