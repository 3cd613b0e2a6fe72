// The client's main window: the first page, the tabs under the exam rules,
// the title-tab widths, and the frameless move, resize and maximise.
#include "zvclienttestenv.h"
#include "zvreadonlyfolder.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tnewtab.h"
#include "tzvgeneraldialog.h"

#include <QLabel>
#include "zvcommon.h"
#include "zvwebpage.h"
#include "zvwebview.h"

#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWebFrame>

#include <csignal>
#include <memory>

using ZvClientTest::HttpServer;

namespace {

// The window deletes the shared services with itself; the tests keep every
// window they make until the process ends.
MainWindow *newWindow()
{
    auto *window = new MainWindow(nullptr);
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    window->setWindowTitle("JQ(V2.29)");
    return window;
}

ZvWebView *viewOf(MainWindow *window, int index)
{
    QWidget *body = window->ui->tabbrowerWidget->widget(index);
    return body ? body->findChild<ZvWebView *>() : nullptr;
}

// A client folder whose configuration files are the given texts.
QString clientFolder(QTemporaryDir &dir, const QString &config, const QString &app)
{
    ZvClientTest::copyClientFiles(dir.path());
    ZvCommon::WriteStrFromFile(dir.path() + "/config/config.xml", config);
    if (app.isNull())
        QFile::remove(dir.path() + "/config/app.xml");
    else
        ZvCommon::WriteStrFromFile(dir.path() + "/config/app.xml", app);
    return dir.path() + "/";
}

QString appXml(const QString &url, int groups)
{
    QString xml = "<root><group id=\"quvoma\" check=\"false\"><item id=\"quvoma-1\" url=\"" + url
                  + "\" type=\"0\">考试登录</item></group>";
    for (int i = 1; i < groups; ++i)
        xml += "<group id=\"g" + QString::number(i) + "\" check=\"false\"/>";
    return xml + "</root>";
}

void sendMouse(QObject *target, QEvent::Type type, const QPoint &local, const QPoint &global)
{
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

class tst_ClientMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZvClientTest::programFolder(); }
    void cleanup()
    {
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        examRunning = 0;
    }

