#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "chttpsvriocontext.h"
#include "ciocp.h"
#include "mytcpserver.h"
#include "systemtrayicon.h"
#include "zvrulevalueconvert.h"
#include "tzvenvirconfig.h"
#include "tzvexamstate.h"
#include "tzvpageconfig.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvqlocalserver.h"
#include "tzvstupaper.h"
#include "tzvsyndata.h"
#include "tzvuploadcontent.h"
#include "tsoftversion.h"
#include "tzvsqlitectrol.h"
#include "zvcentrallogin.h"
#include "zvclassids.h"
#include "zvcommon.h"
#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "zvproxydb.h"
#include "zvproxyflowdialog.h"
#include "zvproxymenu.h"
#include "zvroominfo.h"
#include "zvscoringworkers.h"
#include "zvserverhostwindow.h"
#include "zvsyncworkers.h"
#include "zvtablekinds.h"
#include "zvtick.h"
#include "zvwebcontent.h"
#include "zvwebview.h"
#include "zvdispatcher.h"
#include "zvexamend.h"
#include "zvwebroom.h"
#include "zvimportcleanup.h"
#include "zvlocalreset.h"
#include "zvproxybackup.h"
#include "zvroomload.h"
#include "zvroommode.h"
#include "zvstandbylink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QThread>
#include <QStatusBar>
#include <QTimer>
#include <QUuid>
#include <QWebSettings>

// The stock photo written out at start (zvappimages.qrc, linked statically).
static void initImageResources()
{
    Q_INIT_RESOURCE(zvappimages);
}

namespace {

// input[placeholder] {line-height:normal !important;}
const char placeholderStyle[] =
    "data:text/css;charset=utf-8;base64,"
    "aW5wdXRbcGxhY2Vob2xkZXJdIHtsaW5lLWhlaWdodDpub3JtYWwgIWltcG9ydGFudDt9";

void setupWebSettings()
{
    QWebSettings *settings = QWebSettings::globalSettings();
    settings->setAttribute(QWebSettings::PluginsEnabled, true);
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebSettings::AutoLoadImages, true);
    settings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, true);
    settings->setAttribute(QWebSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebSettings::JavascriptCanCloseWindows, true);
    settings->setFontFamily(QWebSettings::StandardFont, QStringLiteral("SIMSUN"));
    settings->setUserStyleSheetUrl(QUrl(QString::fromLatin1(placeholderStyle)));
}

// What the record classes read of the window: the published room's values,
// safe to read on any thread.
ZvRoomInfo roomInfoOf(MainWindow *)
{
    const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
    ZvRoomInfo info;
    info.serverip = room->serverip;
    info.schoolguid = room->schoolguid;
    info.schoolname = room->schoolname;
    info.roomname = room->roomname;
    info.roomguid = room->roomguid;
    info.adminguid = room->adminguid;
    info.examstate = room->settings();
    info.studenttotal = room->studenttotal;
    return info;
}

// Ends a worker object on its own thread (its timers die there), then the thread.
void endHostedWorker(QObject *worker, QThread *thread)
{
    if (thread && thread->isRunning() && worker)
        QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    else
        delete worker;
    if (thread) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

// A positive whole number of milliseconds from the environment, else fallback.
int envMs(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Folds proxy.db's write-ahead log into it; while that fails (another
// program has the file open, or it cannot be written), tries again after
// short pauses until patienceMs have passed. True once folded.
bool foldRoomLog(int patienceMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (TzvSqlitectrol::wholeFile(appdir + QStringLiteral("proxy.db"), [] { return true; }))
            return true;
        if (waited.elapsed() >= patienceMs)
            return false;
        QThread::msleep(100);
    }
}

template <typename T>
void endWorkerThread(T *&thread)
{
    if (!thread)
        return;
    thread->stopandwait();
    delete thread;
    thread = nullptr;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , basemodel(nullptr)
    , msgdialog(nullptr)
    , ui(new Ui::MainWindow)
{
    zvGuardedVoid("MainWindow", "MainWindow", [&] {
        ui->setupUi(this);
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));

        mainproxytimer = new QTimer;
        agenturl.clear();

        flowdialog = new ZvproxyflowDialog(nullptr);
        flowdialog->mainwindow = this;
        flowdialog->login = [this](const QString &account, const QString &password, const QString &address,
                                   QString *error) { return loginCentral(account, password, address, error); };

        pageconfig = new tzvPageConfig(this);
        pageconfig->mainwindow = this;

        localserver = new TZVQLocalServer(this);
        connect(localserver, &TZVQLocalServer::showmainwindow, this, &MainWindow::showmainwindow);

        netinfo = new TZVProxyBaseNetWorkInfo(this);
        stupaper = new TZvStupaper(this);

        setWindowIcon(QIcon(appdir + "logo.ico"));
        connect(ui->actionref, &QAction::triggered, this, &MainWindow::refshowpage);
        setupWebSettings();
    });
}

