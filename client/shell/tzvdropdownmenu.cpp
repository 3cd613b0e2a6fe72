#include "tzvdropdownmenu.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "zvwebpage.h"
#include "tzvappconfigdialog.h"
#include "tzvgeneraldialog.h"
#include "tzvqaction.h"
#include "zvcommon.h"
#include "zvcookiejar.h"
#include "zvcrashguard.h"
#include "zvprocess.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTabWidget>
#include <QUrl>
#include <QWebFrame>

TZVdropdownmenu::TZVdropdownmenu(QObject *parent)
    : QObject(parent)
    , menu(new QMenu)
{
}

TZVdropdownmenu::~TZVdropdownmenu()
{
    menu->deleteLater();
    if (settingsDialog)
        settingsDialog->deleteLater();
}

void TZVdropdownmenu::loadmenufromxml()
{
    zvGuardedVoid("TZVdropdownmenu", "loadmenufromxml", [&] {
        menu->clear();
        if (!settingsDialog) {
            settingsDialog = new TZVAppConfigDialog(nullptr);
            settingsDialog->mainWindow = mainWindow;
        }
        QDomDocument doc;
        if (!doc.setContent(ZvCommon::getByteArrayFromFile(appPath + "config/app.xml")))
            return;
        const QDomNodeList groups = doc.documentElement().childNodes();
        for (int g = 0; g < groups.count(); ++g) {
            const QDomElement group = groups.at(g).toElement();
            if (group.attribute(QStringLiteral("check")) == QLatin1String("false"))
                continue;
            const bool top = group.attribute(QStringLiteral("id")) == QLatin1String("default");
            QMenu *submenu = nullptr;
            if (!top) {
                submenu = new QMenu(group.attribute(QStringLiteral("title")), menu);
                menu->addSeparator();
                menu->addMenu(submenu);
            }
            bool loginShown = false;
            const QDomNodeList items = group.childNodes();
            for (int i = 0; i < items.count(); ++i) {
                const QDomElement item = items.at(i).toElement();
                const QString id = item.attribute(QStringLiteral("id"));
                if (item.attribute(QStringLiteral("check")) == QLatin1String("false")
                    && !(id == QLatin1String("quvoma-4") && loginShown))
                    continue;
                if (id == QLatin1String("quvoma-1") || id == QLatin1String("quvoma-2"))
                    loginShown = true;
                tzvQAction *action = tzvQAction::create(this);
                action->setText(item.text());
                QMenu *target = top ? menu : submenu;
                target->addSeparator();
                target->addAction(action);
                const QString url = item.attribute(QStringLiteral("url"));
                const QString type = item.attribute(QStringLiteral("type"));
                const QString modulename = item.attribute(QStringLiteral("modulename"));
                if (!url.isEmpty())
                    action->url = url;
                if (!type.isEmpty())
                    action->apptype = type;
                if (!modulename.isEmpty())
                    action->modulename = modulename;
                action->mainwindow = mainWindow;
                connect(action, &QAction::triggered, action, &tzvQAction::OpenWebPage, Qt::DirectConnection);
            }
        }
    });
}

void TZVdropdownmenu::setmenuposition()
{
    // Nothing: the tab places the menu.
}

void TZVdropdownmenu::openpagewithdown()
{
    if (mainWindow)
        mainWindow->addpage(QUrl::fromUserInput(appPath + "web/zvdownpage.html").toString());
}

void TZVdropdownmenu::openpagewithjqmemo()
{
    if (mainWindow)
        mainWindow->addpage(QUrl::fromUserInput(appPath + "web/zvabout.html").toString());
}

