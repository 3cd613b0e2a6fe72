#include "zvexamwebpage.h"

#include "mainwindow.h"
#include "tnewtab.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "zvcommon.h"
#include "zvcomobject.h"
#include "zvcookiejar.h"
#include "zvcrashguard.h"
#include "zvdrives.h"
#include "zvexamclock.h"
#include "tzvmysocket.h"
#include "zvexamscreenbar.h"
#include "zvneighbours.h"
#include "zvwebview.h"
#include "tzvopencommonobject.h"
#include "zvrequirementwindow.h"
#include "scexam.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QWebFrame>
#include <QSharedPointer>
#include <QWebHistory>

namespace {

const char ExamMark[] = "正在考试";

// The origins named by the client's configuration: the addresses of
// config/app.xml and the update (central) address of config/config.xml.
QStringList configuredOrigins()
{
    QStringList origins;
    auto add = [&origins](const QString &text) {
        const QUrl url = QUrl::fromUserInput(text.trimmed());
        const QString origin = ZvCommon::originOf(url);
        if (!text.trimmed().isEmpty() && url.isValid() && !origin.isEmpty())
            origins << origin;
    };
    QDomDocument app;
    if (app.setContent(ZvCommon::getByteArrayFromFile(appPath + QStringLiteral("config/app.xml")))) {
        const QDomNodeList items = app.elementsByTagName(QStringLiteral("item"));
        for (int i = 0; i < items.size(); ++i)
            add(items.at(i).toElement().attribute(QStringLiteral("url")));
    }
    QDomDocument config;
    if (config.setContent(ZvCommon::getByteArrayFromFile(appPath + QStringLiteral("config/config.xml"))))
        add(config.documentElement().attribute(QStringLiteral("updateurl")));
    return origins;
}

} // namespace

void (*ZvExamWebPage::quitClient)() = &QCoreApplication::quit;

namespace {
ZvExamWebPage::PluginFactoryHook s_pluginFactoryHook = nullptr;
} // namespace

void ZvExamWebPage::setPluginFactoryHook(PluginFactoryHook hook)
{
    s_pluginFactoryHook = hook;
}

ZvExamWebPage::ZvExamWebPage(QObject *parent)
    : ZvWebPage(parent)
{
    settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    settings()->setFontFamily(QWebSettings::StandardFont, QStringLiteral("宋体"));
    settings()->setFontSize(QWebSettings::DefaultFixedFontSize, 12);
    setLinkDelegationPolicy(DelegateAllLinks);
    connect(this, &ZvExamWebPage::loadlink, this, &ZvExamWebPage::loadlinkpro);
    connect(this, &ZvExamWebPage::openlink, this, &ZvExamWebPage::openlinkpro);
    connect(this, &QWebPage::loadFinished, this, &ZvExamWebPage::loaded);
    m_waitTimer.setSingleShot(true);
    initLegacyBridge();
    if (s_pluginFactoryHook)
        setPluginFactory(s_pluginFactoryHook(this));
}

ZvExamWebPage::~ZvExamWebPage()
{
    // The base page reports its stopped load while it goes: no longer to us.
    disconnect(this, &QWebPage::loadFinished, this, &ZvExamWebPage::loaded);
    stopaudio(0);
    stopaudio(1);
    if (m_testLink)
        m_testLink->stopcontrol();
    delete m_testThread;
    delete m_testLink;
    // The worker runs on its own thread; it goes with it.
    if (workerThread) {
        workerThread->exit(0);
        workerThread->wait();
        delete worker;
        delete workerThread;
    }
}

void ZvExamWebPage::install()
{
    ZvWebPage::setFactory([](ZvWebView *view) -> ZvWebPage * { return new ZvExamWebPage(view); });
    TexamtimeviewDialog::setFactory([](QWidget *parent) -> TexamtimeviewDialog * { return new ZvExamClock(parent); });
    TZvshowscreenDialog::setFactory(
        [](QWidget *parent) -> TZvshowscreenDialog * { return new ZvExamScreenBar(parent); });
    scexamDialog::setFactory([](QWidget *parent) -> scexamDialog * { return new ZvRequirementWindow(parent); });
    Q_INIT_RESOURCE(zvexampage);
}

