#include "zvwebpage.h"

#include "mainwindow.h"
#include "tnewtab.h"
#include "tzvpageclass.h"
#include "zvcommon.h"
#include "zvcookiejar.h"
#include "zvcrashguard.h"
#include "zvnetworkaccessmanager.h"
#include "zvneighbours.h"
#include "zvproxylinkhooks.h"
#include "zvwebview.h"
#include "zvexlineedit.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkReply>
#include <QTabWidget>
#include <QWebFrame>

ZvWebPage::ZvWebPage(QObject *parent)
    : QWebPage(parent)
    , configObject(TzvConfigType::create(this))
{
    if (commonInstance->netManager)
        setNetworkAccessManager(commonInstance->netManager);
    connect(mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &ZvWebPage::publishObjects);
    setForwardUnsupportedContent(true);
    connect(this, &QWebPage::unsupportedContent, this, &ZvWebPage::unsupportedContent);
}

// Content the browser cannot show goes to the download list.
void ZvWebPage::unsupportedContent(QNetworkReply *reply)
{
    zvGuardedVoid("ZvWebPage", "unsupportedContent", [&] {
        if (!reply)
            return;
        reply->deleteLater();
        TZVDownListDialog *downlist = pagecontext ? pagecontext->downListDialog : nullptr;
        if (!downlist)
            return;
        const QString url = reply->url().toString();
        const QString disposition =
            QUrl::fromPercentEncoding(reply->rawHeader("Content-Disposition"));
        QString type;
        int length = 0;
        if (reply->hasRawHeader("Content-Type")) {
            type = QString::fromLatin1(reply->rawHeader("Content-Type")).toLower();
            length = reply->rawHeader("Content-Length").toInt();
        }
        if (type.contains(QLatin1String("application/octet-stream")) && url.isEmpty()) {
            if (!reply->isFinished()) {
                QEventLoop loop;
                connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
            }
            const QByteArray body = reply->readAll();
            QString name = disposition;
            if (disposition.indexOf(QStringLiteral("错误信息.txt")) >= 1)
                name = QStringLiteral("错误信息.txt");
            downlist->savefiletolocal(body, length, name);
        } else {
            if (!reply->isFinished())
                reply->abort();
            if (!disposition.isEmpty() && disposition.at(0) == QChar(0x0001))
                downlist->inidata(disposition, QString());
            else
                downlist->inidata(url, disposition);
        }
        // A tab opened only for the download (no address) closes again.
        if (mainWindow && urledit && urledit->editor() && urledit->editor()->text().isEmpty())
            mainWindow->closedowntab(ownTabIndex());
    });
}

bool ZvWebPage::extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output)
{
    // WebKit's "Frame load interrupted by policy change": the content went to the download list.
    constexpr int FrameLoadInterrupted = 102;
    if (extension == ErrorPageExtension && option) {
        const auto *error = static_cast<const ErrorPageExtensionOption *>(option);
        if (error->domain == QWebPage::WebKit && error->error == FrameLoadInterrupted)
            return false;
    }
    return QWebPage::extension(extension, option, output);
}

namespace {
ZvWebPage::Factory pageFactory = nullptr;
}

void ZvWebPage::setFactory(Factory factory)
{
    pageFactory = factory;
}

ZvWebPage *ZvWebPage::create(ZvWebView *view)
{
    return pageFactory ? pageFactory(view) : new ZvWebPage(view);
}

void ZvWebPage::publishObjects()
{
    mainFrame()->addToJavaScriptWindowObject(QStringLiteral("zvplus"), this);
    mainFrame()->addToJavaScriptWindowObject(QStringLiteral("norvelplus"), this);
    mainFrame()->addToJavaScriptWindowObject(QStringLiteral("appclient"), configObject);
    if (pagecontext && pagecontext->downListDialog)
        mainFrame()->addToJavaScriptWindowObject(QStringLiteral("zvdn"), pagecontext->downListDialog);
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

void ZvWebPage::startExam(int)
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
        startHeartbeat();
    });
}

// The heartbeat link with the room server of the page (host without port,
// the page's port, 0 when it gives none, and the user's guid).
void ZvWebPage::startHeartbeat()
{
    if (heartbeatLink || !zvProxyLinkHooks().startLink)
        return;
    QString host = mainFrame()->evaluateJavaScript(QStringLiteral("window.location.host")).toString();
    const int colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 1)
        host = host.left(colon);
    const int port =
        mainFrame()->evaluateJavaScript(QStringLiteral("getCureentServerPort()")).toString().toInt();
    const QString guid = mainFrame()->evaluateJavaScript(QStringLiteral("getCurrentUserGuid()")).toString();
    heartbeatLink = zvProxyLinkHooks().startLink(this, host, port, guid);
}

void ZvWebPage::submitSuccess()
{
    zvGuardedVoid("ZvWebPage", "submitSuccess", [&] {
        if (!mainWindow)
            return;
        mainWindow->examState = 3;
        if (heartbeatLink && zvProxyLinkHooks().stopLink)
            zvProxyLinkHooks().stopLink(heartbeatLink);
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
