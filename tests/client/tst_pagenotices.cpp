// Notices over the windows of the client's exam page: while the page's
// alert or confirm, or one of the client's own messages, waits for the
// candidate, the exam clock reaches its 10- or 2-minute notice or the room
// server's cheating notice arrives. The notice shows and goes; the window
// waits on for its answer or went unconfirmed, and the page gets that
// answer; afterwards no window holds the client modal and a click reaches
// the page.
#include "zvexamtab.h"
#include "zvclienttestenv.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tzvgeneraldialog.h"
#include "tzvmysocket.h"
#include "zvexamwebpage.h"
#include "zvwebview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWebFrame>
#include <QWindow>

using ZvClientTest::HttpServer;
using ZvClientTest::examPageOf;

namespace {

// An exam page: the clock's hook, an option that counts its clicks.
const QByteArray kPage = "<html><head><script>"
                         "var clicked = 0; function setClock() {}"
                         "function getCureentServerPort() { return 'OK+' + window.linkPort; }"
                         "</script></head><body style='margin:40px'>"
                         "<label><input type='radio' id='option' onclick='++clicked'>A</label>"
                         "</body></html>";

// The client's message windows that show text.
QList<TZVgeneralDialog *> showing(const QString &text)
{
    QList<TZVgeneralDialog *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<TZVgeneralDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->textlabel && dialog->textlabel->text() == text)
            found << dialog;
    }
    return found;
}

// What the candidate met, step by step.
struct Seen {
    bool asked = false;
    QString question;
    bool noticeShown = false;
    bool stillWaiting = false;
    bool answered = false;
};

} // namespace

class tst_PageNotices : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    HttpServer server;

    static QVariant js(ZvExamWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        // The test server is the configured exam site.
        QVERIFY(ZvClientTest::writeExamSite(clientDir.path(), server.url()));
        ZvClientTest::useFolder(clientDir.path() + "/");
        ZvExamWebPage::install();
        server.answers["exam.html"].body = kPage;
    }

    void cleanupTestCase()
    {
        ZvWebPage::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
    }

    void noticeOverAWaitingWindow_data()
    {
        QTest::addColumn<QString>("opens");    // the page's script, or empty: the client's own message
        QTest::addColumn<QString>("question"); // its text
        QTest::addColumn<int>("seconds");      // the exam's remaining time at its start
        QTest::addColumn<QString>("notice");   // from the room server, or empty: the clock's
        QTest::addColumn<QString>("shown");
        const QString ten = QString::fromUtf8("考试系统开始10分钟倒计时，请尽快做答并提交操作题!");
        const QString two = QString::fromUtf8("考试系统开始2分钟倒计时，请尽快做答并提交操作题!");
        const QString cheating = QString::fromUtf8("作弊处理");
        const QString alert = "alert('请检查答案')";
        const QString confirm = "confirm('交卷后不能再作答，确定要交卷吗？')";
        QTest::newRow("10-minute notice over the page's alert") << alert << "请检查答案" << 602 << "" << ten;
        QTest::newRow("2-minute notice over the page's alert") << alert << "请检查答案" << 122 << "" << two;
        QTest::newRow("cheating mark over the page's alert") << alert << "请检查答案" << 3600 << cheating << cheating;
        QTest::newRow("10-minute notice over the page's confirm")
            << confirm << "交卷后不能再作答，确定要交卷吗？" << 602 << "" << ten;
        QTest::newRow("cheating mark over the page's confirm")
            << confirm << "交卷后不能再作答，确定要交卷吗？" << 3600 << cheating << cheating;
        QTest::newRow("cheating mark over the client's own message") << "" << "" << 3600 << cheating << cheating;
    }

    void noticeOverAWaitingWindow()
    {
        QFETCH(QString, opens);
        QFETCH(QString, question);
        QFETCH(int, seconds);
        QFETCH(QString, notice);
        QFETCH(QString, shown);
        auto *window = new MainWindow(nullptr);
        window->setWindowTitle("JQ(V2.29)");
        window->show();
        window->addpage(server.url("exam.html"));
        ZvExamWebPage *page = examPageOf(window, window->ui->tabbrowerWidget->count() - 1);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(js(page, "typeof zvplus").toString() == "object"
                                     && js(page, "document.getElementById('option') !== null").toBool(),
                                 30000);
        // The link's port: nobody listens there.
        js(page, QString("window.linkPort = %1").arg(ZvTest::freePort()));
        js(page, QString("zvplus.startExam(%1)").arg(seconds));
        QCOMPARE(window->examState, 1);

        // The window that waits, opened by the page or the client: the
        // waits below resume once it has gone.
        TZVgeneralDialog *dialog = window->messageDialog;
        if (opens.isEmpty())
            question = QString::fromUtf8("JQ检测到数据更新,请更新。");
        // The candidate, one step at a time from whichever loop runs:
        // nothing here holds the window's loop open. A window that outlasts
        // every bound is closed, so that the test goes on to report.
        Seen seen;
        QElapsedTimer bound;
        bound.start();
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            if (bound.elapsed() > 60000 && !seen.answered) {
                seen.answered = true;
                dialog->close();
            } else if (!seen.asked) {
                if (QApplication::activeModalWidget() != dialog)
                    return;
                seen.asked = true;
                seen.question = dialog->textlabel->text();
                if (!notice.isEmpty())
                    emit page->heartbeatLink->showmsg(notice);
            } else if (!seen.noticeShown) {
                seen.noticeShown = !showing(shown).isEmpty();
            } else if (!seen.answered && showing(shown).isEmpty()) {
                // The notice went. Still there, the window is answered with 确定.
                seen.stillWaiting = dialog->isVisible() && QApplication::activeModalWidget() == dialog
                                    && dialog->textlabel->text() == question;
                if (seen.stillWaiting)
                    QTest::mouseClick(dialog->okbutton, Qt::LeftButton);
                seen.answered = true;
            }
        });
        driver.start(50);
        if (opens.isEmpty())
            QTimer::singleShot(0, window,
                               [window] { window->messageDialog->showcodemessage(3, QString(), false, 0, 0); });
        else
            js(page, "window.done = 0; setTimeout(function () { window.after = " + opens + "; window.done = 1; }, 0)");
        QTRY_VERIFY_WITH_TIMEOUT(seen.asked, 30000);
        QCOMPARE(seen.question, question);
        QTRY_VERIFY2_WITH_TIMEOUT(seen.noticeShown, "no notice came", 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(seen.answered, "the notice does not go", 30000);
        driver.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 10000);
        // The page has its answer: confirmed only by the candidate's 确定.
        if (!opens.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(js(page, "window.done").toInt(), 1, 10000);
            if (opens.startsWith("confirm"))
                QCOMPARE(js(page, "window.after").toBool(), seen.stillWaiting);
        }

        // Nothing holds the client modal: a click on the window reaches the page.
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
        const QVariantList box = js(page, "var r = document.getElementById('option').getBoundingClientRect();"
                                          "[r.left, r.top, r.width, r.height]")
                                     .toList();
        const QRect option(box.value(0).toInt(), box.value(1).toInt(), box.value(2).toInt(), box.value(3).toInt());
        QVERIFY(option.isValid());
        QWidget *view = page->view();
        QVERIFY(view);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          view->mapTo(window, option.center()));
        QTRY_COMPARE_WITH_TIMEOUT(js(page, "clicked").toInt(), 1, 10000);

        js(page, "zvplus.submitSuccess()");
        QCOMPARE(window->examState, 3);
        window->hide();
    }
};

ZV_TEST(tst_PageNotices)
#include "tst_pagenotices.moc"