bool ZvExamWebPage::isTrustedUrl(const QUrl &url)
{
    if (url.isLocalFile()) {
        const QString web = QDir::cleanPath(QFileInfo(appPath + QStringLiteral("web")).absoluteFilePath());
        const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
        return path.startsWith(web + QLatin1Char('/'));
    }
    const QString origin = ZvCommon::originOf(url);
    return !origin.isEmpty() && configuredOrigins().contains(origin);
}

QString ZvExamWebPage::examFolder()
{
    return QDir::cleanPath(ZvDrives::map(QStringLiteral("c:/myexam")));
}

QString ZvExamWebPage::examPath(const QString &relative)
{
    const QString base = examFolder();
    QString name = relative;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || QDir::isAbsolutePath(name) || ZvDrives::isDrivePath(name))
        return QString();
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    return path.startsWith(base + QLatin1Char('/')) ? path : QString();
}

void ZvExamWebPage::publishObjects()
{
    zvGuardedVoid("ZvWebPage", "loadobject", [&] {
        QWebFrame *frame = currentFrame() ? currentFrame() : mainFrame();
        QUrl url = frame->url();
        if (url.isEmpty())
            url = frame->requestedUrl();
        if (isTrustedUrl(url)) {
            frame->addToJavaScriptWindowObject(QStringLiteral("zvplus"), this);
            frame->addToJavaScriptWindowObject(QStringLiteral("norvelplus"), this);
            frame->addToJavaScriptWindowObject(QStringLiteral("appclient"), configObject);
            frame->addToJavaScriptWindowObject(QStringLiteral("fs"), oldExamBridge);
            if (pagecontext && pagecontext->downListDialog)
                frame->addToJavaScriptWindowObject(QStringLiteral("zvdn"), pagecontext->downListDialog);
        }
        if (examFlag)
            clearhistroy();
    });
}

bool ZvExamWebPage::getjsvalue(const QString &parameterstr, QString &revalue)
{
    return zvGuarded("ZvWebPage", "getjsvalue", false, [&] {
        if (examFlag && parameterstr == QLatin1String("getOperationDocRUDFile()")) {
            const QString address = mainFrame()->evaluateJavaScript(parameterstr).toString();
            // Only an address of the page's own trusted origins is fetched.
            const QUrl target = mainFrame()->url().resolved(QUrl(address.trimmed()));
            revalue = isTrustedUrl(target) ? commonInstance->synchronizationget(target.toString(), 15000) : QString();
        } else {
            const QVariant answer = mainFrame()->evaluateJavaScript(parameterstr);
            revalue = answer.isValid() && !answer.isNull() ? answer.toString() : QString();
        }
        if (revalue == QLatin1String("Please Login")) {
            triggerAction(Stop, true);
            triggerAction(ReloadAndBypassCache, true);
        }
        if (revalue.left(3).trimmed() == QLatin1String("OK+")) {
            revalue = revalue.mid(3).trimmed();
            return true;
        }
        return false;
    });
}

void ZvExamWebPage::runScript(const QString &script)
{
    mainFrame()->evaluateJavaScript(script);
}

void ZvExamWebPage::showCodeMessage(int code, const QString &arg, bool cancel, int msec, int kind)
{
    if (!mainWindow || !mainWindow->messageDialog)
        return;
    // Not closed first: a window of the dialog that waits for the candidate
    // stays (the message shows beside it); a notice it shows gives way by itself.
    mainWindow->messageDialog->showcodemessage(code, arg, cancel, msec, kind);
}

// ---- exam run ------------------------------------------------------------

