// The legacy exam bridge "fs" in the client's window: a legacy page starts
// its countdown through the older exam control's stand-in, opens its
// document and requirement page, ends answering by button, give-up and
// time-up, and ends the exam; starts refused outside the idle state or
// without a confirmed remaining time; names outside the exam folder and
// programs named by the page never reach the control; the requirement
// window at the bottom right, on top, without the focus.
#include "zvexamtab.h"
#include "zvclienttestenv.h"
#include "zvmodalanswer.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "scexam.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "zvdrives.h"
#include "zvexamclock.h"
#include "zvexamscreenbar.h"
#include "zvexamwebpage.h"
#include "zvexlineedit.h"
#include "zvneighbours.h"
#include "zvrequirementwindow.h"
#include "zvwebview.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <QWebFrame>

using ZvClientTest::HttpServer;

namespace {

using ZvClientTest::ModalAnswer;

using ZvClientTest::examPageOf;

int folderOpened = 0;
void countFolderOpen()
{
    ++folderOpened;
}

const char LegacyPage[] =
    "<html><body><iframe id=\"q\" src=\"inner.html\"></iframe><script>"
    "var residue = 'OK+3725'; var ticks = []; var commits = 0; var ended = 0; var cancelled = 0;"
    "function getResidueTime() { return residue; }"
    "function setClock() { ticks.push(fs.getClock()); }"
    "function commit() { commits++; }"
    "</script></body></html>";
const char InnerPage[] =
    "<html><body><script>"
    "function TalvorinUrlClose() { parent.ended++; }"
    "function cancleOperate() { parent.cancelled++; }"
    "</script>requirement</body></html>";

} // namespace

