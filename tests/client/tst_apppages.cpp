// The application pages (config/app.xml shown as the address configuration
// and add-application pages, toggled and written back) and the tool menu's
// entries that show them, clear the cache, start programs and check
// applications, driven through a real main window and its web view.
#include "zvclienttestenv.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tnewtab.h"
#include "tzvdropdownmenu.h"
#include "tzvgeneraldialog.h"
#include "tzvopencommonobject.h"
#include "tzvqaction.h"
#include "zvapppagesdialog.h"
#include "zvcookiejar.h"
#include "zvoperationsinstall.h"
#include "zvtoolactions.h"

#include <QApplication>
#include <QDomDocument>
#include <QLabel>
#include <QMenu>
#include <QNetworkCookie>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>

namespace {

const QString ShippedGroups = QString::fromUtf8(
    " <dl class=\"cf\"><dt>信息技术考试</dt><dd><div class=\"td\"><a href=\"javascript:void(0)\" class=\"td_lnk\" "
    "id=\"quvoma-1\"><i class=\"fa fa-plus\"></i>考试登录</a><div class=\"alert_box\"><b class=\"arrowA\"></b>"
    "<b class=\"arrowB\"></b> </div></div></dd></dl>");

// A client folder with the shipped files and, when given, this app.xml.
QString clientFolder(QTemporaryDir &dir, const QString &app = QString())
{
    ZvClientTest::copyClientFiles(dir.path());
    if (!app.isNull())
        ZvCommon::WriteStrFromFile(dir.path() + "/config/app.xml", app);
    return dir.path() + "/";
}

QString item(const QString &id, const QString &check, const QString &type, const QString &caption,
             const QString &url = QString())
{
    return "<node id=\"" + id + "\" check=\"" + check + "\" type=\"" + type + "\" url=\"" + url + "\">" + caption
           + "</node>";
}

// The check attributes of config/app.xml on disk, as "id=check" by position.
QStringList checks(const QString &folder)
{
    QDomDocument doc;
    doc.setContent(ZvCommon::getByteArrayFromFile(folder + "config/app.xml"));
    QStringList out;
    for (QDomElement g = doc.documentElement().firstChildElement(); !g.isNull(); g = g.nextSiblingElement()) {
        out << g.attribute("id") + "=" + g.attribute("check");
        for (QDomElement a = g.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
            out << a.attribute("id") + "=" + a.attribute("check");
    }
    return out;
}

QString urlOf(const QString &folder, const QString &id)
{
    QDomDocument doc;
    doc.setContent(ZvCommon::getByteArrayFromFile(folder + "config/app.xml"));
    for (QDomElement g = doc.documentElement().firstChildElement(); !g.isNull(); g = g.nextSiblingElement())
        for (QDomElement a = g.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
            if (a.attribute("id") == id)
                return a.attribute("url");
    return "<none>";
}

// Entries of a menu: captions, "-" for a separator, "title>" before a submenu's.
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

tzvQAction *entry(QMenu *menu, const QString &caption)
{
    for (QAction *action : menu->actions()) {
        if (action->menu()) {
            if (tzvQAction *found = entry(action->menu(), caption))
                return found;
        } else if (action->text() == caption) {
            return qobject_cast<tzvQAction *>(action);
        }
    }
    return nullptr;
}

MainWindow *newWindow()
{
    auto *window = new MainWindow(nullptr); // kept: it deletes the shared services with itself
    window->setfirsttab("JQ(V2.29)");
    return window;
}

ZvAppPagesDialog *pagesOf(MainWindow *window)
{
    return qobject_cast<ZvAppPagesDialog *>(window->appPageDialog);
}

QVariant runScript(ZvAppPagesDialog *dialog, const QString &script)
{
    return dialog->ui->webView->page()->mainFrame()->evaluateJavaScript(script);
}

// Runs action and answers the text of the modal message it shows ("" when
// none shows within the action), pressing its button.
QString messageOf(MainWindow *window, const std::function<void()> &action)
{
    QString text;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window->messageDialog->isVisible()) {
            text = window->messageDialog->textlabel ? window->messageDialog->textlabel->text() : QString();
            window->messageDialog->okclicked();
        }
    });
    poll.start();
    action();
    poll.stop();
    return text;
}

} // namespace