void ZvExamWebPage::startExam(int mestime)
{
    zvGuardedVoid("ZvWebPage", "startExam", [&] {
        if (!mainWindow || mainWindow->examState == 1)
            return;
        mainWindow->examState = 1;
        Inimyexamdir(QString());
        const QString timeText = ZvExamClock::formatSeconds(qMax(mestime, 10));
        QString userid;
        QString portText;
        QString assessType;
        getjsvalue(QStringLiteral("getCurrentUserGuid()"), userid);
        getjsvalue(QStringLiteral("getCurrentUsername()"), username);
        getjsvalue(QStringLiteral("getCurrentUserPwd()"), userpassword);
        getjsvalue(QStringLiteral("getCureentServerPort()"), portText);
        getjsvalue(QStringLiteral("getassestype()"), assessType);
        inipageclass();
        worker->assessType = assessType.toInt();
        QString host = mainFrame()->evaluateJavaScript(QStringLiteral("window.location.host")).toString();
        const int port = portText.toInt();
        serverHost = QStringLiteral("127.0.0.1");
        if (host.indexOf(QLatin1Char(':')) > 0) {
            host = host.left(host.indexOf(QLatin1Char(':')));
            serverHost = host;
        }
        if (examTimeDialog) {
            examTimeDialog->initime(timeText);
            examTimeDialog->examPage = this;
        }
        if (auto *bar = qobject_cast<ZvExamScreenBar *>(pagecontext ? pagecontext->screenBar : nullptr)) {
            bar->assessComponent = assessComponent;
            bar->mode = QStringLiteral("stuexam");
            bar->studentPanel = studentPanel;
            bar->examPage = this;
        }
        clearhistroy();
        operationMap.clear();
        examFlag = true;
        mainWindow->closemorewindows(ownTabIndex());
        examRunning = 1;
        // The machine is locked to the exam: kiosk window, no other tab.
        mainWindow->restoryexplorer(true);
        emit settableisvis(false);
        if (view())
            view()->setContextMenuPolicy(Qt::NoContextMenu);
        commonInstance->showLangpenel();

        // One heartbeat link per exam: a new start frees the old one.
        if (heartbeatLink)
            heartbeatLink->stopcontrol();
        delete heartbeatThread; // ends its loop and joins it
        delete heartbeatLink;
        heartbeatThread = new tzvmysocketthread;
        heartbeatLink = new tzvmysocketcomobject;
        heartbeatLink->setserverhost(host);
        heartbeatLink->setserverport(port);
        heartbeatLink->setuserguid(userid);
        heartbeatLink->moveToThread(heartbeatThread);
        connect(heartbeatLink, &tzvmysocketcomobject::changemachinemessage, this,
                &ZvExamWebPage::changemachinemessage);
        connect(heartbeatLink, &tzvmysocketcomobject::showwindow, this, &ZvExamWebPage::disconnectshow);
        if (examTimeDialog)
            connect(heartbeatLink, &tzvmysocketcomobject::TeacherAddtime, examTimeDialog,
                    &TexamtimeviewDialog::TeacherAddtime);
        connect(heartbeatLink, &tzvmysocketcomobject::showmsg, this, &ZvExamWebPage::showsocketmsg);
        heartbeatThread->start();
        heartbeatLink->inidata();
    });
}

void ZvExamWebPage::roomtime(int seconds)
{
    zvGuardedVoid("ZvWebPage", "roomtime", [&] {
        if (examRunning && examTimeDialog && examTimeDialog->examPage == this)
            examTimeDialog->roomtime(seconds);
    });
}

void ZvExamWebPage::roomend()
{
    zvGuardedVoid("ZvWebPage", "roomend", [&] {
        if (examRunning && examTimeDialog && examTimeDialog->examPage == this)
            examTimeDialog->roomend();
    });
}

void ZvExamWebPage::loaded(bool ok)
{
    zvGuardedVoid("ZvWebPage", "loaded", [&] {
        if (!ok)
            return;
        const bool timeUpPending = studentPanel && studentPanel->timeUp;
        // After time-up every page load hands in again, unless the exam was
        // already handed in.
        if (!timeUpPending && clockText == QLatin1String("00:00:00") && mainWindow && mainWindow->examState == 1
            && !(examTimeDialog && examTimeDialog->awaitingroom())) {
            examFlag = false;
            runScript(QStringLiteral("commit(1)"));
        }
    });
}

