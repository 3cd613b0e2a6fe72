#include "mainwindow.h"

#include "zvaddressbar.h"
#include "zvanswerfile.h"
#include "zvcollection.h"
#include "zvmenu.h"
#include "zvproxy.h"
#include "zvsavahtml.h"
#include "zvsetting.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QMenuBar>
#include <QWebSettings>
#include <zvdrives.h>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    Q_INIT_RESOURCE(zvie);
    m_menu = new ZvMenu(menuBar());
    m_central = new QWidget(this);
    m_addressBar = new ZvAddressBar(this);
    m_grid = new QGridLayout;
    m_webView = new ZvWebView(this);
    m_webView->setmainwindow(this);
    m_saveHtml = new ZvSavaHtml;
    m_setting = new ZvSetting;
    m_setting->setmainwindow(this);
    m_collection = new Zvcollection;
    m_collection->setmainwindow(this);
    m_proxy = new Zvproxy;
    m_proxy->setproxy(m_webView->networkmanager());

    QWebSettings *web = QWebSettings::globalSettings();
    for (QWebSettings::WebAttribute attribute :
         {QWebSettings::PluginsEnabled, QWebSettings::JavascriptEnabled, QWebSettings::JavascriptCanOpenWindows,
          QWebSettings::AutoLoadImages, QWebSettings::JavascriptCanAccessClipboard, QWebSettings::LocalStorageEnabled,
          QWebSettings::LocalContentCanAccessFileUrls, QWebSettings::JavascriptCanCloseWindows,
          QWebSettings::OfflineStorageDatabaseEnabled, QWebSettings::OfflineWebApplicationCacheEnabled})
        web->setAttribute(attribute, true);
    m_webView->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    ZvWebPage *page = m_webView->webpage();
    connect(page, &ZvWebPage::urlChange, m_addressBar, &ZvAddressBar::change);
    m_webView->load(QUrl(QString()));

    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(QStringLiteral("MainWindow{background-color: rgb(221, 235, 249);}"));
    m_addressBar->setFixedHeight(22);
    m_grid->addWidget(m_addressBar, 1, 0, 1, 10);
    m_grid->addWidget(m_webView, 2, 0, 1, 10);
    m_central->setLayout(m_grid);
    m_grid->setSpacing(3);
    m_grid->setContentsMargins(0, 3, 0, 0);
    setWindowIcon(QIcon(QStringLiteral(":Image/Image/1.ico")));

    connect(m_addressBar, &ZvAddressBar::homePage, m_webView, &ZvWebView::handleHomePage);
    connect(m_addressBar, &ZvAddressBar::back, m_webView, &ZvWebView::handleBack);
    connect(m_addressBar, &ZvAddressBar::forward, m_webView, &ZvWebView::handleForward);
    connect(m_addressBar, &ZvAddressBar::go, m_webView, &ZvWebView::handleLoadNewPage);
    connect(m_webView, &ZvWebView::LinkUrl, m_addressBar, &ZvAddressBar::changeUrl);
    connect(m_webView, &ZvWebView::countminus, m_addressBar, &ZvAddressBar::countminus);
    connect(m_webView, &ZvWebView::countplus, m_addressBar, &ZvAddressBar::countplus);
    connect(m_addressBar, &ZvAddressBar::srefeshpage, m_webView, &ZvWebView::refeshpage);
    connect(m_menu, &ZvMenu::pushcollectionaddbutton, m_webView, &ZvWebView::collectionpage);
    connect(m_webView, &ZvWebView::collectionpage_url, m_collection, &Zvcollection::addcollectionpage);
    connect(m_menu, &ZvMenu::pusharrangementbutton, m_collection, &Zvcollection::arrangement);
    connect(m_menu, &ZvMenu::pushsettingbutton, m_setting, &ZvSetting::sethomepage);
    connect(m_setting, &ZvSetting::setnowpage, m_webView, &ZvWebView::setPageurl);
    connect(m_webView, &ZvWebView::setpageurl, m_setting, &ZvSetting::pushnowpagebutton);
    connect(m_menu, &ZvMenu::pushsavebutton, m_webView, &ZvWebView::savehtml);
    connect(m_webView, &ZvWebView::pageurl, m_saveHtml, &ZvSavaHtml::saveHtml);

    setCentralWidget(m_central);
    setWindowTitle(QStringLiteral("诺维JQ"));
    resize(680, 480);

    connect(page, &ZvWebPage::changeurl, m_addressBar, &ZvAddressBar::change);
    connect(page, &ZvWebPage::postpage, m_webView, &ZvWebView::openpage);
    connect(this, &MainWindow::postpath, m_addressBar, &ZvAddressBar::setpath);
    connect(this, &MainWindow::postpath, m_collection, &Zvcollection::setpath);
    connect(this, &MainWindow::postpath, m_proxy, &Zvproxy::setpath);
    connect(this, &MainWindow::postpath, m_setting, &ZvSetting::setpath);
    connect(this, &MainWindow::postpath, m_webView, &ZvWebView::setpath);
    connect(this, &MainWindow::postpath, page, &ZvWebPage::setpath);
}

MainWindow::~MainWindow()
{
    m_proxy->clearproxy();
    delete m_proxy;
    if (!m_root.isEmpty() && QFile::exists(answerpath()))
        writeanswer();
    delete m_saveHtml;
    delete m_setting;
    delete m_collection;
}

void MainWindow::setrootpath(QString root)
{
    m_root = root;
    // The document folder is the exam drive's, whatever the root.
    const QString docFolder = ZvDrives::map(QStringLiteral("x:/doc/"));
    if (!QDir(docFolder).exists())
        QDir().mkdir(docFolder);
    emit postpath(m_root);
    loadanswer();
}

QString MainWindow::answerpath() const
{
    return ZvDrives::map(m_root + QStringLiteral("/doc/answer.xml"));
}

bool MainWindow::writeanswer()
{
    if (m_root.isEmpty())
        return false;
    return ZvAnswerFile::write(m_answer, answerpath());
}

void MainWindow::loadanswer()
{
    QFile file(answerpath());
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly))
            ZvAnswerFile::read(&m_answer, file.readAll());
        file.close();
        if (m_answer.documentElement().childNodes().count() == ZvAnswerFile::SectionCount)
            return;
    }
    m_answer = QDomDocument();
    ZvAnswerFile::buildBlank(&m_answer);
    writeanswer();
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    update();
}