void TZVdropdownmenu::checksoftfun()
{
    zvGuardedVoid("TZVdropdownmenu", "checksoftfun", [&] {
        // The pass record of the day would let the check pass unchecked.
        const QString record = appPath + ZvCommon::filterspecialusercode(ZvCommon::GetcurrentLoginname())
                               + QStringLiteral("/environmentpass.xml");
        QFile::remove(record);
        if (!mainWindow || !mainWindow->messageDialog)
            return;
        QWidget *body = mainWindow->ui->tabbrowerWidget->currentWidget();
        auto *page = body ? body->findChild<ZvWebPage *>() : nullptr;
        if (!page)
            return;
        const QString path = appPath + QStringLiteral("img/check.xml");
        if (!QFile::exists(path)) {
            mainWindow->messageDialog->showcodemessage(8, QString(), false, 0, 0);
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QString list = QString::fromLatin1(file.readAll());
        file.close();
        // The check belongs to the exam page (a higher library): reached by name.
        QString answer;
        if (!QMetaObject::invokeMethod(page, "checkSoftwareEnvironment", Qt::DirectConnection,
                                       Q_RETURN_ARG(QString, answer), Q_ARG(QString, list)))
            return;
        QFile::remove(record);
        // The check marks the title as an exam's; only that mark is taken off.
        const QString mark = QStringLiteral("正在考试");
        QString title = mainWindow->windowTitle();
        if (title.endsWith(mark)) {
            title.chop(mark.size());
            mainWindow->setWindowTitle(title);
        }
        if (answer == QLatin1String("OK"))
            mainWindow->messageDialog->showcodemessage(15, QString(), false, 0, 0);
        else
            mainWindow->messageDialog->showcodemessage(-1, answer, false, 0, 0);
    });
}

void TZVdropdownmenu::PrintHtmlbtnfun()
{
    // No WebBrowser control to print through: one line in the log.
    qInfo("PrintHtmlbtnfun: 无打印控件");
}

void TZVdropdownmenu::PrintPreviewbtnfun()
{
    zvGuardedVoid("TZVdropdownmenu", "PrintPreviewbtnfun", [&] {
        if (!mainWindow)
            return;
        QWidget *body = mainWindow->ui->tabbrowerWidget->currentWidget();
        auto *page = body ? body->findChild<ZvWebPage *>() : nullptr;
        if (!page)
            return;
        QFile file(appPath + "web/temp.html");
        if (!file.open(QIODevice::ReadWrite))
            return;
        file.resize(0);
        file.write(page->mainFrame()->toHtml().toUtf8());
        file.close();
        // No WebBrowser control shows it here.
        qInfo("PrintPreviewbtnfun: 无打印控件");
    });
}

void TZVdropdownmenu::startProgram(const QString &name)
{
    const QString path = appPath + name;
    if (QFile::exists(ZvProcess::programName(path)) || QFile::exists(path))
        ZvProcess::startDetached(path, QStringList{QString()});
}

void TZVdropdownmenu::Openproxyapp()
{
    startProgram(QStringLiteral("zvproxy.exe"));
}

void TZVdropdownmenu::Openremoteapp()
{
    startProgram(QStringLiteral("zvremote.exe"));
}

void TZVdropdownmenu::openToolpageAddress(int position)
{
    zvGuardedVoid("TZVdropdownmenu", "openToolpageAddress", [&] {
        toolpagePath = appPath + "config/toolpage.xml";
        if (!QFile::exists(toolpagePath))
            SetWebisite();
        QFile file(toolpagePath);
        if (!file.open(QIODevice::ReadOnly)) {
            if (mainWindow && mainWindow->messageDialog)
                mainWindow->messageDialog->showcodemessage(17, QString(), false, 0, 0);
            return;
        }
        toolpageDoc.setContent(file.readAll());
        toolpageRoot = toolpageDoc.documentElement();
        const QDomNode child = toolpageRoot.childNodes().at(position);
        const QString address = child.toElement().text();
        if (!child.isNull() && !address.isEmpty() && mainWindow)
            mainWindow->addpage(address);
    });
}

void TZVdropdownmenu::OpenWebsite()
{
    openToolpageAddress(0);
}

void TZVdropdownmenu::Openproxyhtml()
{
    openToolpageAddress(1);
}

void TZVdropdownmenu::questionbtnfun()
{
    openToolpageAddress(2);
}

void TZVdropdownmenu::SetWebisite()
{
    if (!settingsDialog) {
        settingsDialog = new TZVAppConfigDialog(nullptr);
        settingsDialog->mainWindow = mainWindow;
    }
    settingsDialog->showpage(1);
    settingsDialog->exec();
}

void TZVdropdownmenu::clearcachefun()
{
    zvGuardedVoid("TZVdropdownmenu", "clearcachefun", [&] {
        if (commonInstance->cookieJar)
            commonInstance->cookieJar->clearAllCookies();
        ZvCommon::deleteDir(appPath + "cache");
        QDir().rmdir(appPath + "cache");
        if (mainWindow && mainWindow->messageDialog)
            mainWindow->messageDialog->showcodemessage(2, QString(), false, 0, 0);
        QApplication::quit();
    });
}