void ZvExamWebPage::commitpaper()
{
    zvGuardedVoid("ZvWebPage", "commitpaper", [&] {
        if (heartbeatLink)
            QMetaObject::invokeMethod(heartbeatLink, [link = heartbeatLink] { link->setserverhost(QString()); },
                                      Qt::QueuedConnection);
        runScript(QStringLiteral("commit(1)"));
    });
}

void ZvExamWebPage::submitSuccess()
{
    zvGuardedVoid("ZvWebPage", "submitSuccess", [&] {
        if (switchbtn)
            switchbtn->hide();
        if (heartbeatLink)
            heartbeatLink->stopcontrol();
        if (heartbeatThread)
            heartbeatThread->exit(0);
        if (examTimeDialog) {
            examTimeDialog->hide();
            examTimeDialog->stopclock();
        }
        if (pagecontext && pagecontext->progressDialog)
            pagecontext->progressDialog->hidewindow();
        if (mainWindow && mainWindow->messageDialog)
            mainWindow->messageDialog->hide();
        Controlslotcommand(QStringLiteral("quitthread"));
        if (studentPanel)
            studentPanel->timeUp = false;
        clockText.clear();
        if (pagecontext && pagecontext->screenBar)
            pagecontext->screenBar->hide();
        if (mainWindow) {
            mainWindow->examState = 3;
            mainWindow->restoryexplorer(false);
            mainWindow->showwindowbuttons(true);
        }
        examRunning = 0;
        emit settableisvis(true);
        clearhistroy();
        if (commonInstance->cookieJar)
            commonInstance->cookieJar->clearAllCookies();
        if (studentPanel)
            studentPanel->hide();
    });
}

void ZvExamWebPage::changemachinemessage(QString title)
{
    zvGuardedVoid("ZvWebPage", "changemachinemessage", [&] {
        if (examTimeDialog) {
            examTimeDialog->stopclock();
            examTimeDialog->hide();
        }
        if (studentPanel)
            studentPanel->hide();
        if (pagecontext && pagecontext->progressDialog)
            pagecontext->progressDialog->hide();
        if (mainWindow && mainWindow->messageDialog)
            mainWindow->messageDialog->close();
        if (heartbeatLink)
            heartbeatLink->stopcontrol();
        if (heartbeatThread)
            heartbeatThread->exitthread();
        if (worker) {
            // The open answer document is discarded on the worker's thread.
            QMetaObject::invokeMethod(worker, [w = worker] {
                w->currentDocKey = QStringLiteral("0");
                w->CancleAndCloseFile();
            }, Qt::BlockingQueuedConnection);
        }
        TZVgeneralDialog dialog;
        dialog.showcodemessage(-1, title, false, 0, 0);
        if (mainWindow)
            mainWindow->restoryexplorer(false);
        quitClient();
    });
}

void ZvExamWebPage::zvloginstartsigid()
{
    zvGuardedVoid("ZvWebPage", "zvloginstartsigid", [&] {
        if (!mainWindow)
            return;
        const QString title = mainWindow->windowTitle();
        if (title.contains(QString::fromUtf8(ExamMark)))
            return; // the title is our own: nothing to end
        mainWindow->setWindowTitle(title + QString::fromUtf8(ExamMark));
        // Another client still showing the unmarked title gives way.
        if (mainWindow->windowTitle() != title)
            ZvCommon::quitwindowbytitle(title);
    });
}

void ZvExamWebPage::openkeyboard()
{
    zvGuardedVoid("ZvWebPage", "openkeyboard", [&] {
        keyboardFlag = true;
        if (assessComponent && mainWindow)
            assessComponent->dynamicCall("closekeyboard(const int&)", {int(mainWindow->winId())});
    });
}

void ZvExamWebPage::closekeyboard()
{
    zvGuardedVoid("ZvWebPage", "closekeyboard", [&] {
        if (!keyboardFlag)
            return;
        keyboardFlag = false;
        qDebug("false");
        if (assessComponent && mainWindow)
            assessComponent->dynamicCall("closekeyboard(const int&)", {int(mainWindow->winId())});
    });
}