MainWindow::~MainWindow()
{
    zvGuardedVoid("MainWindow", "~MainWindow", [&] {
        if (!exitdone)
            exitapp();
        stopservers();
    });
    delete mainproxytimer;
    delete flowdialog;
    delete ui;
}

void MainWindow::stopservers()
{
    if (servertimer)
        servertimer->stop();
    if (studbtimer)
        studbtimer->stop();
    // The engine first: no job thread may use the TCP link, a pool or a
    // worker below.
    if (httpsvrctx)
        httpsvrctx->StopConThread();
    if (iocp)
        iocp->Stop();
    // It hands in through the TCP link too.
    endWorkerThread(examend);
    delete httpsvrctx;
    httpsvrctx = nullptr;
    delete tcpserver;
    tcpserver = nullptr;
    // Nothing is served any more: the seconds since the last step are
    // counted while the room still holds its candidates.
    if (studenttime.stop() == ZvStudentTime::Failed)
        ZvCommon::AppendLogLine(QStringLiteral("停止时更新学生时间失败,最后一段考试时间未计入。"));
    ZvWebRoom::publish(ZvWebRoom());
    if (uploadscorethread)
        uploadscorethread->setstop();
    endWorkerThread(uploadscorethread);
    endWorkerThread(reexamthread);
    // The evaluation worker hands candidates to the summing thread: it ends first.
    tzvCommitRule::setserverinstance(nullptr);
    if (commitrule)
        commitrule->requeststop();
    if (commitrulethread) {
        // A document step it waits for runs here meanwhile.
        while (!commitrulethread->wait(20))
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        delete commitrulethread;
        commitrulethread = nullptr;
    }
    delete commitrule;
    commitrule = nullptr;
    freeComExe();
    endWorkerThread(sumscorethread);
    if (downmsgthread) {
        downmsgthread->wait();
        delete downmsgthread;
        downmsgthread = nullptr;
    }
    endHostedWorker(uploadlogobj, uploadlogthread);
    uploadlogobj = nullptr;
    uploadlogthread = nullptr;
    // The replication worker may wait for its main server inside a pass:
    // its timers stop, the thread's quit ends every wait, and the worker
    // goes once its thread has ended.
    if (syndata)
        syndata->fileback = nullptr;
    if (filebackobj)
        filebackobj->requeststop();
    endHostedWorker(nullptr, filebackthread);
    delete filebackobj;
    filebackobj = nullptr;
    filebackthread = nullptr;
    delete syndata;
    syndata = nullptr;
    if (serverhost) {
        ZvServerHost::install(nullptr);
        ZvRoomInfo::setReader(nullptr);
        delete serverhost;
        serverhost = nullptr;
    }
    uploadcontent->clearall();
    delete iocp;
    iocp = nullptr;
    // Nothing writes any more: proxy.db alone holds the run's data. Another
    // program reading it (a backup) may hold its log a few seconds more; a
    // log still there stays in proxy.db-wal and goes in at the next start.
    if (!foldRoomLog(5000))
        ZvCommon::AppendLogLine(QStringLiteral("停止时proxy.db的日志未能并入(文件被其他程序占用或不能写入),"
                                               "日志保留在proxy.db-wal中,下次启动时并入。"));
}

void MainWindow::foldroomdatabase()
{
    foldRoomLog(0);
}

bool MainWindow::initui()
{
    return zvGuarded("MainWindow", "initui", false, [&] {
        // The status and developer groups are never shown to the operator.
        ui->groupBox_2->setVisible(false);
        ui->groupBox->setVisible(false);
        webview = new ZvWebView;
        webpage = webview->webpage;
        webpage->mainwindow = this;
        serverport = 80;
        auto *grid = new QGridLayout;
        grid->addWidget(webview, 1, 1);
        ui->groupBox_page->setLayout(grid);
        webview->setContextMenuPolicy(Qt::NoContextMenu);
        // A log left by a kill goes into proxy.db before anything reads it.
        foldroomdatabase();
        // So does a set-aside a kill cut short: the room never runs without
        // its answer databases.
        QString error;
        if (!ZvLocalReset::finishLeftOver(error)) {
            msgdialog.showcodemessage(-1, QStringLiteral("本地数据移出未完成:") + error
                                              + QStringLiteral("请关闭占用文件的程序后重新启动考试代理。"),
                                      false, 0, 0);
            return false;
        }
        initbaseparams();
        if (!LoadHtmlFromdb())
            return false;
        if (startserver())
            return true;
        msgdialog.showcodemessage(-1, errmsg, false, 0, 0);
        return false;
    });
}

