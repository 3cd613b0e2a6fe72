#include "zvwebview.h"

#include "tzvpageconfig.h"
#include "tzvproxybasenetworkinfo.h"
#include "zvcommon.h"
#include "zvhtmltext.h"
#include "zvnetworkaccessmanager.h"
#include "zvproxyflowdialog.h"
#include "zvproxymenu.h"
#include "zvsetuphost.h"

#include <QDir>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QWebFrame>
#include <QWebSettings>

namespace {
const char kChoose[] = "请选择";

// An option of a set-up list: value and text both the escaped text.
QString option(const QString &text)
{
    const QString escaped = ZvHtmlText::escaped(text);
    return QStringLiteral("<option value=\"") + escaped + QStringLiteral("\">") + escaped + QStringLiteral("</option>");
}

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
    if (!record)
        return false;
    // This server by the address the set-up chose, or the management machine.
    for (const QString &address : {record->getlocalip(), record->getmanagerip()}) {
        const QUrl known = QUrl::fromUserInput(address);
        if (!address.isEmpty() && host == known.host() && port == known.port(80))
            return true;
    }
    return false;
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

bool ZvWebPage::stepallowed() const
{
    return mainwindow && !waiting && setuppage(mainFrame()->url());
}

void ZvWebPage::errormsg(const QString &text)
{
    mainFrame()->evaluateJavaScript(QStringLiteral("errormsg('") + ZvHtmlText::scriptText(text) + QStringLiteral("')"));
}

void ZvWebPage::nextsetp(int state)
{
    if (!stepallowed())
        return;
    mainwindow->settingsrecord()->SETdbstate(state);
    mainwindow->seturl(appdir + QStringLiteral("zvproxydata/setroom-step2.html"));
}

QString ZvWebPage::loginServer(QString username, QString password, QString Url)
{
    if (!stepallowed())
        return QStringLiteral("ERR");
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    const int dbstate = record->GETdbstate();
    waiting = true;
    const bool signedon = mainwindow->getservertime(username.trimmed(), password.trimmed(), Url.trimmed());
    waiting = false;
    if (!signedon) {
        errormsg(mainwindow->lasterror());
        return QStringLiteral("ERR");
    }
    record->SETdbstate(dbstate);
    return QUrl::fromUserInput(appdir + QStringLiteral("zvproxydata/setroom-step3.html")).toString();
}

void ZvWebPage::setIpList()
{
    if (!stepallowed())
        return;
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    const QString choose = option(QString::fromUtf8(kChoose));
    tzvPageConfig config;
    config.getlocaliplist();
    QString addresses = choose;
    for (const QString &address : qAsConst(config.localiplist))
        addresses += option(address);
    QString rooms;
    if (record->getreadsign() == 0) {
        rooms = choose;
        for (const QString &entry : record->getmachineinfo().split(QStringLiteral("||"))) {
            const QStringList fields = entry.split(QLatin1Char(','));
            for (int i = 0; i < fields.size(); i += 4)
                rooms += option(fields.at(i));
        }
    } else {
        rooms = option(record->getroomname());
    }
    QWebFrame *frame = mainFrame();
    frame->evaluateJavaScript(QStringLiteral("$('#roomlist').html('") + ZvHtmlText::scriptText(rooms) + QStringLiteral("')"));
    frame->evaluateJavaScript(QStringLiteral("$('#IpList').html('") + ZvHtmlText::scriptText(addresses) + QStringLiteral("')"));
    if (record->roomstate == 3)
        frame->evaluateJavaScript(QStringLiteral("$('#mIpLabel').css('display','none')"));
}

void ZvWebPage::saveData(QString roomname, QString ip, QString manageip)
{
    if (!stepallowed())
        return;
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    const int port = mainwindow->httpport();
    record->setlocalip(port == 80 ? QStringLiteral("http://") + ip + QStringLiteral("/")
                                  : QStringLiteral("http://") + ip + QStringLiteral(":") + QString::number(port)
                                        + QStringLiteral("/"));
    record->setroomname(roomname);
    // The room by the exact name of a room field (0, 4, 8, ...), its guid
    // the field after it.
    bool found = false;
    QString guid;
    for (const QString &entry : record->getmachineinfo().split(QStringLiteral("||"))) {
        const QStringList fields = entry.split(QLatin1Char(','));
        for (int i = 0; i < fields.size() && !found; i += 4) {
            if (fields.at(i) == roomname) {
                found = true;
                guid = fields.value(i + 1);
            }
        }
        if (found)
            break;
    }
    if (!found) {
        errormsg(QStringLiteral("考场信息错误。"));
        return;
    }
    record->setroomguid(guid);
    waiting = true;
    const auto done = qScopeGuard([this] { waiting = false; });
    if (record->roomstate > 3) {
        QString manager = manageip;
        if (!manager.contains(QLatin1String("http://")))
            manager.prepend(QStringLiteral("http://"));
        if (manager.lastIndexOf(QLatin1Char('/')) != manager.size() - 1)
            manager += QLatin1Char('/');
        record->setmanagerip(manager);
        // A standby pointed at itself would mirror itself.
        tzvPageConfig own;
        own.getlocaliplist();
        if (ZvproxyflowDialog::namesserver(manager, own.localiplist, port)) {
            errormsg(commoninstance ? commoninstance->tipsmap.value(220) : QString());
            return;
        }
        tzvmodelparent carrier;
        if (carrier.httpgetdata(manager + QStringLiteral("networkcheck.ashx"), QString(), 0, 5000)
            != QLatin1String("OK+")) {
            errormsg(QStringLiteral("考试代理未启动，请启动后重试。"));
            return;
        }
    }
    if (!mainwindow->getagenturl(QString())) {
        errormsg(QStringLiteral("无法连接代理服务器。"));
        return;
    }
    // The reset first: a failed one leaves the old settings with the old data.
    QString message;
    if (!mainwindow->Clearbasedata(message, 1)) {
        errormsg(message);
        return;
    }
    if (!record->Writeclientxml(appdir + QStringLiteral("client.xml"))) {
        errormsg(QStringLiteral("保存配置信息失败,请重新提交。"));
        return;
    }
    const QString query = QStringLiteral("usercode=") + record->getusername() + QStringLiteral("&userpasswd=")
                          + record->getpasswd();
    QString base;
    if (record->roomstate == 3) {
        isbackserver = false;
        base = record->getlocalip();
    } else {
        isbackserver = true;
        base = record->getmanagerip();
    }
    // The room's services first: the page's sign-on needs the room's
    // teacher account in place.
    mainwindow->Loadpagehtml(record, 0);
    mainwindow->seturl(base + QStringLiteral("teacher/teacher.html?") + query);
    // The room menu is a child of the main window.
    if (auto *window = dynamic_cast<QObject *>(mainwindow)) {
        if (auto *menu = window->findChild<Zvproxymenu *>(QString(), Qt::FindDirectChildrenOnly))
            menu->setmenustate(record->roomstate);
    }
    mainwindow->addtimetofunc();
    mainwindow->setmenusenabled(true);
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
