#include "zvserverhostwindow.h"

#include "mainwindow.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsyndata.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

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

ZvServerHost::Addresses ZvServerHostWindow::serveraddresses()
{
    MainWindow *target = window;
    if (!target)
        return Addresses();
    struct Shared
    {
        QMutex lock;
        Addresses addresses;
    };
    auto shared = std::make_shared<Shared>();
    runOnGuiThread([target, shared] {
        const QString local = target->netinfo ? target->netinfo->getlocalip() : QString();
        QMutexLocker locker(&shared->lock);
        shared->addresses.local = local;
        // The node chosen, else the address the exchanges use meanwhile.
        shared->addresses.remote = !target->agenturl.isEmpty() || !target->syndata ? target->agenturl
                                                                                  : target->syndata->serverurl();
    }, 1000);
    QMutexLocker locker(&shared->lock);
    return shared->addresses;
}