void MainWindow::initbaseparams()
{
    setWindowTitle(QStringLiteral("诺维考试代理V") + version);
    ZvCommon::CreateDirIfMissing(appdir + "log");
    if (!createworkers()) {
        ui->textEdit->append(QStringLiteral("初始化基础参数失败"));
        return;
    }
    zvRegisterTableKinds(uploadcontent);
    uploadcontent->initpools();
}

bool MainWindow::createworkers()
{
    return zvGuarded("MainWindow", "createworkers", false, [&] {
        servertimer = new QTimer(this);
        studbtimer = new QTimer(this);
        syndata = new tzvsyndata;
        syndata->mainwindow = this;
        tzvsyndata::setserverinstance(syndata);
        // The evaluated value of a rule goes through its pseudo-evaluation.
        zvInstallRuleValueConvert();
        uploadscorethread = new TZVUploadStuScore;
        tcpserver = new myTcpServer;
        downmsgthread = new TZVDownmsgThread;
        downmsgthread->mainwindow = this;
        iocp = new CIOCP;
        httpsvrctx = new CHttpSvrIoContext;
        httpsvrctx->owner = this;
        // Static files come from the program folder, $ZV_APPDIR when set.
        httpsvrctx->rootDir = appdir.toUtf8();
        uploadlogobj = new TzvUploadlog;
        uploadlogobj->Startuploadlog();
        uploadlogthread = new TzvUploadlogthread;
        uploadlogobj->moveToThread(uploadlogthread);
        uploadlogthread->start(QThread::InheritPriority);
        filebackobj = new tzvFileBack;
        filebackobj->mainwindow = this;
        tzvFileBack::setserverinstance(filebackobj);
        syndata->fileback = filebackobj;
        connect(filebackobj, &tzvFileBack::showmsg, this, &MainWindow::showmsg, Qt::QueuedConnection);
        filebackthread = new tzvFilebackThread;
        filebackobj->moveToThread(filebackthread);
        filebackthread->start(QThread::InheritPriority);
        reexamthread = new tzvreExam;
        reexamthread->mainwindow = this;
        // ZV_REEXAM_CYCLE_MS may shorten the 120-second pause, for tests.
        const int reexamCycle = qEnvironmentVariableIntValue("ZV_REEXAM_CYCLE_MS");
        if (reexamCycle > 0)
            reexamthread->cyclems = reexamCycle;
        // The grace time after an end (ZV_END_GRACE_MS for tests).
        examend = new ZvExamEnd(envMs("ZV_END_GRACE_MS", ZvExamEnd::kGraceMs));
        commitrule = new tzvCommitRule;
        commitrulethread = new tzvCommitRulethread;
        commitrulethread->commitrule = commitrule;
        tzvCommitRule::setserverinstance(commitrule);
        commitrule->moveToThread(commitrulethread);
        // How long a document step may take (ZV_COMMIT_TIMEOUT_MS for tests).
        commitrule->documenttimeoutms = envMs("ZV_COMMIT_TIMEOUT_MS", tzvCommitRule::kDocumentTimeoutMs);
        createCommitComobj();
        sumscorethread = new tzvSumScoreThread;
        sumscorethread->mainwindow = this;
        commitrule->sumscore = sumscorethread;
        connect(downmsgthread, &TZVDownmsgThread::showmsg, this, &MainWindow::showmsg);
        connect(uploadscorethread, &TZVUploadStuScore::showmsg, this, &MainWindow::showmsg);
        disconnect(servertimer, &QTimer::timeout, this, &MainWindow::servertimeadd);
        connect(servertimer, &QTimer::timeout, this, &MainWindow::servertimeadd);
        servertimer->start(1000);
        ZvCommon::CreateDirIfMissing(appdir + "zvproxydata");
        ZvCommon::CreateDirIfMissing(appdir + "zvproxydata/pic");
        ZvCommon::CreateDirIfMissing(appdir + "back");
        for (const char *photo : {"man.jpg", "woman.jpg"}) {
            const QString target = appdir + "zvproxydata/pic/" + photo;
            if (QFile::exists(appdir + "img/" + photo) && !QFile::exists(target))
                QFile::copy(appdir + "img/" + photo, target);
        }
        const QString defaultPhoto = appdir + "zvproxydata/pic/default.jpg";
        if (!QFile::exists(defaultPhoto)) {
            initImageResources();
            QByteArray bytes;
            if (ZvCommon::getByteFromFile(QStringLiteral(":/new/prefix1/img/default.jpg"), bytes))
                ZvCommon::WriteStrFromFile(defaultPhoto, bytes);
        }
        return true;
    });
}