class tst_ClientAppPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        // As the program does before its main window.
        ZvAppPagesDialog::install();
        ZvToolAction::install();
    }
    void cleanup() { ZvClientTest::useFolder(ZvClientTest::programFolder()); }

    void shippedFileShowsOnlyTheLogin()
    {
        QTemporaryDir dir;
        ZvClientTest::useFolder(clientFolder(dir));
        ZvAppPagesDialog dialog;
        QCOMPARE(dialog.GetContentFromXml(), ShippedGroups);
        QCOMPARE(dialog.showtable(), QString());
    }

    void valuesAreEscapedInPages()
    {
        QTemporaryDir dir;
        ZvClientTest::useFolder(clientFolder(
            dir, "<doc><node id=\"q\" title=\"&lt;b&gt;T\">"
                     + item("q-1", "true", "0", "a&lt;script&gt;\"", "h&quot;onclick='x'") + "</node></doc>"));
        ZvAppPagesDialog dialog;
        const QString groups = dialog.GetContentFromXml();
        QVERIFY(groups.contains("<dt>&lt;b&gt;T</dt>"));
        QVERIFY(groups.contains("</i>a&lt;script&gt;&quot;</a>"));
        QCOMPARE(dialog.showtable(),
                 QString::fromUtf8("<label class=\"cf\" id=\"tr1\" ><span>a&lt;script&gt;&quot;</span><input "
                                   "type=\"text\" class=\"input-text\" id=\"quvoma-1\" value=\"h&quot;onclick=&#39;x&#39;\"/> </label>"));
    }

    void configurationRowsCountEveryPosition()
    {
        QTemporaryDir dir;
        ZvClientTest::useFolder(clientFolder(
            dir, "<doc><node id=\"quvoma\">" + item("quvoma-1", "true", "0", "登录", "http://a/")
                     + item("quvoma-2", "false", "0", "考务") + item("quvoma-3", "true", "4", "代理")
                     + item("quvoma-4", "true", "0", "第四", "http://d/") + "</node><node id=\"x\">"
                     + item("x-1", "true", "0", "other") + "</node></doc>"));
        ZvAppPagesDialog dialog;
        const QString rows = dialog.showtable();
        QCOMPARE(rows.count("<label"), 2);
        QVERIFY(rows.contains("id=\"tr1\" ><span>登录</span><input type=\"text\" class=\"input-text\" id=\"quvoma-1\" "
                              "value=\"http://a/\"/> </label>"));
        QVERIFY(rows.contains("id=\"tr4\" ><span>第四</span><input type=\"text\" class=\"input-text\" id=\"quvoma-4\" "
                              "value=\"http://d/\"/> </label>"));
    }

    void toggling_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("on sets the group")
            << QStringList{"quvoma-1"}
            << QStringList{"quvoma=true", "quvoma-1=true", "quvoma-4=false", "soft=false", "soft-1=true"};
        QTest::newRow("on and off clears the group")
            << QStringList{"quvoma-1", "quvoma-1"}
            << QStringList{"quvoma=false", "quvoma-1=false", "quvoma-4=false", "soft=false", "soft-1=true"};
        QTest::newRow("off keeps a group with another entry")
            << QStringList{"quvoma-1", "quvoma-4", "quvoma-1"}
            << QStringList{"quvoma=true", "quvoma-1=false", "quvoma-4=true", "soft=false", "soft-1=true"};
        QTest::newRow("last entry off clears the group")
            << QStringList{"soft-1"}
            << QStringList{"quvoma=false", "quvoma-1=false", "quvoma-4=false", "soft=false", "soft-1=false"};
        QTest::newRow("unknown id changes nothing")
            << QStringList{"quvoma-9", "", "soft"}
            << QStringList{"quvoma=false", "quvoma-1=false", "quvoma-4=false", "soft=false", "soft-1=true"};
    }

    void toggling()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        const QString folder = clientFolder(
            dir, "<doc><node id=\"quvoma\" check=\"false\">" + item("quvoma-1", "false", "0", "a")
                     + item("quvoma-4", "false", "3", "b") + "</node><node id=\"soft\" check=\"false\">"
                     + item("soft-1", "true", "5", "c") + "</node></doc>");
        ZvClientTest::useFolder(folder);
        ZvAppPagesDialog dialog;
        const QStringList before = checks(folder);
        for (const QString &id : ids)
            dialog.changeApp(id);
        QCOMPARE(checks(folder), before); // nothing written before the close
        dialog.close();
        QCOMPARE(checks(folder), after);
    }

    void storingAddresses_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("bare host") << "kw.test,quvoma-1||p.test:8080,quvoma-2||" << "http://kw.test/"
                                   << "http://p.test:8080/";
        QTest::newRow("full address unchanged") << "http://kw.test/,quvoma-1||http://p/,quvoma-2||"
                                                << "http://kw.test/" << "http://p/";
        QTest::newRow("http inside gets only the slash") << "x http://a,quvoma-1||b/,quvoma-2||" << "x http://a/"
                                                         << "http://b/";
        QTest::newRow("other scheme gets the prefix") << "https://a/,quvoma-1||b,quvoma-2||" << "http://https://a/"
                                                      << "http://b/";
        QTest::newRow("last matching part wins") << "a,quvoma-1||b,quvoma-1||c,quvoma-2||" << "http://b/"
                                                 << "http://c/";
        QTest::newRow("id only inside a longer id") << "a,quvoma-12||c,quvoma-2||" << "http://" << "http://c/";
        QTest::newRow("id not sent keeps its address") << "c,quvoma-2||" << "http://old/" << "http://c/";
        QTest::newRow("a comma in the value") << "a,b,quvoma-1||c,quvoma-2||" << "http://" << "http://c/";
    }

    void storingAddresses()
    {
        QFETCH(QString, sent);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QTemporaryDir dir;
        const QString folder = clientFolder(
            dir, "<doc><node id=\"quvoma\" check=\"true\">" + item("quvoma-1", "true", "0", "a", "http://old/")
                     + item("quvoma-2", "true", "0", "b") + item("quvoma-3", "false", "0", "c", "http://keep/")
                     + "</node></doc>");
        ZvClientTest::useFolder(folder);
        ZvAppPagesDialog dialog;
        dialog.show();
        dialog.UpdateUrl(sent + ",quvoma-3");
        QVERIFY(dialog.isHidden());
        QCOMPARE(urlOf(folder, "quvoma-1"), first);
        QCOMPARE(urlOf(folder, "quvoma-2"), second);
        QCOMPARE(urlOf(folder, "quvoma-3"), QString("http://keep/")); // check false: not touched
    }

    void closingRewritesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString folder = clientFolder(dir, "<doc><node id=\"a\" check=\"true\"><node id=\"a-1\">x</node></node></doc>");
        ZvClientTest::useFolder(folder);
        ZvAppPagesDialog dialog;
        dialog.close();
        const QStringList lines = ZvCommon::getStrFromFile(folder + "config/app.xml").split('\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.at(0), QString("<doc>"));
        QVERIFY(lines.at(1).startsWith("    <node ") && lines.at(1).contains("check=\"true\""));
        QCOMPARE(lines.at(2), QString("        <node id=\"a-1\">x</node>"));
        QCOMPARE(lines.at(3), QString("    </node>"));
        QCOMPARE(QDir(folder + "config").entryList(QDir::Files), (QStringList{"app.xml", "config.xml"}));
    }

    void unreadableFileIsNotEmptied()
    {
        QTemporaryDir dir;
        const QString folder = clientFolder(dir, "<doc><node");
        ZvClientTest::useFolder(folder);
        ZvAppPagesDialog dialog;
        QCOMPARE(dialog.GetContentFromXml(), QString());
        QCOMPARE(dialog.showtable(), QString());
        dialog.close();
        QCOMPARE(ZvCommon::getStrFromFile(folder + "config/app.xml"), QString("<doc><node"));
    }

    // The add-application entry of the tool menu the tab pops up: the page
    // shows the groups, a click on a link toggles it, closing writes the file,
    // rebuilds the menu and shows the home page again.
    void addApplicationPageTogglesAndRebuildsTheMenu()
    {
        QTemporaryDir dir;
        QString app = ZvCommon::getStrFromFile(clientFolder(dir) + "config/app.xml");
        app.replace("id=\"default-2\" check=\"false\"", "id=\"default-2\" check=\"true\"");
        const QString folder = clientFolder(dir, app);
        ZvClientTest::useFolder(folder);
        MainWindow *window = newWindow();
        ZvAppPagesDialog *dialog = pagesOf(window);
        QVERIFY(dialog);
        QVERIFY(dialog->isHidden());
        QCOMPARE(describe(window->toolMenu->menu), (QStringList{"-", "清空缓存", "-", "添加应用"}));

        // Chosen from the menu the tab's tool button pops up.
        TNewTab *newTab = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *tab = qobject_cast<TNewTab *>(widget);
            if (tab && tab->toolbtn && tab->toolbtn->window() == window)
                newTab = tab;
        }
        QVERIFY(newTab);
        QMenu *menu = window->toolMenu->menu;
        QTimer::singleShot(100, [&] {
            QTRY_VERIFY(menu->isVisible());
            menu->setActiveAction(entry(menu, "添加应用"));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        newTab->toolbtn->click();
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("添加应用"));
        QCOMPARE(dialog->size(), QSize(650, 600));
        QCOMPARE(dialog->minimumSize(), QSize(650, 600));
        QCOMPARE(dialog->maximumSize(), QSize(650, 600));
        QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        QTRY_COMPARE(dialog->ui->webView->url(), QUrl::fromLocalFile(folder + "web/app1.html"));
        QTRY_COMPARE(runScript(dialog, "document.getElementById('quvoma-1') ? document.getElementById('quvoma-1').className : ''")
                         .toString(),
                     QString("td_lnk"));
        QVERIFY(ZvCommon::getStrFromFile(folder + "web/app1.html").contains(ShippedGroups));

        // Hovering shows the hint; a click adds the login.
        runScript(dialog, "var e = document.createEvent('MouseEvents'); e.initMouseEvent('mouseover', true, true, window, 0, 0, 0, 0, 0, false, false, false, false, 0, null); document.getElementById('quvoma-1').dispatchEvent(e);");
        QCOMPARE(runScript(dialog, "document.querySelector('#quvoma-1 i').className").toString(), QString("fa fa-plus-square"));
        QVERIFY(runScript(dialog, "document.querySelector('.alert_box').textContent").toString().contains("点击添加"));
        runScript(dialog, "document.getElementById('quvoma-1').click()");
        QCOMPARE(runScript(dialog, "document.getElementById('quvoma-1').className").toString(), QString("td_click"));
        QCOMPARE(runScript(dialog, "document.querySelector('#quvoma-1 i').className").toString(), QString("fa fa-minus-circle"));
        QCOMPARE(describe(window->toolMenu->menu), (QStringList{"-", "清空缓存", "-", "添加应用"}));

        // Chosen again while open: the page keeps the toggle made so far.
        entry(window->toolMenu->menu, "添加应用")->trigger();
        QTRY_COMPARE(runScript(dialog, "document.getElementById('quvoma-1') ? document.getElementById('quvoma-1').className : ''")
                         .toString(),
                     QString("td_click"));

        runScript(dialog, "document.getElementById('closebutton').click()");
        QTRY_VERIFY(dialog->isHidden());
        QVERIFY(checks(folder).contains("quvoma=true"));
        QVERIFY(checks(folder).contains("quvoma-1=true"));
        QCOMPARE(describe(window->toolMenu->menu),
                 (QStringList{"-", "信息技术考试>-|考试登录|-|考试设置", "-", "清空缓存", "-", "添加应用"}));
        QTRY_COMPARE(window->ui->tabbrowerWidget->widget(0)->findChild<QWebView *>()->url(),
                     QUrl::fromUserInput(folder + "web/jq.html"));

        // And off again: the submenu goes.
        entry(window->toolMenu->menu, "添加应用")->trigger();
        QTRY_COMPARE(runScript(dialog, "document.getElementById('quvoma-1') ? document.getElementById('quvoma-1').className : ''")
                         .toString(),
                     QString("td_click"));
        runScript(dialog, "document.getElementById('quvoma-1').click(); zvapp.closewindow();");
        QTRY_VERIFY(dialog->isHidden());
        QCOMPARE(describe(window->toolMenu->menu), (QStringList{"-", "清空缓存", "-", "添加应用"}));
    }

    // Type "0" without an address and type "3" show the address page; saving
    // stores the addresses and closes; an empty field stops the save.
    void configurationPageStoresAddresses_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("type 0 without address") << "考务系统";
        QTest::newRow("type 3") << "考试设置";
    }

    void configurationPageStoresAddresses()
    {
        QFETCH(QString, caption);
        QTemporaryDir dir;
        const QString folder = clientFolder(
            dir, "<doc><node id=\"quvoma\" title=\"信息技术考试\">" + item("quvoma-1", "true", "0", "考试登录", "http://a/")
                     + item("quvoma-2", "true", "0", "考务系统") + item("quvoma-3", "false", "0", "x", "http://c/")
                     + item("quvoma-4", "true", "3", "考试设置") + "</node><node id=\"b\"/><node id=\"c\"/></doc>");
        ZvClientTest::useFolder(folder);
        MainWindow *window = newWindow();
        ZvAppPagesDialog *dialog = pagesOf(window);
        const int tabs = window->ui->tabbrowerWidget->count();
        entry(window->toolMenu->menu, caption)->trigger();
        QCOMPARE(window->ui->tabbrowerWidget->count(), tabs); // no tab opened
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("配置访问地址"));
        QCOMPARE(dialog->size(), QSize(650, 230));
        QCOMPARE(dialog->pagename, QString("config"));
        QTRY_COMPARE(runScript(dialog, "document.querySelectorAll('input.input-text').length").toInt(), 2);
        QCOMPARE(runScript(dialog, "document.getElementById('quvoma-1').value").toString(), QString("http://a/"));

        // An empty field takes the focus and nothing is stored.
        runScript(dialog, "document.getElementById('savebutton').click()");
        QVERIFY(dialog->isVisible());
        QCOMPARE(runScript(dialog, "document.activeElement.id").toString(), QString("quvoma-2"));

        runScript(dialog, "document.getElementById('quvoma-2').value = 'kw.test:81';"
                          "document.getElementById('savebutton').click()");
        QTRY_VERIFY(dialog->isHidden());
        QCOMPARE(urlOf(folder, "quvoma-1"), QString("http://a/"));
        QCOMPARE(urlOf(folder, "quvoma-2"), QString("http://kw.test:81/"));
        QCOMPARE(urlOf(folder, "quvoma-3"), QString("http://c/"));
        // The rebuilt menu's entry now opens the address in a tab.
        tzvQAction *stored = entry(window->toolMenu->menu, "考务系统");
        QCOMPARE(stored->url, QString("http://kw.test:81/"));
    }

    void openingTheAddressPageDropsUnsavedToggles()
    {
        QTemporaryDir dir;
        const QString folder = clientFolder(
            dir, "<doc><node id=\"quvoma\" title=\"Q\">" + item("quvoma-1", "true", "0", "login", "http://a/")
                     + item("quvoma-4", "true", "3", "set") + "</node><node id=\"default\" check=\"true\">"
                     + item("default-2", "true", "addapp", "添加应用") + "</node></doc>");
        ZvClientTest::useFolder(folder);
        MainWindow *window = newWindow();
        ZvAppPagesDialog *dialog = pagesOf(window);
        entry(window->toolMenu->menu, "添加应用")->trigger();
        QTRY_VERIFY(dialog->isVisible());
        dialog->changeApp("quvoma-1"); // off, in memory only
        entry(window->toolMenu->menu, "set")->trigger();
        QTRY_COMPARE(runScript(dialog, "document.querySelectorAll('input.input-text').length").toInt(), 1);
        dialog->close();
        QVERIFY(checks(folder).contains("quvoma-1=true"));
    }

    void programEntries()
    {
        QTemporaryDir dir;
        const QString folder = clientFolder(dir);
        ZvClientTest::useFolder(folder);
        MainWindow *window = newWindow();
        // A stand-in room proxy that records its arguments.
        QFile proxy(folder + "zvproxy");
        QVERIFY(proxy.open(QIODevice::WriteOnly));
        proxy.write("#!/bin/sh\necho \"$#:$1:\" > \"$(dirname \"$0\")/started.txt\"\n");
        proxy.close();
        proxy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        ZvToolAction start(window->toolMenu);
        start.mainwindow = window;
        start.apptype = "4";
        QCOMPARE(messageOf(window, [&] { start.OpenWebPage(); }), QString());
        QTRY_COMPARE_WITH_TIMEOUT(ZvCommon::getStrFromFile(folder + "started.txt"), QString("1::\n"), 10000);
        QCOMPARE(start.programpath, folder + "zvproxy.exe");

        // Type "1" without a program file.
        ZvToolAction missing(window->toolMenu);
        missing.mainwindow = window;
        missing.apptype = "1";
        QCOMPARE(messageOf(window, [&] { missing.OpenWebPage(); }), QString("应用路径不存在,请重新配置"));
        missing.programpath = folder + "nothere";
        QCOMPARE(messageOf(window, [&] { missing.OpenWebPage(); }), QString("应用路径不存在,请重新配置"));
        QFile::remove(folder + "started.txt");
        missing.programpath = folder + "zvproxy";
        QCOMPARE(messageOf(window, [&] { missing.OpenWebPage(); }), QString());
        QTRY_COMPARE_WITH_TIMEOUT(ZvCommon::getStrFromFile(folder + "started.txt"), QString("1::\n"), 10000);

        // Type "0" with an address opens it in a new tab, but not once an exam has started.
        ZvToolAction page(window->toolMenu);
        page.mainwindow = window;
        page.apptype = "0";
        page.url = "about:blank";
        const int before = window->ui->tabbrowerWidget->count();
        page.OpenWebPage();
        QCOMPARE(window->ui->tabbrowerWidget->count(), before + 1);
        QVERIFY(window->appPageDialog->isHidden());
        window->examState = 1;
        page.OpenWebPage();
        window->examState = 0;
        QCOMPARE(window->ui->tabbrowerWidget->count(), before + 1);

        // Other types do nothing.
        ZvToolAction other(window->toolMenu);
        other.mainwindow = window;
        other.apptype = "9";
        const int tabs = window->ui->tabbrowerWidget->count();
        QCOMPARE(messageOf(window, [&] { other.OpenWebPage(); }), QString());
        QCOMPARE(window->ui->tabbrowerWidget->count(), tabs);
    }

    void clearingTheCache_data()
    {
        QTest::addColumn<int>("examState");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("quits");
        QTest::newRow("no exam") << 0 << "清除缓存成功,请重新启动JQ。" << true;
        QTest::newRow("exam running") << 1 << "" << false;
        QTest::newRow("older exam") << 2 << "" << false;
        QTest::newRow("exam finished") << 3 << "" << false;
    }

    void clearingTheCache()
    {
        QFETCH(int, examState);
        QFETCH(QString, message);
        QFETCH(bool, quits);
        QTemporaryDir dir;
        const QString folder = clientFolder(dir);
        ZvClientTest::useFolder(folder);
        MainWindow *window = newWindow();
        static int quitCalls = 0;
        quitCalls = 0;
        void (*quit)() = tzvQAction::quitClient;
        tzvQAction::quitClient = [] { ++quitCalls; };
        QVERIFY(QDir().mkpath(folder + "cache/data7"));
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "cache/data7/entry", QString("x")));
        commonInstance->cookieJar->setCookiesFromUrl({QNetworkCookie("a", "b")}, QUrl("http://c.test/"));
        window->examState = examState;
        tzvQAction *clear = entry(window->toolMenu->menu, "清空缓存");
        QVERIFY(clear);
        QCOMPARE(messageOf(window, [&] { clear->trigger(); }), message);
        tzvQAction::quitClient = quit;
        QCOMPARE(quitCalls, quits ? 1 : 0);
        QVERIFY(!QFileInfo::exists(folder + "cache"));
        QVERIFY(commonInstance->cookieJar->cookiesForUrl(QUrl("http://c.test/")).isEmpty());
        window->examState = 0;
    }

    void environmentCheck_data()
    {
        QTest::addColumn<QString>("modulename");
        QTest::addColumn<bool>("component");
        QTest::addColumn<QString>("message");
        QTest::newRow("installed task program") << "网络设置" << true << "网络设置安装正确";
        QTest::newRow("any letter case, Word not installed here")
            << "ms office word 2003简体中文版" << true << "打开文档失败,请确认x:\\doc\\文档存在,且word2003软件安装正确!";
        QTest::newRow("unknown module") << "Microsoft Visual Basic 9" << true << "考试软件模块在JQ中无法找到。";
        QTest::newRow("empty module") << "" << true << "考试软件模块在JQ中无法找到。";
        QTest::newRow("no component") << "Adobe Photoshop CS3" << false << "环境不正确。";
    }

    void environmentCheck()
    {
        QFETCH(QString, modulename);
        QFETCH(bool, component);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString folder = clientFolder(dir);
        if (component) {
            QVERIFY(ZvClientTest::copyClientLibraries(folder));
            QVERIFY(QFile::copy(ZvTest::built(ZV_ZVIP_PROGRAM), folder + "zvip"));
            QFile(folder + "zvip").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The check runs on the installed operation worker, on drives of its own.
        QTemporaryDir drives;
        const QByteArray savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        zvInstallOperations();
        auto restore = qScopeGuard([&] {
            TZVOpenCommonObject::setFactory(nullptr);
            ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
        });
        ZvClientTest::useFolder(folder);
        MainWindow *window = newWindow();
        ZvToolAction check(window->toolMenu);
        check.mainwindow = window;
        check.apptype = "5";
        check.modulename = modulename;
        QCOMPARE(messageOf(window, [&] { check.OpenWebPage(); }), message);
    }
};

ZV_TEST(tst_ClientAppPages)

#include "tst_apppages.moc"
