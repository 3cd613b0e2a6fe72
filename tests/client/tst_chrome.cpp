// The browser chrome: tool menu from app.xml, address settings dialog, the
// imitation menu bar, history, the developer dialog, the tab's address
// handling, the floating button.
#include "zvclienttestenv.h"

#include "dginternetopertion.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "smallbutton.h"
#include "thistorytable.h"
#include "thistoryurl.h"
#include "tnewtab.h"
#include "tzvappconfigdialog.h"
#include "tzvgeneraldialog.h"
#include "tzvdropdownmenu.h"
#include "tzvpageclass.h"
#include "tzvqaction.h"
#include "zvexlineedit.h"
#include "zvmenu.h"
#include "webkitpluginfactory.h"
#include "zvwebview.h"

#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTabWidget>
#include <QTimer>

namespace {

// Top-level entries of a menu: captions, with "-" for a separator and
// "title>" before the entries of a submenu.
QStringList describe(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            out << "-";
        else if (action->menu())
            out << action->text() + ">" + describe(action->menu()).join('|');
        else
            out << action->text();
    }
    return out;
}

QString item(const QString &id, const QString &check, const QString &caption, const QString &type = "0")
{
    return "<item id=\"" + id + "\" check=\"" + check + "\" type=\"" + type + "\" url=\"http://x/\">" + caption
           + "</item>";
}

} // namespace