QString MainWindow::clientVersionFrom(const QString &configXml)
{
    QDomDocument doc;
    if (!doc.setContent(configXml))
        return QString();
    return doc.documentElement().firstChildElement(QStringLiteral("lastversion")).text();
}

bool MainWindow::Clearbasedata(QString &err, int mode)
{
    return zvGuarded("MainWindow", "Clearbasedata", false, [&] { return ZvLocalReset::run(err, mode); });
}

bool MainWindow::cleanimportdata()
{
    return zvGuarded("MainWindow", "cleanimportdata", false, [&] {
        ZvImportCleanup::Room room;
        room.examcode = netinfo->getexamcode();
        room.roomname = netinfo->getroomname();
        room.selectmodule = netinfo->getselectmodule();
        room.username = netinfo->getusername();
        ZvImportCleanup::Hooks hooks;
        hooks.showcodemessage = [this](int code) { msgdialog.showcodemessage(code, QString(), false, 0, 0); };
        hooks.resetlocaldata = [this] { Clearbasedata(errmsg, 1); };
        return ZvImportCleanup::run(room, hooks);
    });
}

int MainWindow::portFromText(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : 80;
}

bool MainWindow::startserver()
{
    return zvGuarded("MainWindow", "startserver", false, [&] {
        // A failed worker creation leaves these null; nothing below runs on them.
        if (!iocp || !httpsvrctx || !tcpserver || !studbtimer) {
            errmsg = QStringLiteral("初始化基础参数失败");
            return false;
        }
        if (!trayicon) {
            trayicon = new SystemTrayIcon(this);
            trayicon->mainwindow = this;
        }
        disconnect(trayicon, &SystemTrayIcon::exitapp, this, &MainWindow::exitapp);
        connect(trayicon, &SystemTrayIcon::exitapp, this, &MainWindow::exitapp);
        if (!serverhost) {
            serverhost = new ZvServerHostWindow(this);
            serverhost->visible = isVisible();
            ZvServerHost::install(serverhost);
            ZvRoomInfo::setReader(roomInfoOf);
        }
        QString config;
        if (ZvCommon::getStrFromFile(appdir + "config/config.xml", config))
            clientversion = clientVersionFrom(config);
        if (!iocp->Start()) {
            errmsg = QStringLiteral("创建完成端口失败");
            return false;
        }
        QString porttext;
        ZvCommon::getStrFromFile(appdir + "serverport.txt", porttext);
        serverport = portFromText(porttext);
        ZvDispatcher::install();
        if (!httpsvrctx->StartSvr(quint16(serverport))) {
            errmsg = QString::number(serverport) + QStringLiteral("端口被占用,请关闭占用端口的应用程序。");
            return false;
        }
        const int envLink = qEnvironmentVariableIntValue("ZV_LINKPORT");
        if (envLink > 0 && envLink <= 65535)
            linkport = quint16(envLink);
        tcpserver->startlisten(linkport);
        // The student time step starts with the room it counts for (startstudenttime).
        disconnect(studbtimer, &QTimer::timeout, this, &MainWindow::refshstudbtime);
        connect(studbtimer, &QTimer::timeout, this, &MainWindow::refshstudbtime);
        exitdone = false;
        uploadscorethread->syndata = syndata;
        uploadscorethread->start(QThread::InheritPriority);
        reexamthread->start(QThread::InheritPriority);
        examend->start(QThread::InheritPriority);
        commitrulethread->start(QThread::InheritPriority);
        sumscorethread->start(QThread::InheritPriority);
        return true;
    });
}

