#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "tzvpageconfig.h"
#include "tzvqlocalserver.h"
#include "tzvstupaper.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvproxyflowdialog.h"

#include <QIcon>
#include <QTextCodec>
#include <QTimer>
#include <QWebSettings>

QString backserverurl = QStringLiteral("http://127.0.0.1/");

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

        pageconfig = new tzvPageConfig(this);
        pageconfig->mainwindow = this;

        localserver = new TZVQLocalServer(this);
        connect(localserver, &TZVQLocalServer::showmainwindow, this, &MainWindow::showmainwindow);

        stupaper = new TZvStupaper(this);

        setWindowIcon(QIcon(appdir + "logo.ico"));
        connect(ui->actionref, &QAction::triggered, this, &MainWindow::refshowpage);
        setupWebSettings();
    });
}

MainWindow::~MainWindow()
{
    delete mainproxytimer;
    delete flowdialog;
    delete ui;
}

bool MainWindow::initui()
{
    return zvGuarded("MainWindow", "initui", false, [&] {
        // The status and developer groups are never shown to the operator.
        ui->groupBox_2->setVisible(false);
        ui->groupBox->setVisible(false);
        setWindowTitle(QStringLiteral("诺维考试代理V") + version);
        return true;
    });
}

bool MainWindow::initdata()
{
    return zvGuarded("MainWindow", "initdata", false, [&] { return true; });
}

void MainWindow::showmainwindow()
{
    zvGuardedVoid("MainWindow", "showmainwindow", [&] { showMaximized(); });
}

void MainWindow::refshowpage()
{
    // Reloads the page view; the view is made by the start-up steps, and
    // until it exists there is nothing to reload.
    zvGuardedVoid("MainWindow", "refshowpage", [&] {});
}
