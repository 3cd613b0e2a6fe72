// The page object appclient: the drawing of question ids from a fixture bank
// through page script, the login password kept in memory for trusted pages,
// the address checks against the demo room server and the central stand-in,
// the catalogue of a module, files kept inside the client's folder, uploads,
// downloads, documents and programs, and the component update.
#include "zvclienttestenv.h"
#include "zvreadonlyfolder.h"
#include "zvdemoroomserver.h"
#include "zvqbankfixture.h"

#include "../tools/central/zvcentralprocess.h"
#include "jqentry.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "tzvgeneraldialog.h"
#include "zvappclient.h"
#include "zvexamwebpage.h"
#include "zvlibrary.h"
#include "zvwebview.h"

#include <QApplication>
#include <QDirIterator>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebFrame>

#include <csignal>

using ZvClientTest::HttpServer;

namespace {

using ZvClientTest::freePort;

// Closes every modal message as it appears and keeps its text.
class MessageCloser : public QObject
{
public:
    MessageCloser()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            if (auto *dialog = qobject_cast<TZVgeneralDialog *>(QApplication::activeModalWidget())) {
                texts << (dialog->textlabel ? dialog->textlabel->text() : QString());
                dialog->okclicked();
            }
        });
        timer.start(50);
    }
    QStringList texts;
    QTimer timer;
};

QString readFile(const QString &path)
{
    return ZvCommon::getStrFromFile(path);
}