bool MainWindow::initdata()
{
    errmsg.clear();
    return zvGuarded("MainWindow", "initdata", false, [&] {
        errmsg = QStringLiteral("程序异常");
        initmenu();
        const QString clientxml = appdir + "client.xml";
        if (!QFile::exists(clientxml)) {
            // First run: only a missing file counts. Data of an earlier room
            // are set aside, not deleted.
            QString error;
            ZvLocalReset::run(error, 0);
            errmsg.clear();
            return showsetroompage();
        }
        auto *info = new TZVProxyBaseNetWorkInfo(this);
        const QString read = info->Readclientxml(clientxml);
        if (read != QLatin1String("+OK")) {
            // Unreadable or incomplete: reported, nothing deleted, set up again.
            showmsg(QStringLiteral("client.xml: ") + read.mid(3));
            info->deleteLater();
            errmsg.clear();
            return showsetroompage();
        }
        username = info->getusername();
        passwd = info->getpasswd();
        flowdialog->initwindow();
        flowdialog->username = username;
        flowdialog->passwd = passwd;
        flowdialog->serverip = info->getserverip();
        flowdialog->flowstate = QStringLiteral("exit");
        ZvCommon::closetitledlg(QStringLiteral("考试代理进度框"));
        flowdialog->showconfirmpage();
        const QString result = flowdialog->flowstate;
        if (result == QLatin1String("config")) {
            info->deleteLater();
            Clearbasedata(errmsg, 1);
            errmsg.clear();
            return showsetroompage();
        }
        if (result == QLatin1String("exit")) {
            info->deleteLater();
            errmsg.clear();
            return false;
        }
        netinfo->setmanagerip(info->getmanagerip());
        netinfo->setlocalip(info->getlocalip());
        netinfo->setmachineinfo(info->getmachineinfo());
        if (!centrallogin) {
            // No answer of the central service (the headless start whose
            // login failed): the account, the exam code and the admin guid
            // as client.xml keeps them.
            netinfo->setusername(username);
            netinfo->setpasswd(passwd);
            netinfo->setexamcode(info->getexamcode());
            netinfo->setadminguid(info->getadminguid());
            netinfo->setselectmodule(info->getselectmodule());
        }
        serverip = info->getserverip();
        netinfo->setserverip(serverip);
        // Without a chosen node the central service's address serves.
        if (agenturl.isEmpty())
            urltohost(serverip);
        netinfo->SETdbstate(info->GETdbstate());
        netinfo->setoverridefile(info->getoverridefile());
        Loadpagehtml(netinfo, 1);
        netinfo->setroomguid(info->getroomguid());
        netinfo->setroomname(info->getroomname());
        info->deleteLater();
        tzvEnvirConfig softlist;
        ZvWebRoom::setSoftlisttext(QStringLiteral("+OK")
                                   + QString::fromLatin1(softlist.Softcfgtoxml().toUtf8().toBase64()));
        errmsg.clear();
        return true;
    });
}

bool MainWindow::showsetroompage()
{
    seturl(appdir + "zvproxydata/setroom-step1.html");
    setmenusenabled(false);
    return true;
}

void MainWindow::setmenusenabled(bool enabled)
{
    for (QMenu *menu : {ui->menu_data, ui->menu_make, ui->menu_tools, ui->menu_help}) {
        menu->setEnabled(enabled);
        menu->menuAction()->setEnabled(enabled);
    }
}

void MainWindow::seturl(const QString &address)
{
    if (webview)
        webview->load(QUrl::fromUserInput(address));
}

void MainWindow::reloadpage()
{
    if (webview)
        webview->reload();
}

void MainWindow::initmenu()
{
    if (proxymenu)
        return;
    proxymenu = new Zvproxymenu(this);
    proxymenu->mainwindow = this;
    proxymenu->host = this;
    proxymenu->addaction = [this](Zvproxymenu::Menu menu, QAction *action) {
        switch (menu) {
        case Zvproxymenu::ToolsMenu:
            addtoolsaction(action);
            break;
        case Zvproxymenu::DataMenu:
            adddataaction(action);
            break;
        case Zvproxymenu::MakeMenu:
            addmakeaction(action);
            break;
        case Zvproxymenu::HelpMenu:
            addhelpaction(action);
            break;
        }
    };
    connect(proxymenu, &Zvproxymenu::message, this, &MainWindow::showtext);
    connect(proxymenu, &Zvproxymenu::showabout, this, &MainWindow::showaboutdialog);
    connect(proxymenu, &Zvproxymenu::changeproxy, this, &MainWindow::ChangeProxy);
    connect(proxymenu, &Zvproxymenu::reloadpage, this, &MainWindow::refshowpage);
    proxymenu->initmenu();
    updatepackageaction = new QAction(QStringLiteral("生成客户端升级包"), this);
    connect(updatepackageaction, &QAction::triggered, this, &MainWindow::checkfilezipdata);
    addtoolsaction(updatepackageaction);
    maintenanceaction = new QAction(QStringLiteral("管理员专用"), this);
    connect(maintenanceaction, &QAction::triggered, this, &MainWindow::on_pushButton_2_clicked);
    addtoolsaction(maintenanceaction);
}

