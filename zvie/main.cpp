// zvie: the simulated browser of the browsing and e-mail operation questions.
// It works on the exam drive "X:" and records what the candidate does in
// X:/doc/answer.xml; the exam client finds it by the title "诺维JQ".
#include "mainwindow.h"

#include <QApplication>
#include <QTextCodec>
#include <zvprocess.h>
#include <zvwindowlink.h>

int main(int argc, char *argv[])
{
    auto *app = new QApplication(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    // Ended by its starter, it writes its answer as when its window closes.
    ZvProcess::onQuitSignals();
    // The dialogs are laid out for the 9-point system font of the imitated browser.
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
    auto *window = new MainWindow;
    window->setrootpath(QStringLiteral("X:"));
    auto *link = new ZvWindowLink(window);
    window->show();
    const int result = app->exec();
    delete link;
    delete window;
    delete app;
    return result;
}
