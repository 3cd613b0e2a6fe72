// The server's web view and page object on the program's own window,
// started from an empty program folder: which pages see "zvplus", what its
// queries answer, and where links and new-window requests load.
#include "zvtest.h"
#include "zvapptestenv.h"
#include "mainwindow.h"
#include "zvwebview.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebFrame>
#include <QtTest/QtTest>
#include <memory>

namespace {
// Another web server: answers every GET with a small page and counts paths.
class OtherOrigin : public QTcpServer
{
public:
    OtherOrigin()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    const QList<QByteArray> words = head.split(' ');
                    if (words.size() > 1 && words[0] == "GET")
                        hits[QString::fromLatin1(words[1])] += 1;
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                  "<html><body>other</body></html>");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const { return QString("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
    QHash<QString, int> hits;
};
}

class tst_ZvWebView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    std::unique_ptr<MainWindow> window;

    QVariant eval(const QString &script)
    {
        return window->webpage->mainFrame()->evaluateJavaScript(script);
    }

    bool waitLoaded(QSignalSpy &spy)
    {
        return !spy.isEmpty() || spy.wait(15000);
    }

    void writePage(const QString &name, const QString &html)
    {
        QFile file(appdir + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
    }

private slots:
    // One window for all cases, as a school starts it once.
    void initTestCase()
    {
        // A program folder never set up.
        env = std::make_unique<ZvAppTestEnv>();
        QVERIFY(env->prepareServerFolder(false));
        commoninstance->init();
        window = std::make_unique<MainWindow>();
        QVERIFY(window->initui());
        QSignalSpy loaded(window->webview, &QWebView::loadFinished);
        QVERIFY(window->initdata()); // no client.xml: step 1
        QVERIFY(waitLoaded(loaded));
        QVERIFY(window->webview->url().toString().endsWith("zvproxydata/setroom-step1.html"));
    }

    void cleanupTestCase()
    {
        window.reset();
        env.reset();
    }

    void testPublishedTo_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("sees");
        QTest::newRow("set-up step 1") << "zvproxydata/setroom-step1.html" << true;
        QTest::newRow("this server's teacher page") << "http://127.0.0.1:PORT/teacher/teacher.html" << true;
        QTest::newRow("a file beside zvproxydata") << "other.html" << false;
        QTest::newRow("a name starting like zvproxydata") << "zvproxydata2/page.html" << false;
        QTest::newRow("another web server") << "OTHER" << false;
    }

    void testPublishedTo()
    {
        QFETCH(QString, page);
        QFETCH(bool, sees);
        OtherOrigin other;
        QDir(appdir).mkpath("zvproxydata2");
        writePage("other.html", "<html><body>x</body></html>");
        writePage("zvproxydata2/page.html", "<html><body>x</body></html>");
        QString url = page;
        if (page == "OTHER")
            url = other.url("/page.html");
        else if (page.startsWith("http"))
            url.replace("PORT", QString::number(env->httpPort));
        else
            url = QUrl::fromLocalFile(appdir + page).toString();
        QSignalSpy loaded(window->webview, &QWebView::loadFinished);
        window->seturl(url);
        QVERIFY(waitLoaded(loaded));
        QCOMPARE(window->webview->url().toString(), url);
        QCOMPARE(eval("typeof zvplus").toString(), QString(sees ? "object" : "undefined"));
        if (sees) {
            QCOMPARE(eval("zvplus.getserversion()").toString(), QString("1.76"));
            QCOMPARE(eval("zvplus.getservertype()").toString(), QString("OK"));
            QCOMPARE(eval("zvplus.loadsoftname()").toString(), QString());
        }
    }

    void testSoftList()
    {
        QDir(appdir).mkpath("config");
        writePage("config/soft.da", "Word,文字处理\r\nExcel,表格");
        QSignalSpy loaded(window->webview, &QWebView::loadFinished);
        window->showsetroompage();
        QVERIFY(waitLoaded(loaded));
        QCOMPARE(eval("zvplus.loadsoftname()").toString(), QString("Word,文字处理\r\nExcel,表格"));
    }

    void testLinksLoadInTheView_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("main-frame link") << "document.getElementById('go').click()";
        QTest::newRow("new-window link") << "document.getElementById('blank').click()";
        QTest::newRow("window.open") << "window.open('TARGET')";
        QTest::newRow("loadurl") << "zvplus.loadurl('TARGET')";
    }

    void testLinksLoadInTheView()
    {
        QFETCH(QString, script);
        OtherOrigin other;
        const QString target = other.url("/target.html");
        writePage("zvproxydata/links.html", QString("<html><body><a id='go' href='%1'>go</a>"
                                                    "<a id='blank' target='_blank' href='%1'>new</a></body></html>")
                                                .arg(target));
        QSignalSpy first(window->webview, &QWebView::loadFinished);
        window->seturl(appdir + "zvproxydata/links.html");
        QVERIFY(waitLoaded(first));
        QCOMPARE(eval("typeof zvplus").toString(), QString("object"));
        QSignalSpy loaded(window->webview, &QWebView::loadFinished);
        eval(QString(script).replace("TARGET", target));
        QVERIFY(waitLoaded(loaded));
        QCOMPARE(window->webview->url().toString(), target);
        QCOMPARE(other.hits.value("/target.html"), 1);
        // The other origin's document does not see the page object.
        QCOMPARE(eval("typeof zvplus").toString(), QString("undefined"));
    }
};

ZV_TEST(tst_ZvWebView)
#include "tst_zvwebview.moc"
