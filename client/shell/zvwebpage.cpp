#include "zvwebpage.h"

#include "mainwindow.h"
#include "tnewtab.h"
#include "tzvpageclass.h"
#include "zvcommon.h"
#include "zvcookiejar.h"
#include "zvcrashguard.h"
#include "zvnetworkaccessmanager.h"
#include "zvneighbours.h"
#include "zvwebview.h"

#include <QApplication>
#include <QTabWidget>
#include <QWebFrame>

ZvWebPage::ZvWebPage(QObject *parent)
    : QWebPage(parent)
    , configObject(new TzvConfigType(this))
{
    if (commonInstance->netManager)
        setNetworkAccessManager(commonInstance->netManager);
    connect(mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &ZvWebPage::publishObjects);
}

void ZvWebPage::publishObjects()
{
    mainFrame()->addToJavaScriptWindowObject(QStringLiteral("zvplus"), this);
    mainFrame()->addToJavaScriptWindowObject(QStringLiteral("norvelplus"), this);
    mainFrame()->addToJavaScriptWindowObject(QStringLiteral("appclient"), configObject);
}

int ZvWebPage::ownTabIndex() const
{
    if (!tabbrowerWidget)
        return -1;
    for (QWidget *w = view(); w; w = w->parentWidget()) {
        const int index = tabbrowerWidget->indexOf(w);
        if (index >= 0)
            return index;
    }
    return -1;
}

void ZvWebPage::startExam()
{
    zvGuardedVoid("ZvWebPage", "startExam", [&] {
        if (!mainWindow || mainWindow->examState == 1)
            return;
        mainWindow->examState = 1;
        examRunning = 1;
        examFlag = true;
        mainWindow->closemorewindows(ownTabIndex());
        // The machine is locked to the exam: kiosk window, no other tab.
        mainWindow->restoryexplorer(true);
        emit settableisvis(false);
    });
}

void ZvWebPage::submitSuccess()
{
    zvGuardedVoid("ZvWebPage", "submitSuccess", [&] {
        if (!mainWindow)
            return;
        mainWindow->examState = 3;
        examRunning = 0;
        examFlag = false;
        if (commonInstance->cookieJar)
            commonInstance->cookieJar->clearAllCookies();
        mainWindow->restoryexplorer(false);
        mainWindow->showwindowbuttons(true);
        emit settableisvis(true);
    });
}

void ZvWebPage::changemachinemessage(QString)
{
    zvGuardedVoid("ZvWebPage", "changemachinemessage", [&] {
        if (mainWindow)
            mainWindow->restoryexplorer(false);
        QApplication::quit();
    });
}

void ZvWebPage::zvloginstartsigid()
{
    if (mainWindow && !mainWindow->windowTitle().endsWith(QStringLiteral("正在考试")))
        mainWindow->setWindowTitle(mainWindow->windowTitle() + QStringLiteral("正在考试"));
}

void ZvWebPage::EnterKaowuSite()
{
    kaowuSiteEntered = true;
}

void ZvWebPage::SwitchServerFromJq()
{
    // The switch to the standby server belongs to the proxy link.
}

void ZvWebPage::GetNewProxyFromthread(QString, int)
{
    // The proxy link announces new room servers here.
}

bool ZvWebPage::checkserverport()
{
    return true;
}

QWebPage *ZvWebPage::createWindow(WebWindowType)
{
    return zvGuarded("ZvWebPage", "createWindow", static_cast<QWebPage *>(nullptr), [&]() -> QWebPage * {
        // New windows open as tabs only while no exam runs.
        if (!mainWindow || mainWindow->examState != 0 || !pagecontext || !pagecontext->tabtitlebrowerWidget)
            return nullptr;
        auto *tab = new TNewTab(pagecontext->tabtitlebrowerWidget);
        tab->initpage(QString(), pagecontext);
        return tab->tabview ? tab->tabview->page() : nullptr;
    });
}

bool ZvWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    if (commonInstance->cookieJar)
        commonInstance->cookieJar->saveAllCookiesToDisk();
    return QWebPage::acceptNavigationRequest(frame, request, type);
}