class tst_ClientChrome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }
    void cleanup() { ZvClientTest::useFolder(ZvClientTest::programFolder()); }

    void installedMenuHasOneEntry()
    {
        TZVdropdownmenu menu;
        menu.loadmenufromxml();
        QCOMPARE(describe(menu.menu), (QStringList{"-", "清空缓存"}));
        QVERIFY(menu.settingsDialog);
        auto *action = qobject_cast<tzvQAction *>(menu.menu->actions().at(1));
        QVERIFY(action);
        QCOMPARE(action->apptype, QString("2"));
    }

    void menuFromXml_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("unchecked group contributes nothing")
            << "<r><g id=\"a\" title=\"A\" check=\"false\">" + item("a-1", "true", "one") + "</g></r>"
            << QStringList{};
        QTest::newRow("group becomes a submenu")
            << "<r><g id=\"a\" title=\"A\">" + item("a-1", "true", "one") + item("a-2", "false", "two") + "</g></r>"
            << QStringList{"-", "A>-|one"};
        QTest::newRow("quvoma-4 after a shown login")
            << "<r><g id=\"q\" title=\"Q\">" + item("quvoma-1", "true", "login") + item("quvoma-4", "false", "set", "3")
                   + "</g></r>"
            << QStringList{"-", "Q>-|login|-|set"};
        QTest::newRow("quvoma-4 before the login")
            << "<r><g id=\"q\" title=\"Q\">" + item("quvoma-4", "false", "set", "3") + item("quvoma-2", "true", "login")
                   + "</g></r>"
            << QStringList{"-", "Q>-|login"};
        QTest::newRow("login unchecked too")
            << "<r><g id=\"q\" title=\"Q\">" + item("quvoma-1", "false", "login") + item("quvoma-4", "false", "set", "3")
                   + "</g></r>"
            << QStringList{"-", "Q>"};
        QTest::newRow("not XML") << "<r><g" << QStringList{};
    }

    void menuFromXml()
    {
        QFETCH(QString, xml);
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/config"));
        QVERIFY(ZvCommon::WriteStrFromFile(dir.path() + "/config/app.xml", xml));
        appPath = dir.path() + "/";
        TZVdropdownmenu menu;
        menu.loadmenufromxml();
        QCOMPARE(describe(menu.menu), entries);
        // A rebuild replaces every entry.
        menu.loadmenufromxml();
        QCOMPARE(describe(menu.menu), entries);
    }

    void addressSettingsSaveAndReload()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/config"));
        appPath = dir.path() + "/";
        TZVAppConfigDialog dialog;
        dialog.showpage(1);
        QCOMPARE(dialog.form->website_lineEdit->text(), QString());
        QCOMPARE(dialog.form->proxyhtml_lineEdit->text(), QString());
        QCOMPARE(dialog.form->questionhtml_lineEdit->text(), QString("http://"));
        dialog.form->website_lineEdit->setText("  http://kw.test/  ");
        dialog.form->proxyhtml_lineEdit->setText("http://127.0.0.1:8080/");
        dialog.form->questionhtml_lineEdit->setText("");
        QTest::mouseClick(dialog.form->pushButton, Qt::LeftButton);
        QVERIFY(dialog.isHidden());
        QCOMPARE(ZvCommon::getStrFromFile(appPath + "config/toolpage.xml"),
                 QString("<config>\n <website>http://kw.test/</website>\n <proxysite>http://127.0.0.1:8080/</proxysite>\n"
                         " <question></question>\n</config>\n"));

        TZVAppConfigDialog again;
        again.showpage(1);
        QCOMPARE(again.form->website_lineEdit->text(), QString("http://kw.test/"));
        QCOMPARE(again.form->proxyhtml_lineEdit->text(), QString("http://127.0.0.1:8080/"));
        QCOMPARE(again.form->questionhtml_lineEdit->text(), QString());
    }

    void addressesAreReadByPosition_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("website");
        QTest::newRow("order question, website, proxysite")
            << "<config><question>q</question><website>w</website><proxysite>p</proxysite></config>" << "q";
        QTest::newRow("two children load nothing") << "<config><website>w</website><proxysite>p</proxysite></config>"
                                                    << "";
        QTest::newRow("not XML") << "<config><website>" << "";
    }

    void addressesAreReadByPosition()
    {
        QFETCH(QString, xml);
        QFETCH(QString, website);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/config"));
        QVERIFY(ZvCommon::WriteStrFromFile(dir.path() + "/config/toolpage.xml", xml));
        appPath = dir.path() + "/";
        TZVAppConfigDialog dialog;
        dialog.showpage(1);
        QCOMPARE(dialog.form->website_lineEdit->text(), website);
    }

    void toolMenuOpensTheSavedAddress()
    {
        QTemporaryDir dir;
        ZvClientTest::copyClientFiles(dir.path());
        QVERIFY(ZvCommon::WriteStrFromFile(dir.path() + "/config/toolpage.xml",
                                           QString("<config><website>w</website><proxysite>about:blank</proxysite>"
                                                   "<question>q</question></config>")));
        ZvClientTest::useFolder(dir.path() + "/");
        auto *window = new MainWindow(nullptr); // kept: it deletes the shared services with itself
        window->addpage(QString());
        window->toolMenu->Openproxyhtml();
        QCOMPARE(window->ui->tabtitlebrowerWidget->count(), 2);
        QWidget *body = window->ui->tabbrowerWidget->widget(1);
        QCOMPARE(body->findChild<ZvWebView *>()->url().toString(), QString("about:blank"));
    }

    void saveFailureShowsMessage11()
    {
        QTemporaryDir dir;
        ZvClientTest::copyClientFiles(dir.path());
        ZvClientTest::useFolder(dir.path() + "/");
        auto *window = new MainWindow(nullptr); // kept
        QVERIFY(QDir().mkpath(appPath + "config/toolpage.xml")); // a folder: cannot be written
        TZVAppConfigDialog dialog;
        dialog.mainWindow = window;
        QString text;
        QTimer::singleShot(200, [&] {
            text = window->messageDialog->textlabel ? window->messageDialog->textlabel->text() : QString();
            window->messageDialog->okclicked();
        });
        dialog.on_pushButton_clicked();
        QCOMPARE(text, QString("保存配置失败请重试。"));
        QVERIFY(dialog.isHidden());
    }

    void menuBarCaptions()
    {
        QMenuBar bar;
        auto *menu = new ZvMenu(&bar);
        QStringList top;
        for (QAction *action : bar.actions())
            top << action->text();
        QCOMPARE(top, (QStringList{"文件&F)", "编辑(&E)", "查看(&V)", "收藏(&A)", "工具(&T)", "帮助(&H)"}));
        QCOMPARE(menu->menus.size(), 16);
        QCOMPARE(menu->entries.size(), 77);
        QStringList captions;
        int checkable = 0;
        for (QAction *entry : menu->entries) {
            captions << entry->text();
            checkable += entry->isCheckable() ? 1 : 0;
            QVERIFY(entry->shortcut().isEmpty());
        }
        QCOMPARE(checkable, 5);
        for (const char *caption : {"打开(&O)                    Ctrl+O", "标准按钮&(&S)", "较小(&L)", "较小(&S)",
                                    "Uniode(UTF-8)", "用Micrsoft Office Excel编辑(&D)", "查找(在当前页)(&T)       Ctrl+F",
                                    "关于Internet Explorer(&A)"})
            QVERIFY2(captions.contains(QString::fromUtf8(caption)), caption);
        // Choosing an entry changes nothing but a check mark.
        menu->entries.at(0)->trigger();
        QCOMPARE(bar.actions().size(), 6);
    }

    void historyAddSaveImport()
    {
        QTemporaryDir dir;
        const QString saved = QDir::currentPath();
        QVERIFY(QDir().mkpath(dir.path() + "/config"));
        QDir::setCurrent(dir.path());
        Thistoryurl list;
        list.addurltolist("http://a.test/x/y", "A");
        list.addurltolist("http://a.test/x", "part of a stored address");
        list.addurltolist("http://a.test/x/y/z", "longer");
        list.addurltolist("", "");
        QCOMPARE(list.entries.size(), 2);
        list.savelisttoxml();
        Thistoryurl imported;
        imported.importxmltolist();
        QDir::setCurrent(saved);
        QCOMPARE(imported.entries.size(), 2);
        QCOMPARE(imported.entries.at(1)->url, QString("http://a.test/x/y/z"));
        QCOMPARE(imported.entries.at(1)->name, QString("longer"));
        QCOMPARE(imported.entries.at(1)->weight, 1);
    }

    void developerDialogEditsItsFile()
    {
        QTemporaryDir drives;
        const QByteArray saved = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        QVERIFY(QDir().mkpath(drives.path() + "/c"));
        auto *dialog = new DgInternetOpertion(nullptr);
        QCOMPARE(dialog->windowTitle(), QString("Internet选项"));
        QTest::mouseClick(dialog->form->pushButton_8, Qt::LeftButton); // before initialising: nothing
        QCOMPARE(ZvCommon::getStrFromFile(DgInternetOpertion::settingsPath()), QString());
        QTest::mouseClick(dialog->form->pushButton_4, Qt::LeftButton);
        dialog->form->lineEdit_2->setText("p");
        QTest::mouseClick(dialog->form->pushButton_8, Qt::LeftButton);
        QTest::mouseClick(dialog->form->pushButton_8, Qt::LeftButton);
        QTest::mouseClick(dialog->form->pushButton_7, Qt::LeftButton);
        QTest::mouseClick(dialog->form->pushButton_6, Qt::LeftButton); // removes the first "p" only
        dialog->form->lineEdit_3->setText("q");
        QTest::mouseClick(dialog->form->pushButton_10, Qt::LeftButton);
        QDomDocument doc;
        QVERIFY(doc.setContent(ZvCommon::getByteArrayFromFile(drives.path() + "/c/1234.xml")));
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.tagName(), QString("data"));
        QStringList children;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            children << e.tagName();
        QCOMPARE(children, (QStringList{"zvsetting", "zvcollection", "zvhistory", "zvemail"}));
        const QDomElement setting = root.firstChildElement("zvsetting").firstChildElement("page");
        QCOMPARE(setting.attribute("name"), QString("q"));
        QCOMPARE(setting.attribute("url"), QString("http://www.norvel.cn"));
        QCOMPARE(root.firstChildElement("zvcollection").elementsByTagName("page").count(), 1);
        QCOMPARE(root.firstChildElement("zvcollection").firstChildElement("page").text(), QString("p"));
        dialog->close();
        ZvClientTest::restoreEnv("ZV_DRIVES", saved);
    }

    void tabAddressAndCaption()
    {
        auto *window = new MainWindow(nullptr); // kept
        window->addpage(QString());
        auto *tab = window->ui->tabtitlebrowerWidget->findChild<TNewTab *>();
        QVERIFY(tab);
        QCOMPARE(window->ui->tabtitlebrowerWidget->tabText(0), QString("新标签页"));
        QCOMPARE(tab->urledit->editor()->styleSheet(), QString());
        QVERIFY(tab->urledit->isHidden());
        QVERIFY(!tab->backbtn->isEnabled());
        QVERIFY(tab->stopbtn->isHidden());

        tab->urledit->editor()->setText("HTTP://127.0.0.1:1/page");
        tab->SearchUrl();
        QCOMPARE(tab->tabview->url().toString(), QString("http://127.0.0.1:1/page"));
        QCOMPARE(tab->urledit->editor()->text(), QString("http://127.0.0.1:1/page"));

        tab->tilechange("twelve chars");
        QCOMPARE(window->ui->tabtitlebrowerWidget->tabText(0), QString("twelve cha"));
        QCOMPARE(window->ui->tabtitlebrowerWidget->tabToolTip(0), QString("twelve chars"));
        tab->showhidebtn(true);
        QVERIFY(tab->refreshbtn->isEnabled());
        QVERIFY(!tab->stopbtn->isEnabled());
        tab->settableisvis(false);
        QVERIFY(tab->toolbtn->isHidden());
    }

    // The tab's JQ中心 button opens the address the client's config names
    // for it, and nothing without one (a closed room has no portal).
    void centreButtonOpensOnlyTheConfiguredAddress_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("opened"); // "" for no new tab
        QTest::newRow("configured") << "<config type=\"1\" centerurl=\"http://127.0.0.1:1/centre.html\"/>"
                                    << "http://127.0.0.1:1/centre.html";
        QTest::newRow("not configured") << "<config type=\"1\"/>" << "";
        QTest::newRow("empty") << "<config type=\"1\" centerurl=\"\"/>" << "";
    }
    void centreButtonOpensOnlyTheConfiguredAddress()
    {
        QFETCH(QString, config);
        QFETCH(QString, opened);
        QTemporaryDir dir;
        QVERIFY(ZvClientTest::copyClientFiles(dir.path()));
        QVERIFY(ZvCommon::WriteStrFromFile(dir.path() + "/config/config.xml", config));
        ZvClientTest::useFolder(dir.path() + "/");
        auto *window = new MainWindow(nullptr); // kept
        window->addpage(QString());
        const QList<TNewTab *> before = window->ui->tabtitlebrowerWidget->findChildren<TNewTab *>();
        QCOMPARE(before.size(), 1);
        QTest::mouseClick(before.first()->centerbtn, Qt::LeftButton);
        const QList<TNewTab *> after = window->ui->tabtitlebrowerWidget->findChildren<TNewTab *>();
        QCOMPARE(after.size(), opened.isEmpty() ? 1 : 2);
        if (!opened.isEmpty()) {
            TNewTab *tab = after.at(0) == before.first() ? after.at(1) : after.at(0);
            QCOMPARE(tab->tabview->url().toString(), opened);
        }
        window->hide();
    }

    void componentUpdateAndVersion()
    {
        QTemporaryDir dir;
        ZvClientTest::copyClientFiles(dir.path());
        const QString component = ZvTest::built(ZV_JQ_PROGRAM).section('/', 0, -2) + "/libProjectzvass.so";
        QVERIFY(QFile::copy(component, dir.path() + "/libProjectzvass2.so"));
        QVERIFY(ZvCommon::WriteStrFromFile(dir.path() + "/libProjectzvass.so", QByteArray("old")));
        ZvClientTest::useFolder(dir.path() + "/");
        auto *window = new MainWindow(nullptr); // kept
        // The waiting copy replaced the old component, which then answered its version.
        QVERIFY(!QFile::exists(dir.path() + "/libProjectzvass2.so"));
        QCOMPARE(ZvCommon::getByteArrayFromFile(dir.path() + "/libProjectzvass.so"),
                 ZvCommon::getByteArrayFromFile(component));
        QCOMPARE(window->dllVersion, 2291);
        QVERIFY(QDir(dir.path() + "/wav").exists());
    }

    void missingComponentGivesVersion0()
    {
        QTemporaryDir dir;
        ZvClientTest::copyClientFiles(dir.path());
        ZvClientTest::useFolder(dir.path() + "/");
        auto *window = new MainWindow(nullptr); // kept
        QCOMPARE(window->dllVersion, 0);
        window->restoryexplorer(false); // the shell restart through an empty component does nothing
    }

    void printPreviewSavesThePage()
    {
        QTemporaryDir dir;
        ZvClientTest::copyClientFiles(dir.path());
        ZvClientTest::useFolder(dir.path() + "/");
        auto *window = new MainWindow(nullptr); // kept
        window->addpage(QString());
        QWidget *body = window->ui->tabbrowerWidget->currentWidget();
        body->findChild<ZvWebView *>()->setHtml("<p>record</p>");
        window->toolMenu->PrintPreviewbtnfun();
        QVERIFY(ZvCommon::getStrFromFile(appPath + "web/temp.html").contains("<p>record</p>"));
    }

    void historyPopupListsMatches()
    {
        Thistoryurl list;
        for (int i = 0; i < 12; ++i)
            list.addurltolist(QString("http://h.test/p%1/").arg(i, 2, 10, QChar('0')), "t");
        Thistorytable table;
        table.inidata();
        table.history = &list;
        table.popupWidth = 500;
        table.textedit("h.test");
        QCOMPARE(table.shownRows, 9);
        QVERIFY(table.isVisible());
        table.textedit("");
        QCOMPARE(table.shownRows, 0);
        QVERIFY(table.isHidden());
        QCOMPARE(table.form->tablehistoryWidget->rowCount(), 10);
        table.hide();
    }

    void pluginFolderWithoutPlugins()
    {
        webkitpluginfactory factory;
        QVERIFY(factory.plugins().isEmpty());
        QCOMPARE(factory.create("application/x-none", QUrl(), {}, {}), nullptr);
    }

    void floatingButtonClickAndDrag()
    {
        smallbutton button;
        QCOMPARE(button.windowTitle(), QString("知识点编辑"));
        button.show();
        QSignalSpy clicked(&button, &smallbutton::teacherdlgshow);
        QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), QPoint(105, 105), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPoint(15, 15), QPoint(115, 115), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPoint(15, 15), QPoint(115, 115), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &press);
        QCoreApplication::sendEvent(&button, &move);
        QCoreApplication::sendEvent(&button, &release);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(button.isVisible());
        QCoreApplication::sendEvent(&button, &press);
        QCoreApplication::sendEvent(&button, &release);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(button.isHidden());
        button.smalldlgshow();
        button.close();
        QVERIFY(button.isVisible());
        button.hide();
    }
};

ZV_TEST(tst_ClientChrome)
#include "tst_chrome.moc"
