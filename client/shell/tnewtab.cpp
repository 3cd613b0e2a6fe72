#include "tnewtab.h"

#include "mainwindow.h"
#include "tzvdropdownmenu.h"
#include "tzvpageclass.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexlineedit.h"
#include "zvneighbours.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QWebHistory>
#include <QWebSettings>

const char TNewTab::PortalAddress[] = "http://www.norvel.cn";

namespace {

const char PhysicsPortal[] = "http://www.norvel.cn/physics/";
const char ChemistryPortal[] = "http://www.norvel.cn/chemistry/";

QString buttonStyle(const QString &normal, const QString &hover, const QString &pressed, bool border)
{
    QString style = "QPushButton{border-image: url(" + appPath + "img/" + normal + ");}QPushButton:hover{border-image: url("
                    + appPath + "img/" + hover + ");}QPushButton:pressed{border-image: url(" + appPath + "img/" + pressed
                    + ");}";
    if (border)
        style += QStringLiteral(" border:0px");
    return style;
}

} // namespace

TNewTab::TNewTab(QWidget *parent)
    : QWidget(parent)
{
    hide();
}

TNewTab::~TNewTab() = default;

QPushButton *TNewTab::makeButton(const QString &tip, const QString &normal, const QString &hover,
                                 const QString &pressed, bool border)
{
    auto *button = new QPushButton(toolbarwidget);
    if (!tip.isEmpty())
        button->setToolTip(tip);
    button->setStyleSheet(buttonStyle(normal, hover, pressed, border));
    button->setFixedSize(34, 34);
    return button;
}

