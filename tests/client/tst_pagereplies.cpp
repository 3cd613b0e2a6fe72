// The replies of the client's page manager belong to whoever asked for them:
// a page's requests that end while the page's alert, confirm or prompt is
// open, or one of the client's own messages, while the page leaves or its
// tab closes, reach the page whole and are freed once, by their owner; a
// whole exam's worth of requests leaves no reply behind.
#include "zvexamtab.h"
#include "zvclienttestenv.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tzvgeneraldialog.h"
#include "zvexamwebpage.h"
#include "zvnetworkaccessmanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QNetworkReply>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWebFrame>

using ZvClientTest::HttpServer;
using ZvClientTest::examPageOf;

namespace {

// The page's requests: ask(first, count) sends count requests to
// held<first>..., each answer kept in got.
const QByteArray kPage = "<html><body><script>"
                         "var got = [];"
                         "function ask(first, count) {"
                         "  for (var i = first; i < first + count; ++i) {"
                         "    var r = new XMLHttpRequest(); r.open('GET', '/held' + i, true);"
                         "    r.onreadystatechange = function () { if (this.readyState === 4) got.push(this.responseText); };"
                         "    r.send(); } }"
                         "</script>page</body></html>";

// Every reply of the page manager from now on, to see whether its owner
// freed it.
class ReplyWatch : public QObject
{
public:
    ReplyWatch()
    {
        connect(commonInstance->netManager, &QNetworkAccessManager::finished, this,
                [this](QNetworkReply *reply) { replies << QPointer<QNetworkReply>(reply); });
    }
    int finished() const { return replies.size(); }
    int alive() const
    {
        int n = 0;
        for (const auto &reply : replies)
            n += reply ? 1 : 0;
        return n;
    }

private:
    QList<QPointer<QNetworkReply>> replies;
};

// Inside the modal window that opens next: lets the held answers go, waits
// until the replies have ended and a while after (the window still open),
// then answers it as the candidate does.
class AnswerAfterReplies : public QObject
{
public:
    AnswerAfterReplies(HttpServer &server, const ReplyWatch &watch, int replies)
    {
        connect(&timer, &QTimer::timeout, this, [this, &server, &watch, replies] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (!released) {
                seen = true;
                server.releaseHeld();
                released = true;
                return;
            }
            if (watch.finished() < replies) {
                clock.start();
                return;
            }
            if (clock.elapsed() < 500)
                return;
            if (auto *dialog = qobject_cast<TZVgeneralDialog *>(modal))
                dialog->okclicked();
            else if (auto *input = qobject_cast<QInputDialog *>(modal))
                input->accept();
            answered = true;
            timer.stop();
        });
        clock.start();
        timer.start(50);
    }
    bool seen = false;
    bool released = false;
    bool answered = false;

private:
    QTimer timer;
    QElapsedTimer clock;
};

} // namespace

