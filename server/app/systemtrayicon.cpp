#include "systemtrayicon.h"

#include "mainwindow.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QAction>
#include <QApplication>
#include <QDesktopWidget>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

SystemTrayIcon::SystemTrayIcon(QWidget *parent)
    : QMainWindow(parent)
    , mainwindow(qobject_cast<MainWindow *>(parent))
{
    initicon();
}

SystemTrayIcon::~SystemTrayIcon()
{
    // The menu hangs under the desktop widget, which outlives this object.
    delete menu;
}

void SystemTrayIcon::initicon()
{
    createmenu();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayicon = new QSystemTrayIcon(this);
    const QIcon icon(appdir + "logo.ico");
    trayicon->setIcon(icon);
    setWindowIcon(icon);
    trayicon->setToolTip(QStringLiteral("诺维考试代理"));
    trayicon->showMessage(QStringLiteral("SystemTrayIcon"), QString(), QSystemTrayIcon::Information, 10000);
    trayicon->setContextMenu(menu);
    trayicon->setVisible(true);
}

void SystemTrayIcon::createmenu()
{
    exitaction = new QAction(QStringLiteral("退出考试代理"), this);
    showaction = new QAction(QStringLiteral("显示主窗口"), this);
    connect(exitaction, &QAction::triggered, this, &SystemTrayIcon::quitapp);
    connect(showaction, &QAction::triggered, this, &SystemTrayIcon::ViewLogAction);
    menu = new QMenu(QApplication::desktop());
    menu->addAction(showaction);
    menu->addSeparator();
    menu->addAction(exitaction);
    menu->addSeparator();
}

void SystemTrayIcon::cleardatabase()
{
}

void SystemTrayIcon::quitapp()
{
    zvGuardedVoid("SystemTrayIcon", "quitapp", [&] {
        if (!mainwindow)
            return;
        mainwindow->msgdialog.showcodemessage(4, QString(), true, 0, 0);
        if (mainwindow->msgdialog.retstr == QLatin1String("ok"))
            emit exitapp();
    });
}

void SystemTrayIcon::RestoryService()
{
    emit MainRestoryService();
}

void SystemTrayIcon::ViewLogAction()
{
    if (mainwindow)
        mainwindow->showMaximized();
}

void SystemTrayIcon::DownmsgActionFun()
{
}

void SystemTrayIcon::AddCacheFun()
{
}
