// JQS: installs the exam client from the payload beside it (jq.payload).
// It reads no arguments.
#include "tform1.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    TForm1 window;
    if (window.quitting())
        return 0;
    QObject::connect(&window, &TForm1::done, &app, [&app](bool) { app.quit(); }, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