    void firstPage_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("groups");
        QTest::addColumn<QString>("page"); // "server", or a file under web/
        QTest::addColumn<bool>("checked");
        QTest::newRow("server answers OK+") << "1" << QByteArray("OK+") << 3 << "server" << true;
        QTest::newRow("teacher type 2") << "2" << QByteArray("OK+") << 3 << "aa.htm" << false;
        QTest::newRow("two groups only") << "1" << QByteArray("OK+") << 2 << "jq.html" << false;
        QTest::newRow("line break after OK+") << "1" << QByteArray("OK+\n") << 3 << "jq.html" << true;
        QTest::newRow("lower case") << "1" << QByteArray("ok+") << 3 << "jq.html" << true;
        QTest::newRow("error status") << "1" << QByteArray() << 3 << "jq.html" << true;
    }

    void firstPage()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, answer);
        QFETCH(int, groups);
        QFETCH(QString, page);
        QFETCH(bool, checked);
        HttpServer server;
        if (!answer.isEmpty())
            server.answers["networkcheck.ashx"] = {"200 OK", answer, false};
        QTemporaryDir dir;
        ZvClientTest::useFolder(
            clientFolder(dir, "<config type=\"" + type + "\"/>", appXml(server.url(), groups)));
        MainWindow *window = newWindow();
        window->setfirsttab("JQ(V2.29)");
        QVERIFY(!window->quitting);
        QCOMPARE(window->ui->tabtitlebrowerWidget->count(), 1);
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);
        ZvWebView *view = viewOf(window, 0);
        QVERIFY(view);
        const QString expected =
            page == "server" ? server.url() : QUrl::fromLocalFile(appPath + "web/" + page).toString();
        QCOMPARE(view->url().toString(), expected);
        const bool asked = !server.requests.isEmpty() && server.requests.first().startsWith("GET /networkcheck.ashx");
        QCOMPARE(asked, checked);
        QCOMPARE(window->logoButton->toolTip(), QString("JQ(V2.29)"));
        window->hide();
    }

    // A component update whose write fails (read-only folder) keeps the old
    // component whole and the update beside it, and says so.
    void componentUpdateFailureKeepsTheOldComponent()
    {
        QTemporaryDir dir;
        const QString folder = clientFolder(dir, "<config/>", appXml("http://127.0.0.1:1/", 1));
        const QByteArray old =
            ZvCommon::getByteArrayFromFile(QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath() + "/libProjectzvass.so");
        const QByteArray update = old + QByteArray("\0newer", 6);
        QVERIFY(!old.isEmpty());
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "libProjectzvass.so", old));
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "libProjectzvass2.so", update));
        auto locked = std::make_unique<ZvTest::ReadOnlyFolder>(dir.path());
        QVERIFY(locked->holds());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^写入文件失败: .*libProjectzvass\\.so"));
        ZvClientTest::useFolder(folder);
        MainWindow *window = newWindow();
        locked.reset();
        QCOMPARE(ZvCommon::getByteArrayFromFile(folder + "libProjectzvass.so"), old);
        QVERIFY(QFile::exists(folder + "libProjectzvass2.so"));
        QVERIFY(window->dllVersion > 0); // the component in place loads
        window->hide();
    }

    // The shipped configuration pointed at a running demo room server: the
    // first tab shows the server's login page.
    void loginPageOfRunningRoomServer()
    {
        QTemporaryDir room;
        const quint16 port = ZvTest::freePort();
        QProcess writer;
        writer.start(ZvTest::built(ZV_DEMOROOM_PROGRAM),
                     {"room", room.path(), QString::number(port), ZvTest::buildDir() + "/programs/ZVProxy/data.db"});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);

        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZV_ROOM_CONFIRM", "1");
        env.insert("ZV_APPDIR", room.path());
        env.insert("ZV_LINKPORT", QString::number(ZvTest::freePort()));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(ZvTest::built(ZV_PROXY_PROGRAM), QStringList());
        QVERIFY(server.waitForStarted(10000));
        const QString base = QString("http://127.0.0.1:%1/").arg(port);
        QTRY_VERIFY_WITH_TIMEOUT(httpget(base + "networkcheck.ashx") == "OK+", 60000);

        QTemporaryDir dir;
        ZvClientTest::copyClientFiles(dir.path());
        QString app = ZvCommon::getStrFromFile(dir.path() + "/config/app.xml");
        app.replace("http://127.0.0.1/", base);
        QVERIFY(ZvCommon::WriteStrFromFile(dir.path() + "/config/app.xml", app));
        ZvClientTest::useFolder(dir.path() + "/");
        MainWindow *window = newWindow();
        window->setfirsttab("JQ(V2.29)");
        ZvWebView *view = viewOf(window, 0);
        QVERIFY(view);
        QCOMPARE(view->url().toString(), base);
        QTRY_VERIFY_WITH_TIMEOUT(view->page()->mainFrame()->toHtml().contains("loginform"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->ui->tabtitlebrowerWidget->tabText(0).startsWith("新标签页"), 30000);
        window->hide();

        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(30000));
    }

    void titleTabWidths_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<double>("unit");
        QTest::addColumn<QString>("unselected");
        QTest::addColumn<QString>("selected");
        QTest::newRow("5 tabs: fixed width") << 5 << 183.0 << "width:178px;height:24px" << "width:178px;background";
        QTest::newRow("8 tabs: shrinking") << 8 << 150.0 << "width:146px;height:24px" << "width:156px;background";
    }

    void titleTabWidths()
    {
        QFETCH(int, tabs);
        QFETCH(double, unit);
        QFETCH(QString, unselected);
        QFETCH(QString, selected);
        MainWindow *window = newWindow();
        window->setMinimumWidth(0);
        window->resize(1366, 500);
        while (window->ui->tabtitlebrowerWidget->count() < tabs)
            window->addpage(QString());
        QTabWidget *titles = window->ui->tabtitlebrowerWidget;
        window->settabwidth(titles);
        QCOMPARE(window->tabWidth, unit);
        QVERIFY2(titles->styleSheet().contains(unselected), qPrintable(titles->styleSheet()));
        QVERIFY(titles->styleSheet().contains(selected));
        QVERIFY(titles->styleSheet().contains(appPath + "img/deltab.png"));
        const int x = tabs == 5 ? 967 : 156 + titles->x() + 7 * 150;
        QCOMPARE(window->addTabButton->geometry(), QRect(x, 21, 25, 25));
        QVERIFY(window->addTabButton->isHidden());
        window->hide();
    }

    // On the school screens, before and during an exam (the page hides the
    // tool menu's button then), every button of the tab's tool bar lies
    // inside the window, the notice bar taking what is left.
    void toolBarButtonsStayInTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("exam");
        for (const int width : {1024, 1280, 1366}) {
            QTest::newRow(qPrintable(QString("%1, before the exam").arg(width))) << width << false;
            QTest::newRow(qPrintable(QString("%1, in the exam").arg(width))) << width << true;
        }
    }

    void toolBarButtonsStayInTheWindow()
    {
        QFETCH(int, width);
        QFETCH(bool, exam);
        MainWindow *window = newWindow();
        window->setfirsttab("JQ(V2.29)");
        window->setGeometry(0, 0, width, 700);
        window->show();
        auto *page = qobject_cast<ZvWebPage *>(viewOf(window, 0)->page());
        QVERIFY(page);
        if (exam)
            emit page->settableisvis(false);
        QWidget *bar = window->ui->tabtitlebrowerWidget->widget(0);
        QVERIFY(bar);
        QTRY_COMPARE_WITH_TIMEOUT(window->width(), width, 5000);
        QCoreApplication::processEvents();
        const QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
        QStringList shown;
        for (QPushButton *button : buttons) {
            if (!button->isVisibleTo(window))
                continue;
            shown << button->toolTip();
            const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
            QVERIFY2(window->rect().contains(place), qPrintable(button->toolTip() + QString(" at %1..%2")
                                                                    .arg(place.left()).arg(place.right())));
        }
        // 主页, 后退, 前进, 刷新, 通知, JQ中心, 关于JQ, and the tool menu's outside the exam.
        QCOMPARE(shown.size(), exam ? 7 : 8);
        window->hide();
    }

    void firstAndLastTabStay()
    {
        MainWindow *window = newWindow();
        window->addpage(QString());
        window->addpage(QString());
        QTabWidget *titles = window->ui->tabtitlebrowerWidget;
        QCOMPARE(titles->count(), 2);
        window->on_tabtitlebrowerWidget_tabCloseRequested(0);
        QCOMPARE(titles->count(), 2);
        window->on_tabtitlebrowerWidget_tabCloseRequested(5);
        QCOMPARE(titles->count(), 2);
        window->on_tabtitlebrowerWidget_tabCloseRequested(1);
        QCOMPARE(titles->count(), 1);
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);
        window->examState = 1;
        window->on_tabtitlebrowerWidget_tabCloseRequested(0);
        QCOMPARE(titles->count(), 1);
        window->hide();
    }

    void noNewTabDuringAnExam_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("exam") << 1;
        QTest::newRow("older exam control") << 2;
        QTest::newRow("handed in") << 3;
    }

    void noNewTabDuringAnExam()
    {
        QFETCH(int, state);
        MainWindow *window = newWindow();
        window->addpage(QString());
        window->examState = state;
        window->addpage(QString());
        window->zvaddtab();
        window->opendownpage();
        QCOMPARE(window->ui->tabtitlebrowerWidget->count(), 1);
        // A page's new window is refused too.
        viewOf(window, 0)->page()->mainFrame()->evaluateJavaScript("window.open('about:blank')");
        QCOMPARE(window->ui->tabtitlebrowerWidget->count(), 1);
        window->hide();
    }

    void closeMoreWindowsKeepsTheExamTab()
    {
        MainWindow *window = newWindow();
        for (int i = 0; i < 4; ++i)
            window->addpage(QString());
        QWidget *kept = window->ui->tabbrowerWidget->widget(2);
        window->examState = 1;
        window->closemorewindows(2);
        QCOMPARE(window->ui->tabtitlebrowerWidget->count(), 1);
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);
        QCOMPARE(window->ui->tabbrowerWidget->widget(0), kept);
        window->hide();
    }

    void examStartLocksAndHandInFrees()
    {
        MainWindow *window = newWindow();
        window->show();
        for (int i = 0; i < 3; ++i)
            window->addpage(QString());
        QWidget *examTab = window->ui->tabbrowerWidget->widget(1);
        auto *page = qobject_cast<ZvWebPage *>(viewOf(window, 1)->page());
        QVERIFY(page);
        // The exam page calls the published object.
        page->mainFrame()->evaluateJavaScript("zvplus.startExam()");
        QCOMPARE(window->examState, 1);
        QCOMPARE(examRunning, 1);
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);
        QCOMPARE(window->ui->tabbrowerWidget->widget(0), examTab);
        QVERIFY(window->kiosk);
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window->addTabButton->isHidden());
        page->mainFrame()->evaluateJavaScript("window.open('about:blank')");
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);

        page->mainFrame()->evaluateJavaScript("zvplus.submitSuccess()");
        QCOMPARE(window->examState, 3);
        QCOMPARE(examRunning, 0);
        QVERIFY(!window->kiosk);
        QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
        window->hide();
    }

    void newWindowOpensATabOutsideAnExam()
    {
        MainWindow *window = newWindow();
        window->addpage(QString());
        viewOf(window, 0)->page()->mainFrame()->evaluateJavaScript("window.open('about:blank')");
        QCOMPARE(window->ui->tabtitlebrowerWidget->count(), 2);
        window->hide();
    }

    void downloadPageOpensOnce()
    {
        MainWindow *window = newWindow();
        window->addpage(QString());
        window->opendownpage();
        QTabWidget *titles = window->ui->tabtitlebrowerWidget;
        QCOMPARE(titles->count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(titles->tabText(1), QString("下载页面"), 20000);
        titles->setCurrentIndex(0);
        window->opendownpage();
        QCOMPARE(titles->count(), 2);
        QCOMPARE(titles->currentIndex(), 1);
        QCOMPARE(window->ui->tabbrowerWidget->currentIndex(), 1);
        window->hide();
    }

    void closeDuringAnExamAsks_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::newRow("no exam") << 0 << false << true;
        QTest::newRow("older exam control, cancelled") << 2 << true << false;
        QTest::newRow("exam, cancelled") << 1 << true << false;
        QTest::newRow("handed in") << 3 << false << true;
    }

    void closeDuringAnExamAsks()
    {
        QFETCH(int, state);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        MainWindow *window = newWindow();
        window->show();
        window->examState = state;
        bool shown = false;
        QString text;
        QTimer::singleShot(200, [&] {
            shown = window->messageDialog->isVisible();
            if (window->messageDialog->textlabel)
                text = window->messageDialog->textlabel->text();
            if (shown)
                window->messageDialog->cancleclicked();
        });
        window->close();
        QCOMPARE(window->isVisible(), !closed);
        if (asked) {
            QVERIFY(shown);
            QCOMPARE(text, QString("警告：现在正在进行考试你确定要退出程序吗?"));
            QCOMPARE(window->messageDialog->retstr, QString("false"));
        }
        QTest::qWait(300);
        window->hide();
    }

    void maximiseButtonToggles()
    {
        MainWindow *window = newWindow();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(window->maximised);
        window->on_maxpushButton_clicked();
        QVERIFY(!window->maximised);
        // The minimum width of 776 still applies.
        QCOMPARE(window->geometry(), QRect(200, 200, 776, 500));
        window->on_maxpushButton_clicked();
        QVERIFY(window->maximised);
        QCOMPARE(window->geometry(), area);
        window->on_maxpushButton_clicked();
        QCOMPARE(window->geometry(), QRect(200, 200, 776, 500));
        window->hide();
    }

    void frameMoveAndResize_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<QRect>("expected"); // from 100, 100, 900 x 600
        QTest::newRow("left edge resizes") << "window" << QPoint(2, 100) << QPoint(-50, 30) << QRect(50, 100, 950, 600);
        QTest::newRow("bottom-right corner") << "window" << QPoint(898, 598) << QPoint(40, 20)
                                             << QRect(100, 100, 940, 620);
        QTest::newRow("caption moves") << "caption" << QPoint(100, 10) << QPoint(30, 40) << QRect(130, 140, 900, 600);
        QTest::newRow("below the caption: nothing") << "window" << QPoint(100, 50) << QPoint(30, 40)
                                                    << QRect(100, 100, 900, 600);
    }

    void frameMoveAndResize()
    {
        QFETCH(QString, target);
        QFETCH(QPoint, press);
        QFETCH(QPoint, drag);
        QFETCH(QRect, expected);
        MainWindow *window = newWindow();
        window->setGeometry(100, 100, 900, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->setGeometry(100, 100, 900, 600);
        QObject *object = target == "caption" ? static_cast<QObject *>(window->ui->topgroupBox) : window;
        const QPoint global(1000, 1000);
        sendMouse(object, QEvent::MouseButtonPress, press, global);
        sendMouse(object, QEvent::MouseMove, press + drag, global + drag);
        sendMouse(object, QEvent::MouseButtonRelease, press + drag, global + drag);
        QCOMPARE(window->geometry(), expected);
        // After the release further moves change nothing.
        sendMouse(object, QEvent::MouseMove, press, global);
        QCOMPARE(window->geometry(), expected);
        window->hide();
    }

    void kioskStopsTheFrameDrag()
    {
        MainWindow *window = newWindow();
        window->setGeometry(100, 100, 900, 600);
        window->restoryexplorer(true);
        window->restoryexplorer(false);
        window->showNormal();
        window->setGeometry(100, 100, 900, 600);
        window->restoryexplorer(true);
        const QRect locked = window->geometry();
        sendMouse(window->ui->topgroupBox, QEvent::MouseButtonPress, QPoint(100, 10), QPoint(500, 500));
        sendMouse(window->ui->topgroupBox, QEvent::MouseMove, QPoint(130, 50), QPoint(530, 540));
        QCOMPARE(window->geometry(), locked);
        window->restoryexplorer(false);
        window->hide();
    }
};

ZV_TEST(tst_ClientMainWindow)
#include "tst_mainwindow.moc"
