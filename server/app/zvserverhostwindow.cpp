#include "zvserverhostwindow.h"

#include "mainwindow.h"

#include <QMetaObject>

ZvServerHostWindow::ZvServerHostWindow(MainWindow *window)
    : window(window)
{
}

void ZvServerHostWindow::showcodemessage(int code, const QString &argument)
{
    MainWindow *target = window;
    if (!target) {
        ZvServerHost::showcodemessage(code, argument);
        return;
    }
    // Queued so a job thread never waits for the operator.
    QMetaObject::invokeMethod(target, [target, code, argument] {
        target->msgdialog.showcodemessage(code, argument, false, 0, 0);
    }, Qt::QueuedConnection);
}

void ZvServerHostWindow::roomloaded(const QString &schoolname, const QString &roomname, int machinecount)
{
    MainWindow *target = window;
    if (!target)
        return;
    QMetaObject::invokeMethod(target, [target, schoolname, roomname, machinecount] {
        target->schoolname = schoolname;
        target->roomname = roomname;
        target->machinecount = machinecount;
    }, Qt::QueuedConnection);
}

bool ZvServerHostWindow::windowVisible()
{
    return visible;
}
