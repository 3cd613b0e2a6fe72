#include "zvproxylinkinstall.h"

#include "tzvdownlist.h"
#include "tzvgetproxyip.h"
#include "tzvmysocket.h"
#include "tzvpageclass.h"
#include "zvneighbours.h"
#include "zvproxylinkhooks.h"
#include "zvwebpage.h"

namespace {

// The link's thread; the link object is deleted on it when its loop ends.
class ZvHeartbeatThread : public tzvmysocketthread
{
public:
    tzvmysocketcomobject *link = nullptr;
protected:
    void run() override
    {
        tzvmysocketthread::run();
        delete link;
        link = nullptr;
    }
};

// Owns one exam's link and its thread.
class ZvHeartbeatHolder : public QObject
{
public:
    explicit ZvHeartbeatHolder(QObject *parent)
        : QObject(parent)
    {
        thread.link = link;
        link->moveToThread(&thread);
        setObjectName(QStringLiteral("heartbeatlink"));
        setProperty("link", QVariant::fromValue<QObject *>(link));
    }
    ~ZvHeartbeatHolder() override
    {
        thread.exitthread();
        thread.wait();
        delete thread.link; // never started
    }
    void stop()
    {
        if (stopped)
            return;
        stopped = true;
        link->stopcontrol();
        thread.exitthread();
    }
    ZvHeartbeatThread thread;
    tzvmysocketcomobject *link = new tzvmysocketcomobject;
    bool stopped = false;
};

// Connects signal of sender to the receiver's slot of that signature when
// the receiver has one (the exam page and clock grow them).
void connectIfThere(QObject *sender, const char *signal, QObject *receiver, const char *slot)
{
    if (receiver && receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot + 1)) >= 0)
        QObject::connect(sender, signal, receiver, slot);
}

QObject *startLink(ZvWebPage *page, const QString &host, int port, const QString &userguid)
{
    auto *holder = new ZvHeartbeatHolder(page);
    tzvmysocketcomobject *link = holder->link;
    QObject::connect(link, &tzvmysocketcomobject::changemachinemessage, page, &ZvWebPage::changemachinemessage);
    connectIfThere(link, SIGNAL(showwindow(bool)), page, SLOT(disconnectshow(bool)));
    connectIfThere(link, SIGNAL(showmsg(QString)), page, SLOT(showsocketmsg(QString)));
    connectIfThere(link, SIGNAL(TeacherAddtime(int)), page->examTimeDialog, SLOT(TeacherAddtime(int)));
    link->setserverhost(host);
    link->setserverport(port);
    link->setuserguid(userguid);
    holder->thread.start(QThread::InheritPriority);
    link->inidata();
    return holder;
}

void stopLink(QObject *holder)
{
    static_cast<ZvHeartbeatHolder *>(holder)->stop();
}

} // namespace

void zvInstallProxyLink()
{
    ZvProxyLinkHooks &hooks = zvProxyLinkHooks();
    hooks.startLink = startLink;
    hooks.stopLink = stopLink;
    hooks.makeProxyFinder = [](QObject *parent) -> TZVGetproxyip * { return new ZvProxyFinder(parent); };
    hooks.makeDownListDialog = []() -> TZVDownListDialog * { return new ZvDownListDialog(nullptr); };
}
