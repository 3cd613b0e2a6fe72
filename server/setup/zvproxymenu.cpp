#include "zvproxymenu.h"

#include "tzvproxybasenetworkinfo.h"
#include "tzvsyndata.h"
#include "zvadmissioncard.h"
#include "zvcommon.h"
#include "zvlocalreset.h"
#include "zvproxyflowdialog.h"
#include "zvserverupdate.h"
#include "zvsetuphost.h"

#include <QAction>
#include <QFileInfo>

Zvproxymenu::Zvproxymenu(QObject *parent)
    : QObject(parent)
{
}

Zvproxymenu::~Zvproxymenu()
{
    if (flowdialog)
        flowdialog->deleteLater();
}

QString Zvproxymenu::noprogramtext(const QString &program)
{
    return QStringLiteral("本机没有") + program + QStringLiteral(",该功能不能使用。");
}

void Zvproxymenu::initmenu()
{
    if (changemainaction)
        return;
    flowdialog = new ZvproxyflowDialog(nullptr);
    connect(flowdialog, &ZvproxyflowDialog::refview, this, &Zvproxymenu::refview);
    auto make = [this](Menu menu, const char *text) {
        auto *action = new QAction(QString::fromUtf8(text), this);
        if (addaction)
            addaction(menu, action);
        return action;
    };
    changemainaction = make(ToolsMenu, "切换管理机");
    resetipaction = make(ToolsMenu, "重设管理机IP");
    proxyaction = make(ToolsMenu, "切换考务中心节点");
    initstateaction = make(ToolsMenu, "初始化考试状态");
    initstateaction->setVisible(false);
    syncaction = make(DataMenu, "同步数据");
    clearaction = make(DataMenu, "清空数据");
    simplecardaction = make(MakeMenu, "精简版");
    standardcardaction = make(MakeMenu, "标准版");
    exceptionaction = make(ToolsMenu, "异常处理");
    updateaction = make(HelpMenu, "检查更新");
    aboutaction = make(HelpMenu, "关于");

    connect(changemainaction, &QAction::triggered, this, &Zvproxymenu::changemain);
    connect(resetipaction, &QAction::triggered, this, &Zvproxymenu::setmainip);
    connect(proxyaction, &QAction::triggered, this, &Zvproxymenu::changeproxy);
    connect(initstateaction, &QAction::triggered, this, &Zvproxymenu::studefaultActionfun);
    connect(syncaction, &QAction::triggered, this, &Zvproxymenu::downdata);
    connect(clearaction, &QAction::triggered, this, &Zvproxymenu::cleardatabase);
    connect(simplecardaction, &QAction::triggered, this, &Zvproxymenu::printcard);
    connect(standardcardaction, &QAction::triggered, this, &Zvproxymenu::Standardprintcard);
    connect(exceptionaction, &QAction::triggered, this, &Zvproxymenu::showmainpage);
    connect(updateaction, &QAction::triggered, this, &Zvproxymenu::softpage);
    connect(aboutaction, &QAction::triggered, this, &Zvproxymenu::Aboutpage);
}

bool Zvproxymenu::checkupdate()
{
    return ZvServerUpdate(host).checkupdate() != ZvServerUpdate::Failed;
}

void Zvproxymenu::setmenustate(int role)
{
    if (!changemainaction)
        return;
    const bool main = role == 3;
    setactionenabled(changemainaction, !main);
    setactionenabled(resetipaction, !main);
    // Enabled only while this main server holds no student data.
    setactionenabled(syncaction, main && studentcount < 1);
    setactionenabled(clearaction, main);
    setactionenabled(simplecardaction, main);
    setactionenabled(standardcardaction, main);
    setactionenabled(proxyaction, main);
}

void Zvproxymenu::setactionenabled(QAction *action, bool on)
{
    if (action)
        action->setEnabled(on);
}

// The management machine's address: the wizard's page, not modal. A wizard
// in use is only brought up, its page and title unchanged.
void Zvproxymenu::setmainip()
{
    if (!flowdialog)
        return;
    if (!flowdialog->isrunning) {
        flowdialog->mainwindow = host;
        flowdialog->showmainippage();
        flowdialog->setWindowTitle(QString());
    }
    flowdialog->showNormal();
    flowdialog->raise();
}

// The data download: the wizard on its module page while elective modules
// are still to choose, else on its synchronisation page (the import page
// for an offline set-up), not started. A run under way is brought up.
void Zvproxymenu::downdata()
{
    if (!flowdialog)
        return;
    if (flowdialog->isrunning) {
        flowdialog->showNormal();
        flowdialog->raise();
        return;
    }
    // The download needs the room's synchronisation object.
    if (!host || !tzvsyndata::serverinstance()) {
        emit message(QStringLiteral("考试代理尚未启动。"));
        return;
    }
    flowdialog->mainwindow = host;
    TZVProxyBaseNetWorkInfo *record = host->settingsrecord();
    if (record && record->getselectmodule() == QLatin1String("1")
        && !QFileInfo(appdir + QStringLiteral("papermodule.xml")).isFile())
        flowdialog->loadmodules(record->getpapermodule());
    else
        flowdialog->startsync(false);
}

// The wizard reports back: after a success the room holds data, so the
// download is switched off and the main page shows the new room.
void Zvproxymenu::refview()
{
    if (flowdialog && flowdialog->issuccess) {
        setactionenabled(syncaction, false);
        emit reloadpage();
    }
    if (flowdialog)
        flowdialog->isrunning = false;
}

void Zvproxymenu::showmainpage()
{
    ZvServerUpdate(host).showmainpage();
}

void Zvproxymenu::Aboutpage()
{
    emit showabout();
}

void Zvproxymenu::softpage()
{
    ZvServerUpdate(host).softpage();
}

void Zvproxymenu::printcard()
{
    printadmissioncard(0);
}

void Zvproxymenu::Standardprintcard()
{
    printadmissioncard(1);
}

void Zvproxymenu::printadmissioncard(int kind)
{
    ZvAdmissionCard::printadmissioncard(host, kind);
}