void TNewTab::initpage(const QString &url, TZVpageclass *context)
{
    zvGuardedVoid("TNewTab", "initpage", [&] {
        if (!context || !context->tabbrowerWidget)
            return;
        bodyTabs = context->tabbrowerWidget;
        titleTabs = context->tabtitlebrowerWidget;
        pagewidget = new QWidget(bodyTabs);
        toolbarwidget = new QWidget(titleTabs);
        toolbarwidget->setFixedHeight(50);
        toolbarwidget->setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(241,253,255);}"));
        bodyTabs->addTab(pagewidget, QString());
        titleTabs->addTab(toolbarwidget, QStringLiteral("新标签页"));
        bodyTabs->setCurrentWidget(pagewidget);
        titleTabs->setCurrentWidget(toolbarwidget);

        tabview = new ZvWebView(pagewidget);
        viewGuard = tabview;

        backbtn = makeButton(QStringLiteral("后退"), "back.png", "back.png", "back.png", false);
        nextbtn = makeButton(QStringLiteral("前进"), "next.png", "next.png", "next.png", false);
        refreshbtn = makeButton(QStringLiteral("刷新"), "refresh.png", "refresh.png", "refresh.png", false);
        stopbtn = new QPushButton(toolbarwidget);
        stopbtn->setToolTip(QStringLiteral("停止"));
        stopbtn->setFixedSize(34, 34);
        stopbtn->setStyleSheet("QPushButton{border-image: url(" + appPath + "img/stop.png);}");
        stopbtn->hide();
        urledit = new ZvExLineEdit(toolbarwidget);
        urledit->setVisible(false);
        homebtn = makeButton(QStringLiteral("主页"), "main.png", "main.png", "main.png", true);
        toolbtn = makeButton(QString(), "tool-normal.png", "tool.png", "tool.png", false);
        switchbtn = makeButton(QStringLiteral("切换代理服务器"), "swtich.png", "swtichhover.png", "swtichhover.png", true);
        switchbtn->setFixedSize(50, 34);
        switchbtn->hide();
        noticebtn = makeButton(QStringLiteral("通知"), "u10_normal.png", "u10_normal.png", "u10_normal.png", true);
        // As wide as the screen leaves beside 400 pixels of buttons, but
        // narrower where the window is: the buttons right of it stay on screen.
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int available = screen ? screen->availableGeometry().width() : 1024;
        noticebtn->setMinimumSize(0, 44);
        noticebtn->setMaximumSize(qMax(0, available - 400), 44);
        noticebtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        centerbtn = makeButton(QStringLiteral("JQ中心"), "personal-1.png", "personal-2.png", "personal-2.png", true);
        centerbtn->setFixedSize(50, 34);
        aboutbtn = makeButton(QStringLiteral("关于JQ"), "about.png", "abouthover.png", "abouthover.png", true);
        aboutbtn->setFixedSize(50, 34);

        auto *toolgrid = new QGridLayout;
        toolgrid->addWidget(homebtn, 1, 1);
        toolgrid->addWidget(backbtn, 1, 2);
        toolgrid->addWidget(nextbtn, 1, 3);
        toolgrid->addWidget(refreshbtn, 1, 4);
        toolgrid->addWidget(stopbtn, 1, 4);
        toolgrid->addWidget(noticebtn, 1, 40);
        toolgrid->addWidget(centerbtn, 1, 41);
        toolgrid->addWidget(aboutbtn, 1, 42);
        toolgrid->addWidget(toolbtn, 1, 43, Qt::AlignLeft);
        toolgrid->addWidget(switchbtn, 1, 44, Qt::AlignLeft);

        connect(homebtn, &QPushButton::clicked, this, &TNewTab::gomainpage);
        connect(backbtn, &QPushButton::clicked, this, &TNewTab::GotobackUrl);
        connect(nextbtn, &QPushButton::clicked, this, &TNewTab::GonextUrl);
        connect(refreshbtn, &QPushButton::clicked, this, &TNewTab::fRefeshUrl);
        connect(stopbtn, &QPushButton::clicked, this, &TNewTab::stopview);
        connect(centerbtn, &QPushButton::clicked, this, &TNewTab::LoadJQcenterpage);
        connect(aboutbtn, &QPushButton::clicked, this, &TNewTab::aboutpage);
        connect(toolbtn, &QPushButton::clicked, this, &TNewTab::opendropdownmenu);
        nextbtn->setEnabled(false);
        backbtn->setEnabled(false);

        ZvWebPage *page = tabview->webPage();
        connect(tabview, &QWebView::titleChanged, this, &TNewTab::tilechange);
        connect(tabview, &QWebView::iconChanged, this, &TNewTab::iconChanged);
        connect(tabview, &QWebView::loadFinished, this, &TNewTab::viewfinished);
        if (context->proxyFinder) {
            connect(page, &ZvWebPage::GetNewProxy, context->proxyFinder, &TZVGetproxyip::GetNewProxy);
            connect(context->proxyFinder, &TZVGetproxyip::GetNewProxyFromthread, page,
                    &ZvWebPage::GetNewProxyFromthread);
        }
        connect(page, &ZvWebPage::settableisvis, this, &TNewTab::settableisvis);
        connect(page, &ZvWebPage::showhidebtn, this, &TNewTab::showhidebtn);
        connect(switchbtn, &QPushButton::clicked, page, &ZvWebPage::SwitchServerFromJq);

        bodyTabs->setTabText(bodyTabs->indexOf(pagewidget), QStringLiteral("正在加载中"));
        urledit->editor()->setText(url);

        page->tabbrowerWidget = bodyTabs;
        page->backbtn = backbtn;
        page->switchbtn = switchbtn;
        page->urledit = urledit;
        page->pagecontext = context;
        page->mainWindow = context->mainWindow;
        page->studentPanel = context->studentPanel;
        page->teacherDialog = context->teacherDialog;
        page->examTimeDialog = context->examTimeDialog;
        page->softList1 = context->softList1;
        page->softList2 = context->softList2;
        page->assessComponent = context->assessComponent;
        page->configObject->mainWindow = context->mainWindow;
        page->configObject->tabWidget = bodyTabs;
        pagecontext = context;

        toolbarwidget->setLayout(toolgrid);
        auto *bodygrid = new QGridLayout;
        bodygrid->addWidget(tabview, 2, 1, 1, 80);
        pagewidget->setLayout(bodygrid);

        if (url.isEmpty())
            urledit->loadFinished(true);
        else
            SearchUrl();
    });
}

int TNewTab::titleIndex() const
{
    return titleTabs && toolbarwidget ? titleTabs->indexOf(toolbarwidget) : -1;
}

void TNewTab::SearchUrl()
{
    zvGuardedVoid("TNewTab", "SearchUrl", [&] {
        if (!viewGuard)
            return;
        const QString text = ZvCommon::normaliseUrl(urledit->editor()->text());
        tabview->setUrl(QUrl(text));
        urledit->editor()->setText(text);
    });
}

void TNewTab::EnterKeytonewUrl()
{
    SearchUrl();
}

void TNewTab::tilechange(QString title)
{
    zvGuardedVoid("TNewTab", "tilechange", [&] {
        if (!viewGuard)
            return;
        if (!title.isEmpty()) {
            const int index = titleIndex();
            if (index >= 0) {
                titleTabs->setTabText(index, title.left(10));
                titleTabs->setTabToolTip(index, title);
            }
            if (!tabview->url().toString().isEmpty()) {
                QString address = QString::fromUtf8(tabview->url().toEncoded());
                for (const char *local : {"zvpage.html", "zvdownpage.html", "zvabout.html"}) {
                    if (address.indexOf(QLatin1String(local)) >= 1) {
                        address.clear();
                        break;
                    }
                }
                urledit->editor()->setText(address);
            }
        }
        ZvWebPage *page = tabview->webPage();
        if (!page->examFlag && page->username.isEmpty()) {
            QWebHistory *history = tabview->history();
            if (history->currentItemIndex() >= 1)
                backbtn->setEnabled(true);
            if (history->currentItemIndex() == history->count() - 1)
                nextbtn->setEnabled(false);
        }
    });
}