bool writeScript(const QString &path, const QString &marker)
{
    if (!ZvCommon::WriteStrFromFile(path, "#!/bin/sh\necho started > '" + marker + "'\n"))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class tst_AppClient : public QObject
{
    Q_OBJECT

    QString folder; // the client's folder (appPath)
    QTemporaryDir outside;
    ZvCentralProcess central;
    QString savedAppXml;
    MainWindow *window = nullptr; // kept: the window owns the shared services

    MainWindow *theWindow()
    {
        if (!window) {
            window = new MainWindow(nullptr);
            window->setWindowTitle("JQ(V2.29)");
        }
        return window;
    }

    ZvClientTest::DemoRoomServer room;

    QString roomUrl(const QString &path = QString()) const
    {
        return room.url(path);
    }

    // A page of the client showing url, with its appclient.
    static ZvExamWebPage *pageAt(const QString &url)
    {
        auto *view = new ZvWebView(nullptr);
        auto *page = qobject_cast<ZvExamWebPage *>(view->page());
        if (!page)
            return nullptr;
        QSignalSpy loaded(page, &QWebPage::loadFinished);
        page->mainFrame()->load(QUrl(url));
        if (!loaded.wait(20000))
            return nullptr;
        return page;
    }

    static QVariant js(QWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

    void writeAppXml(const QString &first, const QString &second)
    {
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "config/app.xml",
                                           "<root><group id=\"quvoma\"><item id=\"quvoma-1\" url=\"" + first
                                               + "\" type=\"0\">考试登录</item><item id=\"quvoma-2\" url=\"" + second
                                               + "\" type=\"0\">考务系统</item></group></root>"));
    }

private slots:
    void initTestCase()
    {
        folder = ZvClientTest::programFolder();
        ZvClientTest::useFolder(folder);
        savedAppXml = readFile(folder + "config/app.xml");
        QVERIFY(ZvQbankFixture::writeBank(folder + "monitoring.db"));
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "web/qbank.html", QString("<html><body>bank</body></html>")));
        ZvExamWebPage::install();
        ZvAppClient::install();

        // The demo room server, started from its folder.
        const QString failure = room.start({}, false);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(central.start());
    }

    void cleanupTestCase()
    {
        ZvWebPage::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        TzvConfigType::setFactory(nullptr);
        QFile::remove(folder + "monitoring.db");
        QFile::remove(folder + "web/qbank.html");
        ZvCommon::WriteStrFromFile(folder + "config/app.xml", savedAppXml);
        central.stop();
        room.stop();
    }

    // A page of the client's own web folder draws from the bank through
    // appclient, as the authoring pages do.
    void getqguidFromPageScript()
    {
        ZvExamWebPage *page = pageAt(QUrl::fromLocalFile(folder + "web/qbank.html").toString());
        QVERIFY(page);
        QCOMPARE(js(page, "typeof appclient").toString(), QString("object"));
        const QString criteria =
            "{\"data\":[{\"interactiontype\":3,\"difficulty\":5,\"knowledgeguid\":\"K1\",\"begintime\":\"2024-05-01\","
            "\"endtime\":\"2024-05-31\"},{\"interactiontype\":7,\"difficulty\":1,\"precision\":1,\"begintime\":"
            "\"2024-05-01\",\"endtime\":\"2024-05-31\",\"CommitList\":[{\"sectionid\":1,\"itemid\":2},"
            "{\"sectionid\":3,\"itemid\":4}]}]}";
        const QString answer = js(page, "appclient.getqguid('" + criteria + "')").toString();
        QCOMPARE(answer, QString("{\"data\":{\"3\":\"Q1,Q5\",\"7\":\"O1\"}}"));
        // The records stay with the page object for the next call.
        QCOMPARE(js(page, "appclient.getqguid('{\"data\":[{\"interactiontype\":28,\"begintime\":\"2024-05-01\","
                          "\"endtime\":\"2024-05-31\"}]}')").toString(),
                 QString("{\"data\":{\"28\":\"N1\"}}"));
        page->view()->deleteLater();
    }

    // The password is kept in memory and given to trusted pages only.
    void passwordOnlyForTrustedPages()
    {
        ZvExamWebPage *page = pageAt(QUrl::fromLocalFile(folder + "web/qbank.html").toString());
        QVERIFY(page);
        const QString secret = "S3cret-'pw";
        js(page, "appclient.setUserinfo('candidate', \"" + secret + "\")");
        QCOMPARE(js(page, "appclient.getLoginname()").toString(), QString("candidate"));
        QCOMPARE(js(page, "appclient.getPassword()").toString(), secret);
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (QFileInfo(path).size() < 1000000)
                QVERIFY2(!ZvCommon::getByteArrayFromFile(path).contains(secret.toUtf8()), qPrintable(path));
        }
        auto *client = qobject_cast<ZvAppClient *>(page->configObject);
        QVERIFY(client);
        // The same object while its page shows another origin.
        HttpServer other;
        other.answers["p.html"].body = "<html><body>other</body></html>";
        QSignalSpy loaded(page, &QWebPage::loadFinished);
        page->mainFrame()->load(QUrl(other.url("p.html")));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(js(page, "typeof appclient").toString(), QString("undefined"));
        QCOMPARE(client->getPassword(), QString());
        QCOMPARE(client->getLoginname(), QString("candidate"));
        ZvAppClient loose; // no page: nobody to answer
        loose.setUserinfo("a", "b");
        QCOMPARE(loose.getPassword(), QString());
        page->view()->deleteLater();
    }

    // Address checks against the demo room server (target 0) and the
    // central stand-in (target 1); only an expected answer is stored.
    void connectserverStoresCheckedAddresses()
    {
        writeAppXml("http://old.room/", "http://old.central/");
        ZvAppClient client;
        QCOMPARE(client.connectserver(roomUrl(), 0, "+OK"), QString("+OK"));
        QCOMPARE(client.showip(0), roomUrl());
        QCOMPARE(client.showip(1), QString("http://old.central/"));
        QCOMPARE(client.connectserver(central.url(""), 1, "+OK"), QString("+OK"));
        QCOMPARE(client.showip(1), central.url(""));
        QCOMPARE(client.showip(2), QString());

        // Another answer comes back as it is, and nothing is stored.
        const QString before = readFile(folder + "config/app.xml");
        QCOMPARE(client.connectserver(central.url(""), 1, "OK+"), QString("+OK"));
        QCOMPARE(readFile(folder + "config/app.xml"), before);
        // An error status counts as no answer.
        QCOMPARE(client.connectserver(central.url(""), 0, "+OK"), QString("连接超时"));
        QCOMPARE(readFile(folder + "config/app.xml"), before);
    }

    // A checked address that cannot be stored (read-only config folder) is
    // reported, and the stored addresses stay as they were.
    void connectserverKeepsAppXmlWhenTheWriteFails()
    {
        writeAppXml("http://old.room/", "http://old.central/");
        const QString before = readFile(folder + "config/app.xml");
        ZvAppClient client;
        {
            ZvTest::ReadOnlyFolder locked(folder + "config");
            QVERIFY(locked.holds());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^写入文件失败: .*app\\.xml"));
            QCOMPARE(client.connectserver(roomUrl(), 0, "+OK"), QString("保存失败"));
        }
        QCOMPARE(readFile(folder + "config/app.xml"), before);
        QCOMPARE(QDir(folder + "config").entryList({"app.xml*"}, QDir::Files | QDir::Hidden), QStringList{"app.xml"});
    }

    void connectserverTimesOut_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::newRow("expecting text") << "+OK";
        QTest::newRow("expecting nothing") << "";
    }

    void connectserverTimesOut()
    {
        QFETCH(QString, expected);
        writeAppXml("http://old.room/", "http://old.central/");
        HttpServer silent;
        silent.answers["checkproxy.ashx"].silent = true;
        ZvAppClient client;
        QCOMPARE(client.connectserver(silent.url(), 0, expected), QString("连接超时"));
        QCOMPARE(client.showip(0), QString("http://old.room/"));
        QCOMPARE(client.connectserver("file:///etc/", 0, expected), QString("连接超时"));
        QCOMPARE(client.showip(0), QString("http://old.room/"));
    }

    void showipWithoutAppXml()
    {
        const QString saved = readFile(folder + "config/app.xml");
        QFile::remove(folder + "config/app.xml");
        ZvAppClient client;
        QCOMPARE(client.showip(0), QString());
        QCOMPARE(client.opennewtab(), QString("ERR"));
        ZvCommon::WriteStrFromFile(folder + "config/app.xml", saved);
    }

    // The catalogue of a module from the central stand-in, escaped, cached.
    void catalogueOfAModule()
    {
        ZvAppClient client;
        const QString base = central.url("").chopped(1);
        const QString expected =
            "[{\"name\":\"单元格\",\"sectionid\":1,\"data\":[{\"name\":\"字体\",\"itemid\":2},{\"name\":\"对齐\","
            "\"itemid\":3}]},{\"name\":\"公式&函数 \\\"求和\\\"\",\"sectionid\":3,\"data\":[{\"name\":\"求和\","
            "\"itemid\":4}]},{\"name\":\"图表\",\"sectionid\":5,\"data\":[]}]";
        const QString catalogue = client.getAAmtypejson(7, base);
        QCOMPARE(catalogue, expected);
        QJsonParseError error;
        QJsonDocument::fromJson(catalogue.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Type 19 has no module: the service answers nothing, nothing is kept.
        QCOMPARE(client.getAAmtypejson(19, base), QString());
        // A second object answers from the process's cache.
        ZvAppClient other;
        QCOMPARE(other.getAAmtypejson(7, "http://127.0.0.1:1"), expected);
        QCOMPARE(other.getAAmtypejson(19, "http://127.0.0.1:1"), QString());
    }

    // Page-given names stay inside the client's folder.
    void filesStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inside");
        QTest::newRow("plain") << "note" << true;
        QTest::newRow("sub folder") << "config/note" << true;
        QTest::newRow("parent") << "../note" << false;
        QTest::newRow("deep parent") << "config/../../note" << false;
        QTest::newRow("backslashes") << "..\\note" << false;
        QTest::newRow("absolute") << "/tmp/note" << false;
        QTest::newRow("link out") << "lnk/note" << false;
    }

    void filesStayInsideTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, inside);
        QFile::remove(folder + "lnk");
        QVERIFY(QFile::link(outside.path(), folder + "lnk"));
        ZvAppClient client;
        client.savequestion("text", name);
        client.SaveFile("file", name + ".txt");
        const QString target = QDir::cleanPath(QDir(folder).absoluteFilePath(QString(name).replace('\\', '/')));
        QCOMPARE(QFile::exists(ZvAppClient::dataPath(name + ".da", false)), inside);
        QCOMPARE(client.checkFileExist(QFileInfo(name).fileName(), QFileInfo(name).path()), inside);
        QCOMPARE(client.getfile(name + ".txt"), inside ? QString("file") : QString());
        QVERIFY(QDir(outside.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFile::exists(QDir::cleanPath(folder + "../note.da")));
        QVERIFY(!QFile::exists("/tmp/note.da") || !inside);
        if (inside) {
            QCOMPARE(readFile(target + ".da"), QString("text"));
            QFile::remove(target + ".da");
            QFile::remove(target + ".txt");
        }
        QFile::remove(folder + "lnk");
    }

    void savedFilesAndLists()
    {
        ZvAppClient client;
        client.SaveStatistics("stats", "stat1");
        QCOMPARE(readFile(folder + "stat1/stat1"), QString("stats"));
        QVERIFY(QDir().mkpath(folder + "papers"));
        client.savePaperquestion("p1", "one", "papers");
        client.savePaperquestion("p2", "two", "papers");
        client.savePaperquestion("p3", "three", "nofolder");
        QVERIFY(client.checkFileExist("one", "papers"));
        QVERIFY(!client.checkFileExist("three", "nofolder"));
        QCOMPARE(client.getfile(folder + "papers/one.da"), QString("p1"));
        QCOMPARE(client.getfile("/etc/hostname"), QString());
        ZvAppClient::pickDaFile = [this] { return folder + "papers/one.da"; };
        QStringList listed = client.getdirALLfilename().split(',');
        listed.sort();
        QCOMPARE(listed, (QStringList{folder + "papers/one.da", folder + "papers/two.da"}));
        ZvAppClient::pickDaFile = [] { return QString(); };
        QCOMPARE(client.getdirALLfilename(), QString());
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "config/soft.da", QString("word,excel")));
        QCOMPARE(client.loadsoftname(), QString("word,excel"));
        QDir(folder + "stat1").removeRecursively();
        QDir(folder + "papers").removeRecursively();
    }

    void uploadRemovesOnlyAfterAcceptance_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("removed");
        QTest::newRow("+OK") << QByteArray("+OK") << true;
        QTest::newRow("OK at the start") << QByteArray("OK") << false;
        QTest::newRow("error") << QByteArray("ERR no") << false;
    }

    void uploadRemovesOnlyAfterAcceptance()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, removed);
        HttpServer receiver;
        receiver.answers["up"].body = reply;
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "up.da", QString("答案")));
        ZvAppClient client;
        QCOMPARE(client.UploadFile(receiver.url("up"), "up.da"), QString::fromUtf8(reply));
        QCOMPARE(QFile::exists(folder + "up.da"), !removed);
        QCOMPARE(receiver.requests.size(), 1);
        QVERIFY(receiver.requests.first().endsWith(QString("答案").toUtf8().toBase64()));
        QCOMPARE(client.UploadFile(receiver.url("up"), "../up.da"), QString());
        QCOMPARE(receiver.requests.size(), 1);
        QFile::remove(folder + "up.da");
    }

    void downloadIntoTheFolder()
    {
        HttpServer source;
        source.answers["cfg"].body = "<config/>";
        ZvAppClient client;
        QCOMPARE(client.downFile(source.url("cfg"), "config/new.xml"), QString("OK"));
        QCOMPARE(readFile(folder + "config/new.xml"), QString("<config/>"));
        QCOMPARE(client.downFile(source.url("missing"), "config/none.xml"), QString("ERR"));
        QVERIFY(!QFile::exists(folder + "config/none.xml"));
        QCOMPARE(client.downFile(source.url("cfg"), "../escape.xml"), QString("ERR"));
        QVERIFY(!QFile::exists(QDir::cleanPath(folder + "../escape.xml")));
        QFile::remove(folder + "config/new.xml");
    }

    // Documents open with their application; programs named by pages never run.
    void openFileOpensDocumentsOnly()
    {
        QStringList opened;
        ZvAppClient::openDocument = [&opened](const QString &path) {
            opened << path;
            return true;
        };
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "doc.txt", QString("d")));
        QVERIFY(writeScript(folder + "tool.sh", outside.path() + "/ran"));
        ZvAppClient client;
        client.openFile("doc.txt", false);
        client.openFile(folder + "doc.txt", true);
        client.openFile(folder + "doc.txt", false);
        client.openFile("tool.sh", false);
        client.openFile("/bin/sh", true);
        client.openFile("missing.txt", false);
        QCOMPARE(opened, (QStringList{folder + "doc.txt", folder + "doc.txt"}));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(outside.path() + "/ran"));
        QFile::remove(folder + "doc.txt");
        QFile::remove(folder + "tool.sh");
    }

    // The fixed programs: ZVProxy by startapp, monitoring by saveLogininfo.
    void fixedProgramsStart()
    {
        QVERIFY(writeScript(folder + "ZVProxy", outside.path() + "/proxy"));
        QVERIFY(writeScript(folder + "monitoring", outside.path() + "/monitoring"));
        ZvAppClient client;
        client.startapp();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(outside.path() + "/proxy"), 10000);
        QCOMPARE(client.saveLogininfo("zone", "user"), QString("true"));
        QCOMPARE(readFile(folder + "zoneguid.da"), QString("zone,user"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(outside.path() + "/monitoring"), 10000);
        QFile::remove(folder + "zoneguid.da");
        QVERIFY(QDir().mkpath(folder + "zoneguid.da")); // cannot be written
        QCOMPARE(client.saveLogininfo("zone", "user"), QString("true"));
        QDir(folder + "zoneguid.da").removeRecursively();
        QFile::remove(folder + "ZVProxy");
        QFile::remove(folder + "monitoring");
        QFile::remove(outside.path() + "/proxy");
        QFile::remove(outside.path() + "/monitoring");
    }

    // A new component waits beside the old one and only when it loads and
    // names the announced version.
    void componentUpdate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("served"); // "component", "other", "nothing"
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("message");
        QTest::newRow("not newer") << "2000" << "component" << true << false << "";
        QTest::newRow("newer, loads, names it") << "2291" << "component" << true << true << "测评组件已更新，请重新启动JQ。";
        QTest::newRow("names another version") << "2300" << "component" << false << false << "下载文件失败请重试。";
        QTest::newRow("no component") << "2291" << "other" << false << false << "下载文件失败请重试。";
        QTest::newRow("nothing came") << "2291" << "nothing" << false << false << "下载文件失败请重试。";
    }

    void componentUpdate()
    {
        QFETCH(QString, version);
        QFETCH(QString, served);
        QFETCH(bool, result);
        QFETCH(bool, installed);
        QFETCH(QString, message);
        const QString component =
            QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath() + "/libProjectzvass.so";
        HttpServer source;
        if (served == "component")
            source.answers["dll"].body = ZvCommon::getByteArrayFromFile(component);
        else if (served == "other")
            source.answers["dll"].body = "not a library";
        QVERIFY(served == "nothing" || !source.answers["dll"].body.isEmpty());
        const QString update = ZvLibrary::mapPath(folder + "Projectzvass2.dll");
        QFile::remove(update);
        MainWindow *window = theWindow();
        window->dllVersion = 2000;
        int ended = 0;
        ZvAppClient::endClient = [&ended] { ++ended; };
        MessageCloser closer;
        ZvAppClient client;
        client.mainWindow = window;
        QCOMPARE(client.checkprodllverion(version, source.url("dll")), result);
        QCOMPARE(QFile::exists(update), installed);
        QCOMPARE(ended, installed ? 1 : 0);
        QCOMPARE(closer.texts, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(source.requests.size(), version == "2000" ? 0 : 1);
        QCOMPARE(QDir(folder).entryList({"libProjectzvass-*"}), QStringList());
        if (installed)
            QCOMPARE(ZvCommon::getByteArrayFromFile(update), ZvCommon::getByteArrayFromFile(component));
        QFile::remove(update);
        ZvAppClient::endClient = nullptr;
    }

    // JQ started from its folder: its first page draws from the folder's
    // bank through appclient and stores the answer beside it.
    void jqProgramDrawsFromItsBank()
    {
        QTemporaryDir jqFolder;
        QTemporaryDir sockets; // the client's channel of this program only
        const QString root = jqFolder.path() + "/";
        QVERIFY(ZvClientTest::copyClientFiles(jqFolder.path()));
        QVERIFY(ZvQbankFixture::writeBank(root + "monitoring.db"));
        QVERIFY(ZvCommon::WriteStrFromFile(root + "config/config.xml",
                                           QString("<config type=\"2\" updateurl=\"\" lastversion=\"2.29\"/>")));
        QVERIFY(ZvCommon::WriteStrFromFile(
            root + "web/aa.htm",
            QString("<html><body>aa<script>window.onload = function () {"
                    " var ids = appclient.getqguid('{\"data\":[{\"interactiontype\":3,\"difficulty\":5,"
                    "\"knowledgeguid\":\"K1\",\"begintime\":\"2024-05-01\",\"endtime\":\"2024-05-31\"}]}');"
                    " appclient.SaveFile(ids, 'drawn.txt'); };</script></body></html>")));
        QProcess jq;
        QVERIFY(ZvClientTest::startJq(jq, jqFolder.path(), sockets.path()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root + "drawn.txt"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(root + "drawn.txt"), QString("{\"data\":{\"3\":\"Q1,Q5\"}}"), 10000);
        ZvClientTest::stopJq(jq);
    }

    // The tab of the exam-affairs system opens only while no exam runs.
    void opennewtabOpensTheExamAffairsSite()
    {
        HttpServer site;
        site.answers["index.html"].body = "<html><body>kaowu</body></html>";
        writeAppXml(roomUrl(), site.url("index.html"));
        MainWindow *window = theWindow();
        window->show();
        auto *client = qobject_cast<ZvAppClient *>(window->configObject);
        QVERIFY(client);
        const int tabs = window->ui->tabbrowerWidget->count();
        QCOMPARE(client->opennewtab(), QString("+OK"));
        QCOMPARE(window->ui->tabbrowerWidget->count(), tabs + 1);
        window->examState = 1;
        QCOMPARE(client->opennewtab(), QString("+OK"));
        QCOMPARE(window->ui->tabbrowerWidget->count(), tabs + 1);
        window->examState = 0;
        writeAppXml(roomUrl(), "http");
        QCOMPARE(client->opennewtab(), QString("ERR"));
        window->hide();
    }
};

ZV_TEST(tst_AppClient)
#include "tst_appclient.moc"
