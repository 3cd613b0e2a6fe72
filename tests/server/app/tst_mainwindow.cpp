#include "zvtest.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "tzvstupaper.h"

#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <memory>

class tst_MainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup() { env.reset(); }

    void testMenuBarOrderAndEmptyMenus()
    {
        MainWindow w;
        QStringList titles;
        for (QAction *entry : w.menuBar()->actions()) {
            titles << entry->text();
            QVERIFY(entry->menu());
            QVERIFY(entry->menu()->actions().isEmpty());
        }
        QCOMPARE(titles, QStringList({"数据管理", "工具箱", "准考证", "帮助"}));
    }

    void testOnlyMenuBarAndPageGroupVisibleAfterStart()
    {
        QVERIFY(env->prepareServerFolder(false));
        MainWindow w;
        w.version = "1.76";
        QVERIFY(w.initui());
        QVERIFY(w.initdata());
        w.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString("诺维考试代理V1.76"));
        QVERIFY(w.menuBar()->isVisible());
        QVERIFY(w.ui->groupBox_page->isVisible());
        QVERIFY(!w.ui->groupBox_2->isVisible());
        QVERIFY(!w.ui->groupBox->isVisible());
        const auto buttons = w.findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 14);
        for (QPushButton *b : buttons)
            QVERIFY2(!b->isVisible(), qPrintable(b->objectName()));
        QVERIFY(!w.ui->textEdit->isVisible());
    }

    void testFormActionsCannotBeTriggered()
    {
        MainWindow w;
        const QList<QAction *> formActions = {w.ui->action, w.ui->action_2, w.ui->action_LocalImport,
                                              w.ui->action_3, w.ui->action_ExportScore,
                                              w.ui->action_ExportPasswd, w.ui->action_ref, w.ui->actionref};
        for (QAction *a : formActions) {
            QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->objectName()));
            QVERIFY2(a->associatedWidgets().isEmpty(), qPrintable(a->objectName()));
        }
    }

    void testConstructionStartsNothing()
    {
        MainWindow w;
        QVERIFY(!w.webview && !w.webpage && !w.iocp && !w.httpsvrctx && !w.tcpserver);
        QVERIFY(!w.syndata && !w.trayicon && !w.proxymenu && !w.servertimer && !w.studbtimer);
        QVERIFY(!w.filebackobj && !w.commitrule && !w.uploadscorethread && !w.uploadlogobj);
        QVERIFY(!w.exitdone);
        QVERIFY(!w.quitting);
        QVERIFY(w.agenturl.isEmpty());
        QVERIFY(w.errmsg.isEmpty());
        QVERIFY(w.servertime.isNull());
        QVERIFY(w.mainproxytimer && !w.mainproxytimer->isActive());
        QVERIFY(w.stupaper && !w.stupaper->isRunning());
        QVERIFY(w.flowdialog && w.pageconfig && w.localserver);
        QVERIFY(!w.isVisible());
        QVERIFY(w.basemodel.databasename.isEmpty());
        QVERIFY(!w.basemodel.parent());
    }

    void testWindowIconFromProgramFolder_data()
    {
        QTest::addColumn<bool>("withLogo");
        QTest::newRow("logo.ico present") << true;
        QTest::newRow("logo.ico missing") << false;
    }

    void testWindowIconFromProgramFolder()
    {
        QFETCH(bool, withLogo);
        if (withLogo)
            QVERIFY(QFile::copy(ZvTest::dataPath("app/logo.ico"), appdir + "logo.ico"));
        MainWindow w;
        QCOMPARE(w.windowIcon().pixmap(16).isNull(), !withLogo);
    }

    void testPagesGetServerWebSettings()
    {
        MainWindow w;
        QWebPage page;
        page.mainFrame()->setHtml(
            "<html><body><p id='p'>x</p>"
            "<input id='a' placeholder='账号' style='line-height:40px'>"
            "<input id='b' style='line-height:40px'><input id='c'></body></html>");
        QWebFrame *frame = page.mainFrame();
        QTRY_VERIFY(!frame->findFirstElement("#b").isNull());
        auto lineHeight = [&](const char *id) {
            return frame->findFirstElement(id).styleProperty("line-height", QWebElement::ComputedStyle);
        };
        // A placeholder field keeps the normal line height whatever the page says.
        QCOMPARE(lineHeight("#a"), lineHeight("#c"));
        QVERIFY(lineHeight("#a") != QString("40px"));
        QCOMPARE(lineHeight("#b"), QString("40px"));
        // Text without its own font takes the standard family, which is SIMSUN.
        QCOMPARE(frame->findFirstElement("#p").styleProperty("font-family", QWebElement::ComputedStyle),
                 QString("-webkit-standard"));
        QCOMPARE(QWebSettings::globalSettings()->fontFamily(QWebSettings::StandardFont), QString("SIMSUN"));
    }
};

ZV_TEST(tst_MainWindow)
#include "tst_mainwindow.moc"