void TNewTab::GotobackUrl()
{
    zvGuardedVoid("TNewTab", "GotobackUrl", [&] {
        if (!viewGuard)
            return;
        if (tabview->history()->currentItemIndex() == 1)
            backbtn->setEnabled(false);
        nextbtn->setEnabled(true);
        tabview->back();
    });
}

void TNewTab::GonextUrl()
{
    zvGuardedVoid("TNewTab", "GonextUrl", [&] {
        if (!viewGuard)
            return;
        QWebHistory *history = tabview->history();
        if (history->currentItemIndex() == history->count() - 1)
            nextbtn->setEnabled(false);
        tabview->forward();
        backbtn->setEnabled(true);
    });
}

void TNewTab::fRefeshUrl()
{
    zvGuardedVoid("TNewTab", "fRefeshUrl", [&] {
        if (!viewGuard)
            return;
        refreshbtn->hide();
        stopbtn->show();
        tabview->page()->triggerAction(QWebPage::Stop, true);
        tabview->page()->triggerAction(QWebPage::ReloadAndBypassCache, true);
    });
}

void TNewTab::viewfinished()
{
    if (refreshbtn)
        refreshbtn->show();
    if (stopbtn)
        stopbtn->hide();
}

void TNewTab::iconChanged()
{
    zvGuardedVoid("TNewTab", "iconChanged", [&] {
        if (!viewGuard)
            return;
        const int index = titleIndex();
        if (index < 0)
            return;
        titleTabs->setTabIcon(index, QIcon());
        const QIcon icon = QWebSettings::iconForUrl(tabview->url());
        if (!icon.isNull())
            titleTabs->setTabIcon(index, icon);
    });
}

void TNewTab::Goportalpage()
{
    zvGuardedVoid("TNewTab", "Goportalpage", [&] {
        if (!viewGuard)
            return;
        tabview->stop();
        tabview->load(QUrl(QString::fromLatin1(PortalAddress)));
    });
}

void TNewTab::setmainpage()
{
    // No effect in this design.
}

void TNewTab::gomainpage()
{
    zvGuardedVoid("TNewTab", "gomainpage", [&] {
        if (titleTabs && titleTabs->count() > 0)
            titleTabs->setCurrentIndex(0);
    });
}

void TNewTab::settableisvis(bool visible)
{
    if (!viewGuard)
        return;
    tabview->history()->clear();
    toolbtn->setVisible(visible);
}

void TNewTab::opendropdownmenu()
{
    if (!pagecontext || !pagecontext->toolMenu)
        return;
    QMenu *menu = pagecontext->toolMenu->menu;
    const QPoint at = toolbtn->mapToGlobal(QPoint(toolbtn->width() - menu->sizeHint().width(), toolbtn->y() + 20));
    menu->exec(at);
}

bool TNewTab::CheckServerOpenState()
{
    return zvGuarded("TNewTab", "CheckServerOpenState", true,
                     [&] { return viewGuard ? tabview->webPage()->checkserverport() : true; });
}

void TNewTab::stopview()
{
    // The stop button has no effect in this design.
}

void TNewTab::showhidebtn(bool enabled)
{
    zvGuardedVoid("TNewTab", "showhidebtn", [&] {
        backbtn->setEnabled(enabled);
        nextbtn->setEnabled(enabled);
        refreshbtn->setEnabled(enabled);
        urledit->setEnabled(enabled);
        toolbtn->setEnabled(enabled);
        stopbtn->setEnabled(false);
    });
}

void TNewTab::chymistryLoad()
{
    urledit->editor()->setText(QString::fromLatin1(ChemistryPortal));
    SearchUrl();
}

void TNewTab::physicsbtnLoad()
{
    urledit->editor()->setText(QString::fromLatin1(PhysicsPortal));
    SearchUrl();
}

void TNewTab::aboutpage()
{
    if (pagecontext && pagecontext->mainWindow)
        pagecontext->mainWindow->addpage(QUrl::fromUserInput(appPath + "web/zvabout.html").toString());
}

void TNewTab::Loadregspage()
{
    if (pagecontext && pagecontext->mainWindow)
        pagecontext->mainWindow->addpage(QString::fromLatin1(PortalAddress) + "/view/register.html");
}

void TNewTab::LoadJQcenterpage()
{
    // A closed exam room has no portal: only a configured address opens.
    const QString address = ZvCommon::configAttribute(QStringLiteral("centerurl"));
    if (!address.isEmpty() && pagecontext && pagecontext->mainWindow)
        pagecontext->mainWindow->addpage(address);
}
