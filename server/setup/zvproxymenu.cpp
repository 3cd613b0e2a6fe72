#include "zvproxymenu.h"

#include "tzvproxybasenetworkinfo.h"
#include "tzvsyndata.h"
#include "zvadmissioncard.h"
#include "zvcommon.h"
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

QString Zvproxymenu::notyettext()
{
    return QStringLiteral("该功能暂未开放。");
}

QString Zvproxymenu::noprogramtext(const QString &program)
{
    return QStringLiteral("本机没有") + program + QStringLiteral(",该功能不能使用。");
}

void Zvproxymenu::initmenu()
{
    if (changemainaction)
        return;
    auto make = [this](Menu menu, const char *text, void (Zvproxymenu::*slot)()) {
        auto *action = new QAction(QString::fromUtf8(text), this);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        if (addaction)
            addaction(menu, action);
        return action;
    };
    changemainaction = make(ToolsMenu, "切换管理机", &Zvproxymenu::changemain);
    resetipaction = make(ToolsMenu, "重设管理机IP", &Zvproxymenu::resetmanagerip);
    proxyaction = make(ToolsMenu, "切换考务中心节点", nullptr);
    connect(proxyaction, &QAction::triggered, this, &Zvproxymenu::changeproxy);
    initstateaction = make(ToolsMenu, "初始化考试状态", &Zvproxymenu::initexamstate);
    initstateaction->setVisible(false);
    exceptionaction = make(ToolsMenu, "异常处理", &Zvproxymenu::showmainpage);
    syncaction = make(DataMenu, "同步数据", &Zvproxymenu::syncdata);
    clearaction = make(DataMenu, "清空数据", &Zvproxymenu::cleardatabase);
    simplecardaction = make(MakeMenu, "精简版", &Zvproxymenu::printcard);
    standardcardaction = make(MakeMenu, "标准版", &Zvproxymenu::Standardprintcard);
    updateaction = make(HelpMenu, "检查更新", &Zvproxymenu::softpage);
    aboutaction = make(HelpMenu, "关于", nullptr);
    connect(aboutaction, &QAction::triggered, this, &Zvproxymenu::showabout);
}

bool Zvproxymenu::checkupdate()
{
    return ZvServerUpdate(host).checkupdate() != ZvServerUpdate::Failed;
}

void Zvproxymenu::setmenustate(int state)
{
    roomstate = state;
}

void Zvproxymenu::setactionenabled(QAction *action, bool on)
{
    if (action)
        action->setEnabled(on);
}

// Entries whose work comes with the room set-up dialogs.
void Zvproxymenu::changemain()
{
    emit message(notyettext());
}

bool Zvproxymenu::readywizard(bool started)
{
    if (!started) {
        emit message(QStringLiteral("考试代理尚未启动。"));
        return false;
    }
    if (!flowdialog)
        flowdialog = new ZvproxyflowDialog(nullptr);
    if (flowdialog->isrunning) {
        flowdialog->showNormal();
        flowdialog->raise();
        return false;
    }
    flowdialog->mainwindow = host;
    return true;
}

// The management machine's address: the wizard's page, not modal.
void Zvproxymenu::resetmanagerip()
{
    if (!readywizard(host != nullptr))
        return;
    flowdialog->showmainippage();
    flowdialog->show();
}

void Zvproxymenu::cleardatabase()
{
    emit message(notyettext());
}

void Zvproxymenu::showmainpage()
{
    ZvServerUpdate(host).showmainpage();
}

void Zvproxymenu::initexamstate()
{
    emit message(notyettext());
}

void Zvproxymenu::softpage()
{
    ZvServerUpdate(host).softpage();
}

// The online data download: the wizard on its module page while elective
// modules are still to choose, else on its synchronisation page (the
// import page for an offline set-up). A run under way is brought forward.
void Zvproxymenu::syncdata()
{
    if (!readywizard(host && tzvsyndata::serverinstance()))
        return;
    // Elective modules are chosen once, before the first synchronisation.
    TZVProxyBaseNetWorkInfo *record = host->settingsrecord();
    if (record && record->getselectmodule() == QLatin1String("1")
        && !QFileInfo(appdir + QStringLiteral("papermodule.xml")).isFile())
        flowdialog->loadmodules(record->getpapermodule());
    else
        flowdialog->startsync(false);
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
