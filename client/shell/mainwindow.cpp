#include "mainwindow.h"
#include "mainwindowform.h"

#include "tnewtab.h"
#include "tsoftversion.h"
#include "tzvdropdownmenu.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "zvproxylinkhooks.h"
#include "tzvqlocalserver.h"
#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvitemplaces.h"
#include "zvlibrary.h"
#include "zvnetworkaccessmanager.h"
#include "zvneighbours.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDomDocument>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QNetworkDiskCache>
#include <QPushButton>
#include <QTimer>
#include <QTabWidget>
#include <QWebSettings>

namespace {

QString captionStyle(const char *normal, const char *hover)
{
    return "QPushButton{border-image: url(" + appPath + normal + ");}QPushButton:hover{border-image: url(" + appPath
           + hover + ");}QPushButton:pressed{border-image: url(" + appPath + hover + ");}";
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    Q_INIT_RESOURCE(zvclientimages);
    zvGuardedVoid("MainWindow", "init", [&] {
        ui->setupUi(this);
        tabWidth = 183.0;
        installFrameFilters(true);
        maximised = true;
        normalGeometry = QRect(200, 200, 500, 500);

        localServer = new TZVQLocalServer(this);
        connect(localServer, &TZVQLocalServer::showmainwindow, this, &MainWindow::showmainwindow);
        addTabButton = new QPushButton(this);
        connect(addTabButton, &QPushButton::clicked, this, &MainWindow::zvaddtab);
        examState = 0;

        // A new assessment component waits beside the old one until it can replace it.
        const QString update = ZvLibrary::mapPath(appPath + "Projectzvass2.dll");
        if (QFile::exists(update)
            && ZvCommon::WriteStrFromFile(ZvLibrary::mapPath(appPath + "Projectzvass.dll"),
                                          ZvCommon::getByteArrayFromFile(update)))
            QFile::remove(update);
        assessComponent = new ZvAxObject(ZvCommon::CreateComObjectFromDll(
            appPath + "Projectzvass.dll", QString::fromLatin1(ZvClassIds::Projectzvass)));
        QString version =
            assessComponent->dynamicCall("getdllversion(const QString&)", {appPath + "Projectzvass.dll"}).toString();
        version.remove('.');
        bool numeric = false;
        dllVersion = version.toInt(&numeric);
        if (!numeric)
            dllVersion = 0;

        messageDialog = new TZVgeneralDialog(nullptr);
        proxyFinder = zvProxyLinkHooks().makeProxyFinder ? zvProxyLinkHooks().makeProxyFinder(this)
                                                         : new TZVGetproxyip(this);
        appPageDialog = testDialog::create(nullptr);
        appPageDialog->mainwindow = this;
        appPageDialog->hide();
        toolMenu = new TZVdropdownmenu(nullptr);
        toolMenu->mainWindow = this;
        toolMenu->loadmenufromxml();
        softList1 = new TSoftversion(this);
        softList2 = new TSoftversion(this);
        examTimeDialog = TexamtimeviewDialog::create(nullptr);
        examTimeDialog->mainWindow = this;
        labDialog = TZVLibroomdlg::create(nullptr);
        screenBar = TZvshowscreenDialog::create(nullptr);
        screenBar->hide();
        oldExamDialog = scexamDialog::create(nullptr);
        teacherDialog = TeacherDialog::create(nullptr);
        studentPanel = StudentDialog::create(nullptr);
        pageContext = new TZVpageclass(nullptr);

        const QRect area = ZvItemPlaces::availableArea();
        screenWidth = area.width();
        pageContext->studentPanel = studentPanel;
        pageContext->teacherDialog = teacherDialog;
        pageContext->softList1 = softList1;
        pageContext->softList2 = softList2;
        pageContext->examTimeDialog = examTimeDialog;
        pageContext->mainWindow = this;
        pageContext->messageDialog = messageDialog;
        pageContext->proxyFinder = proxyFinder;
        pageContext->toolMenu = toolMenu;
        pageContext->oldExamDialog = oldExamDialog;
        pageContext->tabbrowerWidget = ui->tabbrowerWidget;
        pageContext->tabtitlebrowerWidget = ui->tabtitlebrowerWidget;
        pageContext->assessComponent = assessComponent;
        pageContext->screenBar = screenBar;
        pageContext->screenWidth = screenWidth;
        pageContext->downListDialog->mainWindow = this;
        pageContext->downListDialog->assessComponent = assessComponent;
        teacherDialog->component = assessComponent;
        teacherDialog->libroomdlg = labDialog;
        studentPanel->labDialog = labDialog;
        labDialog->studentdialog = studentPanel;
        configObject = TzvConfigType::create(this);
        configObject->mainWindow = this;
        configObject->tabWidget = ui->tabbrowerWidget;
        pageContext->inidata();

        connect(examTimeDialog, &TexamtimeviewDialog::changetime, studentPanel, &StudentDialog::changetime);
        connect(examTimeDialog, &TexamtimeviewDialog::rollingpaper, studentPanel, &StudentDialog::rollingpaper);
        connect(examTimeDialog, &TexamtimeviewDialog::closebutton, studentPanel, &StudentDialog::closebutton);
        connect(examTimeDialog, &TexamtimeviewDialog::unsurebutton, studentPanel, &StudentDialog::unenablebutton);
        if (commonInstance->netManager)
            connect(commonInstance->netManager, &QNetworkAccessManager::sslErrors, commonInstance,
                    &ZvCommon::sslErrorHandler);

        QWebSettings::setIconDatabasePath(ZvCommon::getApppath() + "/web");
        if (commonInstance->diskCache)
            commonInstance->diskCache->setMaximumCacheSize(5242880);
        QWebSettings *settings = QWebSettings::globalSettings();
        for (QWebSettings::WebAttribute attribute :
             {QWebSettings::PluginsEnabled, QWebSettings::JavascriptEnabled,
              QWebSettings::JavascriptCanOpenWindows, QWebSettings::AutoLoadImages,
              QWebSettings::JavascriptCanAccessClipboard, QWebSettings::LocalStorageEnabled,
              QWebSettings::LocalContentCanAccessFileUrls, QWebSettings::JavascriptCanCloseWindows})
            settings->setAttribute(attribute, true);
        settings->setFontFamily(QWebSettings::StandardFont, QStringLiteral("SIMSUN"));
        settings->setUserStyleSheetUrl(QUrl(QStringLiteral(
            "data:text/css;charset=utf-8;base64,aW5wdXRbcGxhY2Vob2xkZXJdIHtsaW5lLWhlaWdodDpub3JtYWwgIWltcG9ydGFudDt9")));

        setMinimumHeight(150);
        setMinimumWidth(776);
        setGeometry(0, 0, area.width(), area.height());
        ZvCommon::createDir(appPath + "wav/");
    });
}

MainWindow::~MainWindow()
{
    zvGuardedVoid("MainWindow", "~MainWindow()", [&] {
        for (QObject *object : std::initializer_list<QObject *>{labDialog, studentPanel, teacherDialog, oldExamDialog,
                                                                screenBar, assessComponent, examTimeDialog})
            if (object)
                object->deleteLater();
        if (proxyFinder) {
            proxyFinder->exit(0);
            proxyFinder->deleteLater();
        }
        if (appPageDialog)
            appPageDialog->deleteLater();
        // The download list is stopped and written, its transfers joined.
        delete pageContext;
        pageContext = nullptr;
        delete commonInstance;
    });
    delete ui;
}

void MainWindow::installFrameFilters(bool on)
{
    for (QObject *object : std::initializer_list<QObject *>{ui->topgroupBox, this, ui->tabtitlebrowerWidget}) {
        if (on)
            object->installEventFilter(this);
        else
            object->removeEventFilter(this);
    }
    // Hover moves set the resize cursors.
    setAttribute(Qt::WA_Hover, on);
    ui->topgroupBox->setAttribute(Qt::WA_Hover, on);
    ui->tabtitlebrowerWidget->setAttribute(Qt::WA_Hover, on);
}

void MainWindow::setfirsttab(QString title)
{
    zvGuardedVoid("MainWindow", "setfirsttab()", [&] {
        addTabButton->setStyleSheet(captionStyle("img/add.png", "img/addhover.png"));
        ui->closepushButton->setStyleSheet(captionStyle("img/close.png", "img/closehover.gif"));
        ui->maxpushButton->setStyleSheet(captionStyle("img/max.png", "img/maxhover.png"));
        ui->minpushButton->setStyleSheet(captionStyle("img/min.png", "img/minhover.gif"));

        ui->maxpushButton->setFlat(true);
        for (QPushButton *button : {ui->closepushButton, ui->maxpushButton, ui->minpushButton})
            button->setMinimumSize(28, 24);
        auto *captionGrid = new QGridLayout;
        captionGrid->setContentsMargins(0, 0, 0, 0);
        captionGrid->setAlignment(Qt::AlignRight);
        captionGrid->addWidget(ui->minpushButton, 1, 1);
        captionGrid->addWidget(ui->maxpushButton, 1, 2);
        captionGrid->addWidget(ui->closepushButton, 1, 3);
        ui->topgroupBox->setLayout(captionGrid);

        auto *band1 = new QWidget(this);
        band1->setMinimumWidth(50);
        auto *band2 = new QWidget(this);
        band2->setMaximumHeight(26);
        auto *band3 = new QWidget(this);
        band3->setStyleSheet(QStringLiteral("background-color: rgb(222,240,252);"));
        ui->topgridLayout->addWidget(band1, 1, 1);
        ui->topgridLayout->addWidget(band2, 2, 1);
        ui->topgridLayout->addWidget(band3, 3, 1);
        ui->topgridLayout->addWidget(ui->topgroupBox, 1, 2);
        ui->topgridLayout->addWidget(ui->tabtitlebrowerWidget, 2, 2, 2, 1);

        logoButton = new QPushButton(this);
        logoButton->setStyleSheet(QStringLiteral(
            "QPushButton{border-image: url(:/new/prefix1/img/LOGO.png);}QPushButton:hover{border-image: "
            "url(:/new/prefix1/img/LOGO.png);}QPushButton:pressed{border-image: url(:/new/prefix1/img/LOGO.png);} "
            "border:0px"));
        logoButton->setGeometry(5, 30, 40, 40);
        logoButton->show();
        connect(logoButton, &QPushButton::clicked, this, &MainWindow::showlogindlg);
        logoButton->setToolTip(title);

        const QString config = appPath + "config/config.xml";
        if (!QFile::exists(config)) {
            messageDialog->showcodemessage(1, QString(), false, 0, 0);
            quitting = true;
            QApplication::exit(0);
            return;
        }
        QDomDocument doc;
        doc.setContent(ZvCommon::getByteArrayFromFile(config));
        QString first;
        if (doc.documentElement().attribute(QStringLiteral("type")) == QLatin1String("2")) {
            first = QUrl::fromUserInput(appPath + "web/aa.htm").toString();
        } else {
            first = QUrl::fromUserInput(appPath + "web/jq.html").toString();
            getstartpage(first);
        }
        auto *tab = new TNewTab(ui->tabbrowerWidget->currentWidget());
        tab->initpage(first, pageContext);
    });
}

void MainWindow::getstartpage(QString &url)
{
    const QString path = appPath + "config/app.xml";
    if (!QFile::exists(path))
        return;
    QDomDocument doc;
    doc.setContent(ZvCommon::getByteArrayFromFile(path));
    const QDomElement root = doc.documentElement();
    if (root.childNodes().count() < 3)
        return;
    const QString candidate = root.firstChild().firstChild().toElement().attribute(QStringLiteral("url"));
    if (candidate.isEmpty())
        return;
    if (commonInstance->synchronizationget(candidate + "networkcheck.ashx", 5000) == QLatin1String("OK+"))
        url = candidate;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    zvGuardedVoid("MainWindow", "closeEvent()", [&] {
        if (examState >= 1 && examState != 3) {
            messageDialog->showcodemessage(5, QString(), true, 0, 0);
            if (messageDialog->retstr == QLatin1String("ok")) {
                event->accept();
                QApplication::quit();
            } else {
                event->ignore();
            }
        }
    });
}

void MainWindow::restoryexplorer(bool lock)
{
    zvGuardedVoid("MainWindow", "restoryexplorer()", [&] {
        if (lock) {
            addTabButton->hide();
            installFrameFilters(false);
            // The Windows shell is not ended here: the window itself locks
            // the screen (full screen, on top) while the exam runs.
            qInfo("restoryexplorer: 考试锁定，窗口全屏置顶");
            kiosk = true;
            setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
            showFullScreen();
        } else {
            if (assessComponent)
                assessComponent->dynamicCall("qtrundos(const QString&)", {QStringLiteral("explorer")});
            installFrameFilters(true);
            if (kiosk) {
                qInfo("restoryexplorer: 考试解锁，窗口恢复");
                kiosk = false;
                setWindowFlags(windowFlags() & ~Qt::WindowStaysOnTopHint);
                showNormal();
            }
        }
    });
}

void MainWindow::loadhomepage()
{
    zvGuardedVoid("MainWindow", "closedowntab()", [&] {
        QWidget *first = ui->tabbrowerWidget->widget(0);
        if (!first)
            return;
        if (auto *view = first->findChild<ZvWebView *>())
            view->load(QUrl::fromUserInput(appPath + "web/jq.html"));
    });
}

void MainWindow::showwindowbuttons(bool visible)
{
    ui->minpushButton->setVisible(visible);
    ui->maxpushButton->setVisible(visible);
    ui->closepushButton->setVisible(visible);
}

void MainWindow::showmainwindow()
{
    // Brought to the front in place: a kiosk window stays full screen.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::showlogindlg()
{
    // The logo button has no action.
}

void MainWindow::on_minpushButton_clicked()
{
    if (kiosk)
        return; // the locked exam window stays on the screen
    showMinimized();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !kiosk || !isMinimized())
        return;
    // Queued: the window system finishes its own change first.
    QTimer::singleShot(0, this, [this] {
        if (kiosk && isMinimized()) {
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
            show();
            raise();
            activateWindow();
        }
    });
}

void MainWindow::on_closepushButton_clicked()
{
    close();
}
