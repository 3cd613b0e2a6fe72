#include "zvwebview.h"

#include "tzvproxybasenetworkinfo.h"
#include "zvcommon.h"
#include "zvnetworkaccessmanager.h"
#include "zvsetuphost.h"

#include <QDir>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSettings>

namespace {
const char kUserAgent[] = "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-us) AppleWebKit/534.50 "
                          "(KHTML, like Gecko) Version/5.1 Safari/534.50";
}

ZvWebPage::ZvWebPage(QObject *parent)
    : QWebPage(parent)
{
    settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    settings()->setFontFamily(QWebSettings::StandardFont, QStringLiteral("宋体"));
    setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    settings()->setFontSize(QWebSettings::DefaultFixedFontSize, 12);
    // The shared manager: every page request carries the browser headers.
    if (commoninstance && commoninstance->netmanager)
        setNetworkAccessManager(commoninstance->netmanager);
    connect(mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &ZvWebPage::loadobject);
    connect(this, &ZvWebPage::loadlink, this, &ZvWebPage::loadlinkpro);
    connect(this, &ZvWebPage::openlink, this, &ZvWebPage::openlinkpro);
}

QWebView *ZvWebPage::view() const
{
    return qobject_cast<QWebView *>(parent());
}

bool ZvWebPage::setuppage(const QUrl &url)
{
    if (!url.isLocalFile() || appdir.isEmpty())
        return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QString folder = QDir::cleanPath(appdir + QStringLiteral("zvproxydata")) + QLatin1Char('/');
    return path.startsWith(folder);
}

bool ZvWebPage::trustedpage(const QUrl &url) const
{
    if (setuppage(url))
        return true;
    if (url.scheme() != QLatin1String("http") || !mainwindow)
        return false;
    // This server's pages, or those of its management machine (a standby).
    const int port = url.port(80);
    const QString host = url.host();
    if (port == mainwindow->httpport()
        && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")))
        return true;
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    if (!record || record->getmanagerip().isEmpty())
        return false;
    const QUrl manager = QUrl::fromUserInput(record->getmanagerip());
    return host == manager.host() && port == manager.port(80);
}

void ZvWebPage::loadobject()
{
    QWebFrame *frame = currentFrame();
    if (frame && trustedpage(frame->url()))
        frame->addToJavaScriptWindowObject(QStringLiteral("zvplus"), this);
}

void ZvWebPage::openlinkpro(QUrl url)
{
    if (QWebView *v = view())
        v->load(url);
}

void ZvWebPage::loadlinkpro(QUrl url)
{
    if (QWebView *v = view())
        v->load(url);
}

void ZvWebPage::loadurl(QString url)
{
    if (QWebView *v = view())
        v->setUrl(QUrl(url));
}

QString ZvWebPage::getservertype()
{
    return isbackserver ? QStringLiteral("BACK") : QStringLiteral("OK");
}

void ZvWebPage::savehtml()
{
}

QString ZvWebPage::loadsoftname()
{
    QString text;
    if (!ZvCommon::getStrFromFile(appdir + QStringLiteral("config/soft.da"), text))
        return QString();
    return text;
}

QString ZvWebPage::getserversion()
{
    return mainwindow ? mainwindow->versiontext() : QString();
}

QWebPage *ZvWebPage::createWindow(WebWindowType)
{
    return this;
}

bool ZvWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                        NavigationType type)
{
    if (type != NavigationTypeLinkClicked)
        return QWebPage::acceptNavigationRequest(frame, request, type);
    if (frame != mainFrame())
        return true;
    emit loadlink(request.url());
    return false;
}

QString ZvWebPage::userAgentForUrl(const QUrl &) const
{
    return QString::fromLatin1(kUserAgent);
}

ZvWebView::ZvWebView(QWidget *parent)
    : QWebView(parent)
{
    webpage = new ZvWebPage(this);
    setPage(webpage);
    connect(this, &QWebView::loadProgress, this, &ZvWebView::loadProgress);
}

ZvWebView::~ZvWebView()
{
    webpage->triggerAction(QWebPage::Stop);
}

void ZvWebView::loadProgress(int progress)
{
    lastprogress = progress == 100 ? 0 : progress;
}