class tst_LegacyExam : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    QTemporaryDir drives;
    QByteArray savedDrives;
    HttpServer trusted;
    HttpServer untrusted;
    QList<MainWindow *> windows;
    void (*savedOpener)() = nullptr;

    static QVariant js(ZvExamWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

    QString examFile(const QString &name) const
    {
        return QDir::cleanPath(ZvDrives::map("c:/myexam")) + "/" + name;
    }

    // A window with one tab (after extraTabs empty ones) at the legacy page.
    ZvExamWebPage *legacyPage(MainWindow **out = nullptr, int extraTabs = 0, HttpServer *server = nullptr)
    {
        auto *window = new MainWindow(nullptr);
        windows << window;
        window->setWindowTitle("JQ(V2.29)");
        window->show();
        for (int i = 0; i < extraTabs; ++i)
            window->addpage(QString());
        window->addpage((server ? server : &trusted)->url("legacy.html"));
        if (out)
            *out = window;
        ZvExamWebPage *page = examPageOf(window, window->ui->tabbrowerWidget->count() - 1);
        if (!page)
            return nullptr;
        for (int i = 0; i < 300; ++i) {
            if (js(page, "document.readyState").toString() == "complete"
                && js(page, "typeof commits").toString() == "number"
                && page->mainFrame()->childFrames().size() == 1
                && page->mainFrame()->childFrames().first()->evaluateJavaScript("typeof TalvorinUrlClose").toString()
                       == "function")
                return page;
            QTest::qWait(50);
        }
        return nullptr;
    }

    static void endExam(ZvExamWebPage *page)
    {
        js(page, "fs.submitSuccess()");
        if (page->mainWindow)
            page->mainWindow->examState = 0;
    }

private slots:
    void initTestCase()
    {
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        ZvClientTest::programFolder();
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        const QString jqFolder = QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath();
        QVERIFY(QFile::exists(jqFolder + "/libzvoldexam.so"));
        QVERIFY(ZvClientTest::copyClientLibraries(clientDir.path()));
        QVERIFY(ZvClientTest::writeExamSite(clientDir.path(), trusted.url()));
        ZvClientTest::useFolder(clientDir.path() + "/");
        ZvExamWebPage::install();
        savedOpener = scexam::openExamFolder;
        scexam::openExamFolder = &countFolderOpen;
        for (HttpServer *server : {&trusted, &untrusted}) {
            server->answers["legacy.html"].body = LegacyPage;
            server->answers["inner.html"].body = InnerPage;
            server->answers["req.html"].body = "<html><body>操作要求</body></html>";
        }
    }

    void cleanup()
    {
        for (MainWindow *window : windows) {
            window->examState = 0;
            window->hide();
        }
        windows.clear(); // the windows live on; the tests never reuse them
        QDir(ZvDrives::map("c:/myexam")).removeRecursively();
    }

    void cleanupTestCase()
    {
        ZvWebPage::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        scexamDialog::setFactory(nullptr);
        scexam::openExamFolder = savedOpener;
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
    }

    // The whole legacy run on a page of the trusted origin.
    void legacyPageCountsDownThroughTheControl()
    {
        MainWindow *window = nullptr;
        ZvExamWebPage *page = legacyPage(&window, 1);
        QVERIFY(page);
        QCOMPARE(js(page, "typeof fs").toString(), QString("object"));
        QCOMPARE(window->ui->tabbrowerWidget->count(), 2);
        QVERIFY(QDir().mkpath(examFile("paper")));
        QVERIFY(ZvCommon::WriteStrFromFile(examFile("paper/a.doc"), QString("答卷")));

        js(page, "fs.startOldExam()");
        scexam *bridge = page->oldExamBridge;
        QCOMPARE(window->examState, 2);
        QCOMPARE(page->clockText, QString("01:02:05"));
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);
        QVERIFY(page->urledit && !page->urledit->isEnabled());
        QVERIFY(bridge->window);
        QVERIFY(!bridge->window->isVisible());
        QVERIFY(qobject_cast<ZvRequirementWindow *>(bridge->window.data()));
        QTRY_COMPARE_WITH_TIMEOUT(js(page, "ticks.length > 0 ? ticks[0] : ''").toString(), QString("01:02:04"), 5000);

        // The document opens through the control's library instance.
        ModalAnswer messages;
        const int opened = folderOpened;
        js(page, "fs.openFile('c:\\\\myexam\\\\paper\\\\a.doc')");
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(folderOpened, opened);
        QCOMPARE(js(page, "fs.readFile('c:/myexam/paper/a.doc')").toString(), QString("答卷"));
        QCOMPARE(js(page, "fs.folderExist('paper')").toBool(), true);
        QCOMPARE(js(page, "fs.getFilelist('c:\\\\myexam\\\\paper')").toString(), QString("a.doc"));
        QCOMPARE(js(page, "fs.uncompress(fs.compress('作答'))").toString(), QString("作答"));

        // A document the control cannot open: message 205, then the folder.
        js(page, "fs.openFile('c:/myexam/paper/missing.doc')");
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts.first().contains("不符合考试要求"));
        QCOMPARE(folderOpened, opened + 1);

        // The requirement page: window bottom right, main window hidden.
        js(page, QString("fs.openUrl('%1', 'x', 800, 600)").arg(trusted.url("req.html")));
        QTRY_VERIFY_WITH_TIMEOUT(bridge->window->isVisible(), 5000);
        QVERIFY(!window->isVisible());
        QCOMPARE(bridge->window->size(), QSize(538, 400));
        QTRY_VERIFY_WITH_TIMEOUT(bridge->window->windowTitle().startsWith("剩余时间  01:0"), 5000);

        // "结束作答": the control closes the document, the page hears of it.
        auto *requirement = qobject_cast<ZvRequirementWindow *>(bridge->window.data());
        requirement->ui->pushButton->click();
        QCOMPARE(js(page, "ended").toInt(), 1);
        QVERIFY(!bridge->window->isVisible());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                          | Qt::WindowCloseButtonHint),
                 Qt::WindowFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                 | Qt::WindowCloseButtonHint));

        // The end of the exam: clock stopped, window gone, idle again; the
        // control answers no page any more.
        js(page, "fs.submitSuccess()");
        QCOMPARE(window->examState, 0);
        QVERIFY(!bridge->window);
        QVERIFY(page->urledit->isEnabled());
        const int ticks = js(page, "ticks.length").toInt();
        QTest::qWait(1500);
        QCOMPARE(js(page, "ticks.length").toInt(), ticks);
        QCOMPARE(js(page, "fs.readFile('c:/myexam/paper/a.doc')").toString(), QString());
        js(page, "fs.submitSuccess()"); // a second end does nothing
        QCOMPARE(window->examState, 0);
    }

    // Only an idle window starts a legacy exam.
    void startRefusedOutsideIdle_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("exam running") << 1;
        QTest::newRow("legacy exam running") << 2;
        QTest::newRow("handed in") << 3;
    }

    void startRefusedOutsideIdle()
    {
        QFETCH(int, state);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = legacyPage(&window, 1);
        QVERIFY(page);
        window->examState = state;
        page->clockText = "xx";
        js(page, "fs.startOldExam()");
        QCOMPARE(window->examState, state);
        QCOMPARE(window->ui->tabbrowerWidget->count(), 2);
        QVERIFY(!page->oldExamBridge->window);
        QVERIFY(!page->oldExamBridge->libraryControl);
        QCOMPARE(page->clockText, QString("xx"));
    }

    // The remaining time must be a confirmed whole number of seconds; any
    // other answer is an error and starts nothing.
    void remainingTime_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("clock");
        QTest::newRow("3725 s") << "OK+3725" << true << "01:02:05";
        QTest::newRow("no time left") << "OK+0" << true << "00:00:00";
        QTest::newRow("longest") << "OK+359999" << true << "99:59:59";
        QTest::newRow("blanks around") << "OK+ 61 " << true << "00:01:01";
        QTest::newRow("not a number") << "OK+abc" << false << "";
        QTest::newRow("empty answer") << "" << false << "";
        QTest::newRow("failure answer") << "ERR 超时" << false << "";
        QTest::newRow("negative") << "OK+-5" << false << "";
        QTest::newRow("too long") << "OK+360000" << false << "";
        QTest::newRow("fraction") << "OK+12.5" << false << "";
    }

    void remainingTime()
    {
        QFETCH(QString, answer);
        QFETCH(bool, starts);
        QFETCH(QString, clock);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = legacyPage(&window);
        QVERIFY(page);
        page->clockText = "before";
        js(page, QString("residue = '%1'; fs.startOldExam()").arg(answer));
        QCOMPARE(window->examState, starts ? 2 : 0);
        QCOMPARE(bool(page->oldExamBridge->window), starts);
        QCOMPARE(page->clockText, starts ? clock : QString("before"));
        if (!starts) {
            QVERIFY(window->messageDialog->isVisible());
            QVERIFY(window->messageDialog->textlabel->text().contains("初始化数据失败"));
            window->messageDialog->hide();
        }
        endExam(page);
    }

    // Time up: answering ends as by "结束作答" while the window shows, then
    // the page hands in once; the countdown stops.
    void timeUpEndsAnsweringAndCommits_data()
    {
        QTest::addColumn<bool>("windowShown");
        QTest::newRow("requirement window showing") << true;
        QTest::newRow("requirement window hidden") << false;
    }

    void timeUpEndsAnsweringAndCommits()
    {
        QFETCH(bool, windowShown);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = legacyPage(&window);
        QVERIFY(page);
        js(page, "residue = 'OK+2'; fs.startOldExam()");
        QCOMPARE(window->examState, 2);
        if (windowShown) {
            js(page, QString("fs.openUrl('req.html', '', 1, 1)"));
            QVERIFY(page->oldExamBridge->window->isVisible());
        }
        QTRY_COMPARE_WITH_TIMEOUT(js(page, "commits").toInt(), 1, 10000);
        QCOMPARE(js(page, "ticks.join(',')").toString(), QString("00:00:01,00:00:00"));
        QCOMPARE(js(page, "ended").toInt(), windowShown ? 1 : 0);
        QVERIFY(!page->oldExamBridge->window->isVisible());
        QVERIFY(window->isVisible());
        QCOMPARE(page->clockText, QString("00:00:00"));
        QTest::qWait(2200);
        QCOMPARE(js(page, "commits").toInt(), 1);
        endExam(page);
    }

    // Notices at ten and two minutes, shown without blocking.
    void noticesBeforeTimeUp_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("ten minutes") << "OK+601" << "10分钟";
        QTest::newRow("two minutes") << "OK+121" << "2分钟";
    }

    void noticesBeforeTimeUp()
    {
        QFETCH(QString, answer);
        QFETCH(QString, minutes);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = legacyPage(&window);
        QVERIFY(page);
        js(page, QString("residue = '%1'; fs.startOldExam()").arg(answer));
        QTRY_VERIFY_WITH_TIMEOUT(window->messageDialog->isVisible(), 5000);
        QVERIFY(window->messageDialog->textlabel->text().contains(minutes));
        QVERIFY(!QApplication::activeModalWidget());
        window->messageDialog->hide();
        endExam(page);
    }

    // "放弃作答" asks first: OK gives up, closing the question goes on.
    void giveUpAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }

    void giveUpAsksFirst()
    {
        QFETCH(bool, confirm);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = legacyPage(&window);
        QVERIFY(page);
        js(page, "fs.startOldExam()");
        js(page, "fs.openUrl('req.html', '', 1, 1)");
        auto *requirement = qobject_cast<ZvRequirementWindow *>(page->oldExamBridge->window.data());
        QVERIFY(requirement && requirement->isVisible());
        ModalAnswer answer(confirm);
        requirement->ui->pushButton_3->click();
        QCOMPARE(answer.texts, QStringList{"你确定要不保存返回吗?"});
        QCOMPARE(js(page, "cancelled").toInt(), confirm ? 1 : 0);
        QCOMPARE(js(page, "ended").toInt(), 0);
        QCOMPARE(requirement->isVisible(), !confirm);
        QCOMPARE(requirement->stayOnTopTimer->isActive(), !confirm);
        QCOMPARE(window->isVisible(), confirm);
        endExam(page);
    }

    // Names outside the exam folder never reach the control, in either
    // spelling; a link out of the folder is refused by the control; a page
    // never has a program run.
    void pathsStayInTheExamFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inside");
        QTest::newRow("drive path") << "c:/myexam/w.txt" << true;
        QTest::newRow("drive path with backslashes") << "C:\\\\myexam\\\\sub\\\\w.txt" << true;
        QTest::newRow("relative") << "sub/w.txt" << true;
        QTest::newRow("parent") << "../w.txt" << false;
        QTest::newRow("drive path up") << "c:/myexam/../w.txt" << false;
        QTest::newRow("other folder") << "c:/other/w.txt" << false;
        QTest::newRow("absolute") << QDir::cleanPath(drives.path()) + "/c/w.txt" << false;
        QTest::newRow("through a link") << "out/w.txt" << false;
        QTest::newRow("empty") << "" << false;
    }

    void pathsStayInTheExamFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, inside);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = legacyPage(&window);
        QVERIFY(page);
        QVERIFY(QDir().mkpath(examFile("sub")));
        const QString outside = QDir::cleanPath(drives.path()) + "/c/other";
        QVERIFY(QDir().mkpath(outside));
        QFile::remove(examFile("out"));
        QVERIFY(QFile::link(outside, examFile("out")));
        js(page, "fs.startOldExam()");
        QCOMPARE(window->examState, 2);

        const QStringList before = QDir(QDir::cleanPath(drives.path()) + "/c").entryList(QDir::Files);
        js(page, QString("fs.writeFile('%1', '内容')").arg(name));
        const QString read = js(page, QString("fs.readFile('%1')").arg(name)).toString();
        QCOMPARE(read, inside ? QString("内容") : QString());
        QCOMPARE(QDir(QDir::cleanPath(drives.path()) + "/c").entryList(QDir::Files), before);
        QVERIFY(!QFile::exists(outside + "/w.txt"));
        if (!inside)
            QCOMPARE(js(page, QString("fs.folderExist('%1')").arg(name)).toBool(), false);

        const QString marker = QDir::cleanPath(drives.path()) + "/spawned";
        js(page, QString("fs.spawn('/bin/sh', '-c', 'touch %1', 0, '', 0)").arg(marker));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(marker));
        endExam(page);
        QFile::remove(examFile("out"));
    }

    // Pages of other origins see no "fs"; a bridge outside the legacy exam
    // reaches no control.
    void bridgeOnlyForTrustedPagesDuringTheLegacyExam()
    {
        ZvExamWebPage *other = legacyPage(nullptr, 0, &untrusted);
        QVERIFY(other);
        QCOMPARE(js(other, "typeof fs").toString(), QString("undefined"));
        other->oldExamBridge->startOldExam();
        QCOMPARE(other->mainWindow->examState, 0);
        QVERIFY(!other->oldExamBridge->window);

        ZvExamWebPage *page = legacyPage();
        QVERIFY(page);
        QVERIFY(QDir().mkpath(examFile("")));
        QVERIFY(ZvCommon::WriteStrFromFile(examFile("a.txt"), QString("x")));
        QCOMPARE(js(page, "fs.readFile('a.txt')").toString(), QString());
        QCOMPARE(js(page, "fs.getClock()").toString(), page->clockText);
        scexam lone;
        QCOMPARE(lone.getClock(), QString("00:00:00"));
        lone.submitSuccess();
        lone.closefile(true);
        lone.dosomething();
        QCOMPARE(lone.readFile("a.txt"), QString());
    }

    // The requirement window: bottom right of the available area, on top,
    // shown without the focus, deaf to close and Esc; the timer keeps it on
    // top but leaves a minimised window alone.
    void requirementWindowSitsBottomRightOnTop()
    {
        auto *focus = new QWidget; // the exam application's window
        focus->show();

        scexamDialog *created = scexamDialog::create(nullptr);
        auto *window = qobject_cast<ZvRequirementWindow *>(created);
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        QVERIFY(!window->stayOnTopTimer->isActive());
        QVERIFY(window->ui->pushButton_2->isHidden());
        QCOMPARE(window->windowTitle(), QString("操作要求"));

        window->downpage(trusted.url("req.html"), 800, 600);
        QVERIFY(window->isVisible());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->geometry(), QRect(area.right() - 538, area.bottom() - 440, 538, 400));
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window->stayOnTopTimer->isActive());
        // The window system is told not to give it the keyboard; the test
        // platform activates every new window, so the candidate's window
        // takes the focus back and the stay-on-top ticks leave it there.
        QVERIFY(window->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
        focus->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), focus, 5000);
        QTest::qWait(2300); // two stay-on-top ticks
        QVERIFY(window->isVisible());
        QCOMPARE(QApplication::activeWindow(), focus);

        window->close();
        QVERIFY(window->isVisible());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(window->isVisible());

        window->hide(); // something hid it: the next tick shows it again
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 3000);

        window->downpage(trusted.url("req.html"), 1, 1);
        QCOMPARE(window->geometry(), QRect(area.right() - 538, area.bottom() - 440, 538, 400));
        QVERIFY(window->stayOnTopTimer->isActive());

        window->showMinimized();
        QTest::qWait(1300);
        QVERIFY(window->isMinimized());

        QSignalSpy closing(window, &scexamDialog::closefile);
        window->ui->pushButton->click();
        QCOMPARE(closing.size(), 1);
        QCOMPARE(closing.at(0).at(0).toBool(), true);
        QVERIFY(!window->stayOnTopTimer->isActive());
        delete window;
        delete focus;
    }

    // The remaining time as a clock text and back.
    void clockTexts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("3725") << qint64(3725) << "01:02:05";
        QTest::newRow("a day") << qint64(86400) << "24:00:00";
        QTest::newRow("longest") << scexam::MaxSeconds << "99:59:59";
    }

    void clockTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(scexam::secondsToText(seconds), text);
        QCOMPARE(scexam::textToSeconds(text), seconds);
        QCOMPARE(scexam::textToSeconds("01:60:00"), qint64(-1));
        QCOMPARE(scexam::textToSeconds("garbage"), qint64(-1));
        QCOMPARE(scexam::textToSeconds(""), qint64(-1));
    }
};

ZV_TEST(tst_LegacyExam)

#include "tst_legacyexam.moc"