bool MainWindow::inistupaper()
{
    return ZvCommon::CreateDirIfMissing(appdir + "zvproxydata/db");
}

bool MainWindow::LoadHtmlFromdb()
{
    return zvGuarded("MainWindow", "LoadHtmlFromdb", false, [&] {
        if (ZvWebContent::loadPackage(appdir))
            return true;
        msgdialog.showcodemessage(101, QString(), false, 0, 0);
        return false;
    });
}

void MainWindow::showmsg(QString text)
{
    zvGuardedVoid("MainWindow", "showmsg", [&] {
        // The worker's text as it is: no time stamp, no line end.
        ZvCommon::AppendStrFromFile(appdir + "log.txt", text.toUtf8());
    });
}

void MainWindow::exitapp()
{
    zvGuardedVoid("MainWindow", "exitapp", [&] {
        quitting = true;
        // A set-up page open on its own (the management address, a message)
        // would keep the program serving without its window. Hidden, not
        // closed: a page that refuses to close while its run is under way
        // goes too, and a modal one leaves its loop.
        for (QWidget *other : QApplication::topLevelWidgets()) {
            if (other != this && other->isVisible())
                other->hide();
        }
        close();
    });
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (serverhost)
        serverhost->visible = true;
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (serverhost)
        serverhost->visible = false;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (quitting) {
        event->accept();
        return;
    }
    showMinimized();
    event->ignore();
}