bool ZvExamWebPage::Inimyexamdir(QString)
{
    return zvGuarded("ZvWebPage", "Inimyexamdir", false, [&] {
        const QString folder = examFolder();
        ZvCommon::deleteDir(folder);
        QDir().mkpath(folder);
        return true;
    });
}

bool ZvExamWebPage::clearLocalPaper(QString currentSheetItemId)
{
    return zvGuarded("ZvWebPage", "clearLocalPaper", false, [&] {
        QString user;
        if (!getjsvalue(QStringLiteral("getCurrentUsername()"), user)) {
            if (pagecontext && pagecontext->progressDialog)
                pagecontext->progressDialog->hide();
            showCodeMessage(122, QString(), false, 0, 0);
            runScript(QStringLiteral("operationSuccess()"));
            return false;
        }
        user = ZvCommon::filterspecialusercode(user);
        // Only a file inside the exam folder is removed.
        const QString path = examPath(user + QLatin1Char('/') + currentSheetItemId);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            QFile::remove(path);
        if (worker)
            worker->resultMap.insert(sheetItemId, QStringLiteral("0"));
        return true;
    });
}

bool ZvExamWebPage::checkserverport()
{
    return zvGuarded("ZvWebPage", "checkserverport", false, [&] {
        if (!examFlag || serverHost.isEmpty())
            return true;
        if (m_checkRunning)
            return false;
        inipageclass();
        // The component is driven on the worker's thread only; the page
        // waits at most 4 s for the answer.
        struct Check {
            QString result = QStringLiteral("ERROR");
            bool finished = false;
            QPointer<QEventLoop> loop;
        };
        auto check = QSharedPointer<Check>::create();
        QEventLoop loop;
        check->loop = &loop;
        m_checkRunning = true;
        QMetaObject::invokeMethod(worker, [check, w = worker, host = serverHost] {
            const QString answer = w->assessComponent
                                       ? w->assessComponent->dynamicCall("checkport(const int&,const QString&)",
                                                                         {80, host}).toString()
                                       : QString();
            QMetaObject::invokeMethod(qApp, [check, answer] {
                check->result = answer;
                check->finished = true;
                if (check->loop)
                    check->loop->quit();
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
        QTimer::singleShot(4000, &loop, &QEventLoop::quit);
        loop.exec();
        m_checkRunning = false;
        return check->finished && check->result == QLatin1String("+OK");
    });
}

void ZvExamWebPage::GetNewProxyFromthread(QString ip, int port)
{
    zvGuardedVoid("ZvWebPage", "GetNewProxyFromthread", [&] {
        serverHost = ip;
        serverPortText = QString::number(port);
    });
}

void ZvExamWebPage::disconnectshow(bool lost)
{
    if (!switchbtn)
        return;
    switchbtn->setVisible(lost);
    if (!heartbeatLink || heartbeatLink->backserverurl().isEmpty())
        switchbtn->hide();
}

void ZvExamWebPage::showsocketmsg(QString msg)
{
    showCodeMessage(-1, msg, false, 8000, 1);
}

// ---- navigation, housekeeping, getters ------------------------------------

bool ZvExamWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    return zvGuarded("ZvWebPage", "acceptNavigationRequest", false, [&] {
        if (commonInstance->cookieJar)
            commonInstance->cookieJar->saveAllCookiesToDisk();
        if (type != NavigationTypeLinkClicked)
            return QWebPage::acceptNavigationRequest(frame, request, type);
        if (frame == mainFrame()) {
            emit loadlink(request.url());
            return false;
        }
        return true;
    });
}

void ZvExamWebPage::javaScriptAlert(QWebFrame *, const QString &message)
{
    zvGuardedVoid("ZvWebPage", "javaScriptAlert", [&] { showCodeMessage(-1, message, false, 0, 0); });
}

bool ZvExamWebPage::javaScriptConfirm(QWebFrame *, const QString &message)
{
    return zvGuarded("ZvWebPage", "javaScriptConfirm", false, [&] {
        if (!mainWindow || !mainWindow->messageDialog)
            return false;
        showCodeMessage(-1, message, true, 0, 0);
        return mainWindow->messageDialog->retstr == QLatin1String("ok");
    });
}

QString ZvExamWebPage::userAgentForUrl(const QUrl &) const
{
    return QStringLiteral("Mozilla/5.0 (Windows; U; Windows NT 6.1; en-us) AppleWebKit/534.50 (KHTML, like Gecko) "
                          "Version/5.1 Safari/534.50");
}

void ZvExamWebPage::openlinkpro(QUrl url)
{
    zvGuardedVoid("ZvWebPage", "openlinkpro", [&] {
        qDebug("openlinkpro:%s", qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))));
        if (url.toString().isEmpty() || !tabbrowerWidget || !pagecontext || !pagecontext->tabtitlebrowerWidget)
            return;
        if (mainWindow && mainWindow->examState != 0)
            return;
        auto *tab = new TNewTab(pagecontext->tabtitlebrowerWidget);
        tab->initpage(url.toString(), pagecontext);
    });
}