class tst_PageReplies : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    HttpServer server;

    static QVariant js(ZvExamWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

    // A client window showing the test page; its page once loaded.
    ZvExamWebPage *openPage(MainWindow *&window)
    {
        window = new MainWindow(nullptr);
        window->setWindowTitle("JQ(V2.29)");
        window->show();
        window->addpage(server.url("page.html"));
        ZvExamWebPage *page = examPageOf(window, window->ui->tabbrowerWidget->count() - 1);
        if (!page || !QTest::qWaitFor([&] { return js(page, "typeof ask").toString() == "function"; }, 30000))
            return nullptr;
        return page;
    }

    // Held answers for count new request names (no cache has them); the first one's number.
    int holdAnswers(int count)
    {
        const int first = next;
        next += count;
        for (int i = first; i < first + count; ++i) {
            HttpServer::Answer &answer = server.answers["held" + QByteArray::number(i)];
            answer.body = "answer " + QByteArray::number(i);
            answer.held = true;
        }
        return first;
    }

    int next = 0;

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        // The test server is the configured exam site.
        QVERIFY(ZvClientTest::writeExamSite(clientDir.path(), server.url()));
        ZvClientTest::useFolder(clientDir.path() + "/");
        ZvExamWebPage::install();
        server.answers["page.html"].body = kPage;
        server.answers["other.html"].body = "<html><body>other</body></html>";
    }

    void cleanupTestCase()
    {
        ZvWebPage::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
    }

    // The page's replies end while a modal window is open; answered, the page
    // gets every answer and each reply is freed by its owner.
    void repliesEndingWhileAWindowIsOpen_data()
    {
        QTest::addColumn<QString>("opens");
        QTest::newRow("page's alert") << "alert('a')";
        QTest::newRow("page's confirm") << "window.confirmed = confirm('c')";
        QTest::newRow("page's prompt") << "window.prompted = prompt('p', 'x')";
        QTest::newRow("client's own message") << "";
    }

    void repliesEndingWhileAWindowIsOpen()
    {
        QFETCH(QString, opens);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openPage(window);
        QVERIFY(page);
        ReplyWatch watch;
        const int first = holdAnswers(3);
        js(page, QString("got = []; ask(%1, 3)").arg(first));
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 3, 30000);
        AnswerAfterReplies answer(server, watch, 3);
        if (opens.isEmpty()) {
            QTimer::singleShot(0, window, [window] { window->messageDialog->showcodemessage(3, QString(), false, 0, 0); });
        } else {
            js(page, "setTimeout(function () { " + opens + "; window.after = got.length; }, 0)");
        }
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 60000);
        QVERIFY(answer.seen);
        QTRY_COMPARE_WITH_TIMEOUT(js(page, "got.length").toInt(), 3, 30000);
        QStringList got = js(page, "got").toStringList();
        QStringList expected;
        for (int i = first; i < first + 3; ++i)
            expected << "answer " + QString::number(i);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        if (opens.contains("confirm"))
            QCOMPARE(js(page, "window.confirmed").toBool(), true);
        if (opens.contains("prompt"))
            QCOMPARE(js(page, "window.prompted").toString(), QString("x"));
        QTRY_COMPARE_WITH_TIMEOUT(watch.alive(), 0, 30000);
        window->close();
    }

    // Replies that end while their page goes (the page leaves, or its tab
    // closes while it loads) are freed once, without harm to the window.
    void repliesOfAPageThatGoes_data()
    {
        QTest::addColumn<bool>("closeTab");
        QTest::newRow("page leaves") << false;
        QTest::newRow("tab closes") << true;
    }

    void repliesOfAPageThatGoes()
    {
        QFETCH(bool, closeTab);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openPage(window);
        QVERIFY(page);
        ReplyWatch watch;
        if (closeTab) {
            // A second tab whose page is still loading.
            server.answers["slow.html"] = HttpServer::Answer{"200 OK", kPage, false, false, true};
            window->addpage(server.url("slow.html"));
            QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, 30000);
            const int tabs = window->ui->tabbrowerWidget->count();
            // The tab's close button, as the candidate clicks it.
            QWidget *close = window->ui->tabtitlebrowerWidget->tabBar()->tabButton(tabs - 1, QTabBar::RightSide);
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
            QCOMPARE(window->ui->tabbrowerWidget->count(), tabs - 1);
        } else {
            js(page, QString("ask(%1, 3)").arg(holdAnswers(3)));
            QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 3, 30000);
            page->mainFrame()->load(QUrl(server.url("other.html")));
            QTRY_VERIFY_WITH_TIMEOUT(js(page, "document.body ? document.body.textContent : ''").toString() == "other",
                                     30000);
        }
        server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(watch.finished() > 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(watch.alive(), 0, 30000);
        // The window goes on: a new request of its page is answered.
        server.answers["after.html"].body = "<html><body>after</body></html>";
        page->mainFrame()->load(QUrl(server.url("after.html")));
        QTRY_VERIFY_WITH_TIMEOUT(js(page, "document.body ? document.body.textContent : ''").toString() == "after",
                                 30000);
        window->close();
    }

    // A whole exam's worth of requests (saves and time requests) leaves no
    // reply behind.
    void wholeExamOfRepliesIsFreed()
    {
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openPage(window);
        QVERIFY(page);
        ReplyWatch watch;
        const int total = 600;
        const int first = next;
        next += total;
        for (int i = first; i < first + total; ++i)
            server.answers["held" + QByteArray::number(i)].body = "answer " + QByteArray::number(i);
        js(page, "got = []");
        for (int batch = 0; batch < total / 50; ++batch) {
            js(page, QString("ask(%1, 50)").arg(first + batch * 50));
            QTRY_COMPARE_WITH_TIMEOUT(js(page, "got.length").toInt(), (batch + 1) * 50, 60000);
        }
        QCOMPARE(watch.finished(), total);
        QTRY_COMPARE_WITH_TIMEOUT(watch.alive(), 0, 30000);
        window->close();
    }
};

ZV_TEST(tst_PageReplies)
#include "tst_pagereplies.moc"
