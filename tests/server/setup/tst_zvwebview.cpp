// The server's web view and page object on the program's own window,
// started from an empty program folder: which pages see "zvplus", what its
// queries answer, and where links and new-window requests load; the set-up
// pages' steps against the central stand-in, read from the pages.
#include "zvtest.h"
#include "zvapptestenv.h"
#include "mainwindow.h"
#include "tzvproxybasenetworkinfo.h"
#include "ui_mainwindow.h"
#include "zvcentralprocess.h"
#include "zvhttpcall.h"
#include "zvwebview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
                // The browser closes the link once it has read the page: a
                // peer closing first can be taken for one gone before it
                // answered, and the request is sent again.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                    socket->setProperty("head", head);
                    if (!head.contains("\r\n\r\n"))
                        return;
                    socket->setProperty("head", QByteArray());
                    const QList<QByteArray> words = head.split(' ');
                    if (words.size() > 1 && words[0] == "GET")
                        hits[QString::fromLatin1(words[1])] += 1;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const { return QString("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
    QHash<QString, int> hits;
    QByteArray body = "<html><body>other</body></html>";
};
}

class tst_ZvWebView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    std::unique_ptr<MainWindow> window;
    QTemporaryDir centraldata;
    ZvCentralProcess central;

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

    // The stand-in, whose school has besides 301机房 the rooms "301" and
    // "302'<b>".
    void startCentral()
    {
        if (!central.process.processId()) {
            QVERIFY(ZvAppTestEnv::copyTree(ZvTest::buildDir() + "/tools/central/demo", centraldata.path()));
            QFile file(centraldata.filePath("school.json"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonObject school = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            QJsonArray rooms = school.value("rooms").toArray();
            rooms.append(QJsonObject{{"guid", "G2"}, {"name", "302'<b>"}, {"sign", "ROOM-302"}, {"machinecount", 12}});
            // After 301机房, which holds its name: the room by its exact name only.
            rooms.append(QJsonObject{{"guid", "G3"}, {"name", "301"}, {"sign", "ROOM-9"}, {"machinecount", 9}});
            school.insert("rooms", rooms);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(school).toJson());
            file.close();
            QVERIFY(central.start({"--data", centraldata.path()}));
        }
    }

    // Step 1 (online), then step 2 shown.
    void toStepTwo()
    {
        QFile::remove(appdir + "client.xml");
        QSignalSpy first(window->webview, &QWebView::loadFinished);
        window->showsetroompage();
        QVERIFY(waitLoaded(first));
        QVERIFY(runAndLoad("document.getElementById('nextstep').click()"));
        QVERIFY(window->webview->url().toString().endsWith("zvproxydata/setroom-step2.html"));
    }

    // The page's loads: the script run, then the new document waited for.
    bool runAndLoad(const QString &script)
    {
        QSignalSpy loaded(window->webview, &QWebView::loadFinished);
        eval(script);
        return waitLoaded(loaded);
    }

private slots:
    // One window for all cases, as a school starts it once.
    void initTestCase()
    {
        // A program folder never set up.
        env = std::make_unique<ZvAppTestEnv>();
        QVERIFY(env->prepareServerFolder(false));
        // The pages and the components as the program folder holds them.
        QVERIFY(ZvAppTestEnv::copyTree(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath(), appdir));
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

    // Steps 1 to 3 in the pages against the stand-in, whose school has
    // besides 301机房 the rooms "301" and "302'<b>": the tip a failure shows,
    // the room lists as text, the room's guid by its exact name.
    void testSetUpSteps_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("guid");
        QTest::newRow("wrong password") << "wrong" << QString() << "帐号或密码错误" << QString();
        QTest::newRow("请选择 as room") << "demo301" << "请选择" << QString() << QString();
        QTest::newRow("a room named like the start of another") << "demo301" << "301" << QString() << "G3";
        QTest::newRow("quote and markup in the name") << "demo301" << "302'<b>" << QString() << "G2";
    }

    void testSetUpSteps()
    {
        QFETCH(QString, password);
        QFETCH(QString, room);
        QFETCH(QString, tip);
        QFETCH(QString, guid);
        startCentral();
        if (QTest::currentTestFailed())
            return;
        QFile::remove(appdir + "client.xml");
        QSignalSpy first(window->webview, &QWebView::loadFinished);
        window->showsetroompage();
        QVERIFY(waitLoaded(first));
        QVERIFY(!window->ui->menu_data->isEnabled());
        // Step 1: 离线考试, 下一步.
        QVERIFY(runAndLoad("document.getElementById('offline').checked = true;"
                           "document.getElementById('nextstep').click()"));
        QVERIFY(window->webview->url().toString().endsWith("zvproxydata/setroom-step2.html"));
        QCOMPARE(window->settingsrecord()->GETdbstate(), 1);
        // Step 2: the account typed with blanks around it.
        const QString fill = QString("document.getElementById('usercode').value = ' 100001 ';"
                                     "document.getElementById('userpasswd').value = '%1';"
                                     "document.getElementById('testcenterIP').value = '%2';")
                                 .arg(password, central.url(QString()).mid(7));
        if (!tip.isEmpty()) {
            eval(fill + "document.getElementById('nextstep').click()");
            QCOMPARE(eval("document.getElementById('errortip').textContent").toString(), tip);
            QCOMPARE(eval("document.getElementById('nextstep').textContent").toString(), QString("下一步"));
            QVERIFY(window->webview->url().toString().endsWith("zvproxydata/setroom-step2.html"));
            QCOMPARE(eval("zvplus.loginServer('100001', 'wrong', 'x')").toString(), QString("ERR"));
            return;
        }
        QVERIFY(runAndLoad(fill + "document.getElementById('nextstep').click()"));
        QCOMPARE(window->webview->url(), QUrl::fromLocalFile(appdir + "zvproxydata/setroom-step3.html"));
        QCOMPARE(window->settingsrecord()->GETdbstate(), 1); // kept across the login
        // Step 3: the lists as text, the management address hidden.
        const QString texts = "Array.prototype.map.call(document.getElementById('%1').options,"
                              "function (o) { return o.text + '=' + o.value; }).join('|')";
        QCOMPARE(eval(texts.arg("roomlist")).toString(),
                 QString("请选择=请选择|301机房=301机房|302'<b>=302'<b>|301=301"));
        QVERIFY(eval(texts.arg("IpList")).toString().startsWith("请选择=请选择|"));
        QCOMPARE(eval("document.getElementById('mIpLabel').style.display").toString(), QString("none"));
        const QString choose = QString("document.getElementById('roomlist').selectedIndex = %1;"
                                       "document.getElementById('IpList').selectedIndex = 1;")
                                   .arg(room == "请选择" ? 0 : room == "301" ? 3 : 2);
        if (guid.isEmpty()) {
            // 请选择 is refused by the page before the program is asked.
            eval(choose + "document.getElementById('endbtn').click()");
            QCOMPARE(eval("document.activeElement.id").toString(), QString("roomlist"));
            eval("zvplus.saveData('请选择', '10.0.0.1', '')");
            QCOMPARE(eval("document.getElementById('errortip').textContent").toString(), QString("考场信息错误。"));
            QVERIFY(!QFile::exists(appdir + "client.xml"));
            return;
        }
        QVERIFY(runAndLoad(choose + "document.getElementById('endbtn').click()"));
        TZVProxyBaseNetWorkInfo saved;
        QCOMPARE(saved.Readclientxml(appdir + "client.xml"), QString("+OK"));
        QCOMPARE(saved.getroomname(), room);
        QCOMPARE(saved.getroomguid(), guid);
        QCOMPARE(saved.getusername(), QString("100001"));
        QCOMPARE(saved.GETdbstate(), 1);
        QVERIFY(window->webview->url().toString().contains(
            QString(":%1/teacher/teacher.html?usercode=100001&userpasswd=demo301").arg(env->httpPort)));
        QVERIFY(window->ui->menu_data->isEnabled());
        QCOMPARE(eval("zvplus.getservertype()").toString(), QString("OK"));
        // The teacher page sees zvplus, but the set-up steps do not act for it.
        QCOMPARE(eval("typeof zvplus").toString(), QString("object"));
        const int asked = zvHttpCall(central.url("zvtest/time/requests"), QString(), true, 10000).mid(3).toInt();
        QCOMPARE(eval(QString("zvplus.loginServer('100001', 'demo301', '%1')").arg(central.url(QString()).mid(7))).toString(),
                 QString("ERR"));
        QCOMPARE(zvHttpCall(central.url("zvtest/time/requests"), QString(), true, 10000).mid(3).toInt(), asked);
    }

    // While the login waits on the network, another call answers "ERR"
    // and asks nothing.
    void testLoginWaitsAlone()
    {
        toStepTwo();
        if (QTest::currentTestFailed())
            return;
        QTcpServer held; // takes the request and answers only once the second call ran
        QVERIFY(held.listen(QHostAddress::LocalHost));
        int posts = 0; // sign-on requests received
        int duringSecond = -1;
        QString second;
        const QString call = QString("zvplus.loginServer('100001', 'demo301', '127.0.0.1:%1')").arg(held.serverPort());
        connect(&held, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = held.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                    if (!socket->readAll().contains("POST /processdata.ashx"))
                        return;
                    if (++posts > 1) {
                        socket->close(); // a resend after the close
                        return;
                    }
                    QTimer::singleShot(50, socket, [&, socket] {
                        second = eval(call).toString();
                        duringSecond = posts;
                        socket->close(); // the first call then fails
                    });
                });
            }
        });
        QCOMPARE(eval(call).toString(), QString("ERR"));
        QCOMPARE(second, QString("ERR"));
        QCOMPARE(duringSecond, 1);
        QCOMPARE(eval("document.getElementById('errortip').textContent").toString(), QString("网络繁忙，请稍后重试。"));
    }

    // The room's standby account: step 3 asks for the management machine,
    // whose network check must answer; the teacher page then comes from it
    // and the server calls itself a standby.
    void testStandbySetUp()
    {
        startCentral();
        if (QTest::currentTestFailed())
            return;
        OtherOrigin manager;
        manager.body = "OK+";
        toStepTwo();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(runAndLoad(QString("document.getElementById('usercode').value = '100001b';"
                                   "document.getElementById('userpasswd').value = 'demo301b';"
                                   "document.getElementById('testcenterIP').value = '%1';"
                                   "document.getElementById('nextstep').click()")
                               .arg(central.url(QString()).mid(7))));
        QCOMPARE(window->webview->url(), QUrl::fromLocalFile(appdir + "zvproxydata/setroom-step3.html"));
        QCOMPARE(eval("document.getElementById('mIpLabel').style.display").toString(), QString());
        const QString address = manager.url(QString()).mid(7);
        QVERIFY(runAndLoad(QString("document.getElementById('roomlist').selectedIndex = 1;"
                                   "document.getElementById('IpList').selectedIndex = 1;"
                                   "document.getElementById('manageIp').value = ' %1 ';"
                                   "document.getElementById('endbtn').click()")
                               .arg(address)));
        QCOMPARE(manager.hits.value("/networkcheck.ashx"), 1);
        TZVProxyBaseNetWorkInfo saved;
        QCOMPARE(saved.Readclientxml(appdir + "client.xml"), QString("+OK"));
        QCOMPARE(saved.getmanagerip(), "http://" + address + "/");
        QCOMPARE(saved.getroomname(), QString("301机房"));
        // The standby serves under the room's account, which the
        // management machine takes on its teacher page.
        QCOMPARE(saved.getusername(), QString("100001"));
        QCOMPARE(window->webview->url().toString(),
                 "http://" + address + "/teacher/teacher.html?usercode=100001&userpasswd=demo301");
        QCOMPARE(eval("zvplus.getservertype()").toString(), QString("BACK"));
    }
};

ZV_TEST(tst_ZvWebView)
#include "tst_zvwebview.moc"