void ZvExamWebPage::loadlinkpro(QUrl url)
{
    zvGuardedVoid("ZvWebPage", "loadlinkpro", [&] {
        if (url.toString().isEmpty() || !tabbrowerWidget)
            return;
        if (backbtn)
            backbtn->setEnabled(true);
        if (view())
            static_cast<QWebView *>(view())->load(url);
    });
}

void ZvExamWebPage::linkUrl(QUrl url)
{
    mainFrame()->load(url);
}

void ZvExamWebPage::LoadHtmlUrl(QString url)
{
    mainFrame()->load(QUrl(url));
}

void ZvExamWebPage::goToConfig()
{
    mainFrame()->load(QUrl::fromUserInput(appPath + QStringLiteral("web/choose-role.html")));
}

void ZvExamWebPage::LoadLetvurl(QString url)
{
    zvGuardedVoid("ZvWebPage", "LoadLetvurl", [&] {
        if (!tabbrowerWidget || !pagecontext || !pagecontext->tabtitlebrowerWidget)
            return;
        if (mainWindow && mainWindow->examState != 0)
            return;
        auto *tab = new TNewTab(pagecontext->tabtitlebrowerWidget);
        tab->kindtext = QStringLiteral("IE内核");
        tab->initpage(url, pagecontext);
    });
}

void ZvExamWebPage::regdownjscript()
{
    if (pagecontext && pagecontext->downListDialog && isTrustedUrl(currentFrame()->url()))
        currentFrame()->addToJavaScriptWindowObject(QStringLiteral("zvdn"), pagecontext->downListDialog);
}

void ZvExamWebPage::clearhistroy()
{
    if (history()->count() >= 1)
        history()->clear();
}

void ZvExamWebPage::CopyContentClpd(QString content)
{
    QApplication::clipboard()->setText(content);
}

void ZvExamWebPage::scheduleAdjustPage()
{
    if (auto *v = qobject_cast<ZvWebView *>(view())) {
        const QSize size = v->size();
        v->resize(size.width() - 1, size.height() - 1);
        v->resize(size);
    }
}

void ZvExamWebPage::quitwebapp()
{
    quitClient();
}

void ZvExamWebPage::closeMyApp()
{
    if (commonInstance->cookieJar)
        commonInstance->cookieJar->clearAllCookies();
    ZvCommon::deleteDir(appPath + QStringLiteral("cache"));
    QApplication::closeAllWindows();
    quitClient();
}

QString ZvExamWebPage::getVersion() { return mainWindow ? mainWindow->appVersion : QString(); }
QString ZvExamWebPage::getQuestionContent() { return questionContent; }
QString ZvExamWebPage::getcurrentQuestionId() { return questionId; }
QString ZvExamWebPage::getcurrentSheetItemId() { return sheetItemId; }
QString ZvExamWebPage::GetCurrentQuestionContentSize() { return questionContentSize; }
QString ZvExamWebPage::getClock() { return clockText; }
QString ZvExamWebPage::submitExamPaper() { return QStringLiteral("ok"); }
QString ZvExamWebPage::showTipMessage(QString) { return QStringLiteral("ok"); }
QString ZvExamWebPage::Getvaluefromwebpage(QString, QString) { return QString(); }