void MainWindow::servertimeadd()
{
    zvGuardedVoid("MainWindow", "servertimeadd", [&] {
        servertime = clock.step();
        if (servertime.isValid())
            ui->centertimelab->setText(servertime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    });
}

void MainWindow::refshstudbtime()
{
    zvGuardedVoid("MainWindow", "refshstudbtime", [&] {
        // A standby takes the main server's updates instead.
        if (isbackserver) {
            studbtimer->stop();
            return;
        }
        if (studenttime.step() == ZvStudentTime::Failed)
            ui->textEdit->append(QStringLiteral("更新学生时间失败"));
    });
}

void MainWindow::startstudenttime()
{
    // The candidates' time counts from the moment the room serves them:
    // not while the server started, waited for proxy.db or was stopped.
    if (!studbtimer || studenttime.counting())
        return;
    studenttime.start();
    // Every 30 s (ZV_STUDENT_STEP_MS for tests).
    studbtimer->start(envMs("ZV_STUDENT_STEP_MS", 30000));
}

void MainWindow::writeservertime()
{
    QString text = netinfo->getServerTime();
    QString replaced;
    if (ZvServerClock::readTimeFile(appdir, &replaced)) {
        showmsg(QStringLiteral("time.txt替换考务中心时间:") + text + QStringLiteral("->") + replaced);
        netinfo->setServerTime(replaced);
        text = replaced;
    }
    servertime = clock.set(text);
    username = netinfo->getusername();
    passwd = netinfo->getpasswd();
}

bool MainWindow::getservertime(const QString &account, const QString &password, const QString &address)
{
    errmsg = QStringLiteral("+OK");
    return zvGuarded("MainWindow", "getservertime", false, [&] {
        const QString central = ZvCentralLogin::normaliseAddress(address);
        const QString uuid = QUuid::createUuid().toString();
        const QString body = ZvCentralLogin::requestBody(ZvCentralLogin::requestText(account, password, uuid));
        const QString reply = syndata ? syndata->httpgetdata(central + QStringLiteral("processdata.ashx?action=GetServerTime"),
                                                             body, 1, 30000)
                                      : QString();
        const QString read = ZvCentralLogin::readAnswer(reply, uuid, netinfo);
        if (read != QLatin1String("+OK")) {
            errmsg = read;
            return false;
        }
        serverip = central;
        netinfo->setserverip(central);
        writeservertime();
        QDomNode root;
        netinfo->appendstrtoxml(root);
        // Shown by a login that allows the exam-state reset; nothing hides it again.
        if (proxymenu && proxymenu->initstateaction && netinfo->getexamlever() == QLatin1String("0"))
            proxymenu->initstateaction->setVisible(true);
        return true;
    });
}

void MainWindow::readbackurllist(QStringList &list)
{
    agentxml = ZvCentralLogin::nodeListText(netinfo->getAgentUrl());
    agenturl.clear();
    ZvCentralLogin::appendNodes(agentxml, list, [](int n) { return int(QRandomGenerator::global()->bounded(n)); });
}

bool MainWindow::getagenturl(const QString &seed)
{
    return zvGuarded("MainWindow", "getagenturl", false, [&] {
        if (agentloop.isRunning())
            return false; // a choice is under way
        QStringList candidates;
        if (!seed.isEmpty())
            candidates << seed;
        readbackurllist(candidates);
        auto *probe = new TZvStupaper;
        probe->mode = QStringLiteral("getagenturl");
        probe->urllist = candidates;
        connect(probe, &TZvStupaper::quitloop, &agentloop, &QEventLoop::quit, Qt::QueuedConnection);
        probe->start();
        agentloop.exec();
        probe->wait();
        agenturl = probe->result;
        probe->deleteLater();
        if (agenturl.isEmpty())
            return false;
        urltohost(agenturl);
        return true;
    });
}

int MainWindow::loginCentral(const QString &account, const QString &password, const QString &address,
                             QString *error)
{
    agentxml.clear();
    centrallogin = false;
    if (!getservertime(account, password, address)) {
        *error = errmsg;
        showmsg(QStringLiteral("登录考务中心失败:") + errmsg);
        return -1;
    }
    if (!getagenturl(QString())) {
        showmsg(QStringLiteral("登录考务中心失败:") + (commoninstance ? commoninstance->tipsmap.value(202) : QString()));
        return 202;
    }
    centrallogin = true;
    return 0;
}

void MainWindow::ChangeProxy()
{
    zvGuardedVoid("MainWindow", "ChangeProxy", [&] {
        if (getagenturl(agenturl))
            msgdialog.showcodemessage(0, QString(), false, 0, 0);
        else
            msgdialog.showcodemessage(102, QString(), false, 0, 0);
    });
}

void MainWindow::createCommitComobj()
{
    zvGuardedVoid("MainWindow", "createCommitComobj", [&] {
        if (!commitrule)
            return;
        const QString library = appdir + QStringLiteral("Projectserverzvass.dll");
        for (TSoftversion *app : qAsConst(commitrule->softversion->softlist)) {
            auto *object = new ZvAxObject(ZvCommon::CreateComObjectFromDll(library, QString::fromLatin1(ZvClassIds::Projectserverzvass)));
            object->dynamicCall("init(const int&,const QString&,const QString&,const QString&,const QString&,const QString&)",
                                {app->appid, app->name, app->comstr, app->windowclass, app->regcommand, app->wintitle});
            tzvCommitRule::insertCommitComobj(app->appid, object);
        }
    });
}

void MainWindow::freeComExe()
{
    zvGuardedVoid("MainWindow", "freeComExe", [&] {
        // The worker has stopped: nobody calls them any more.
        for (ZvAxObject *object : tzvCommitRule::takeCommitComobjs()) {
            // The worker's release of its models, then the object's own.
            object->dynamicCall("freemodel(const QString&)", {QString()});
            object->dynamicCall("freeobj()");
            delete object;
        }
    });
}

void MainWindow::urltohost(const QString &address)
{
    if (uploadscorethread)
        uploadscorethread->setserverurl(address);
    if (downmsgthread)
        downmsgthread->serverurl = address;
    if (syndata)
        syndata->setserverurl(address);
}

void MainWindow::Loadpagehtml(TZVProxyBaseNetWorkInfo *settings, int showpage)
{
    try {
        // The log upload worker reads its address and school code under its lock.
        if (uploadlogobj)
            uploadlogobj->setupload(serverip + QStringLiteral("processdata.ashx"), username);
        // A failed update leaves the room served by this version.
        if (!proxymenu->checkupdate())
            msgdialog.showcodemessage(111, QString(), false, 0, 0);
        if (!settings->getmanagerip().isEmpty()) {
            // A standby: it keeps a link to its main server, and its
            // replication worker mirrors the main server's data.
            netinfo->roomstate = 4;
            addtimetofunc();
            isbackserver = true;
            if (tzvFileBack *mirror = filebackobj) {
                mirror->setmainurl(settings->getmanagerip());
                mirror->inidata();
            }
        } else {
            if (!servemainroom(settings))
                return; // quitting: the start ends here
            startstudenttime();
        }
        // Logins are answered for what the room now holds.
        ZvWebRoom::markstarted();
        proxymenu->setmenustate(netinfo->roomstate);
        if (studentcount > 0)
            proxymenu->setactionenabled(proxymenu->syncaction, false);
        if (showpage > 0) {
            if (!isVisible())
                showMaximized();
            seturl(ZvRoomMode::teacherPageUrl(serverport, netinfo->getusername(), netinfo->getpasswd()));
        }
    } catch (...) {
        qDebug("MainWindow异常了");
    }
}

bool MainWindow::servemainroom(TZVProxyBaseNetWorkInfo *settings)
{
    ZvRoomAccount account;
    account.username = username;
    account.passwd = passwd;
    account.linkport = linkport;
    account.clientversion = clientversion;
    account.serverip = serverip;
    account.adminguid = netinfo->getadminguid();
    account.examcode = netinfo->getexamcode();
    account.overridefile = netinfo->getoverridefile();
    tzvsyndata::setroomaccount(account);
    ZvRoomLoad load;
    load.pause = [this](int ms) { return pausestart(ms); };
    load.say = [this](const QString &text) {
        // Shown at once: the start does not end while proxy.db cannot be read.
        if (!isVisible())
            showMaximized();
        // In the window's status line (the text area is the developers'):
        // the wait until proxy.db reads, then a while that it reads again.
        statusBar()->showMessage(text, text == QString::fromUtf8(ZvRoomLoad::kRead) ? 30000 : 0);
        ui->textEdit->append(text);
        ZvCommon::AppendLogLine(text);
    };
    switch (load.run(syndata, netinfo->getexamcode(), netinfo->getusername(), &schoolguid)) {
    case ZvRoomLoad::Stopped:
        return false;
    case ZvRoomLoad::Foreign:
        setforeignroomaside();
        break;
    case ZvRoomLoad::Loaded:
        break;
    }
    uploadscorethread->setexamcode(netinfo->getexamcode().toUpper(), netinfo->getadminguid());
    netinfo->roomstate = 3;
    pageconfig->getlocaliplist();
    netinfo->setlocalip(ZvRoomMode::localAddress(settings->getlocalip(), pageconfig->localiplist, serverport,
                                                 ZvCommon::Getip(QString())));
    return true;
}

bool MainWindow::pausestart(int ms)
{
    // Short steps, so that a quit (SIGTERM, the tray) ends the pause soon.
    QElapsedTimer paused;
    paused.start();
    while (!quitting && paused.elapsed() < ms) {
        QEventLoop step;
        QTimer::singleShot(100, &step, &QEventLoop::quit);
        step.exec();
    }
    return !quitting;
}

void MainWindow::setforeignroomaside()
{
    // Set aside first (nothing is deleted, log.txt names the folder), then
    // said where: a stop while the message is shown changes nothing more.
    QString error;
    QString aside;
    const QString text = ZvLocalReset::run(error, 1, &aside)
                             ? QStringLiteral("授权试卷编号与本地文件不匹配,本地数据已移至") + aside
                                   + QStringLiteral(",请重新同步试卷。")
                             : QStringLiteral("授权试卷编号与本地文件不匹配,本地数据移出失败:") + error
                                   + QStringLiteral("原数据未变,请关闭占用文件的程序后重新启动考试代理。");
    msgdialog.showcodemessage(-1, text, false, 0, 0);
}

void MainWindow::addtimetofunc()
{
    zvGuardedVoid("MainWindow", "addtimetofunc", [&] {
        disconnect(mainproxytimer, &QTimer::timeout, this, &MainWindow::ConnMainproxy);
        connect(mainproxytimer, &QTimer::timeout, this, &MainWindow::ConnMainproxy);
        mainproxytimer->stop();
        mainproxytimer->start(5000);
    });
}

void MainWindow::ConnMainproxy()
{
    zvGuardedVoid("MainWindow", "ConnMainproxy", [&] {
        // The wait runs a local event loop; a tick meanwhile does not nest.
        if (linkbusy)
            return;
        linkbusy = true;
        ZvStandbyLink::request(netinfo->getmanagerip(), QStringLiteral("backserver/connect.ashx"), 5000);
        linkbusy = false;
    });
}

void MainWindow::Backproxymsg()
{
    zvGuardedVoid("MainWindow", "Backproxymsg", [&] {
        for (const QString &text : ZvProxyBackup::run(backproxystamp))
            ui->textEdit->append(text);
    });
}

void MainWindow::showmainwindow()
{
    zvGuardedVoid("MainWindow", "showmainwindow", [&] { showMaximized(); });
}

void MainWindow::refshowpage()
{
    // The view is made by the start-up steps; until then nothing reloads.
    zvGuardedVoid("MainWindow", "refshowpage", [&] {
        if (webview)
            webview->reload();
    });
}

QDateTime MainWindow::serverclock() const
{
    return ZvWebRoom::serverTime();
}
