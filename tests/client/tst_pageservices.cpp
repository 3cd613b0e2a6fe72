// The exam page's services around the pages: a file link lands in the
// download list (and a tab opened only for it closes again), the print slots
// reach a print dialog made for the call, the start page's
// application row from config/app.xml, the tool pages and the room server
// program, and the updater only for the trusted origin.
#include "zvexamtab.h"
#include "zvclienttestenv.h"
#include "zvmodalanswer.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tzvdownlist.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "tzvprintexamdialog.h"
#include "zvdrives.h"
#include "zvexamclock.h"
#include "zvexamscreenbar.h"
#include "zvexamwebpage.h"
#include "zvneighbours.h"
#include "zvproxylinkinstall.h"
#include "zvwebview.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>

using ZvClientTest::HttpServer;

namespace {

using ZvClientTest::ModalAnswer;

using ZvClientTest::examPageOf;

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A small file server: HEAD, GET and byte ranges, with a type and a
// disposition per path.
class FileServer : public QObject
{
public:
    struct File {
        QByteArray type = "text/html; charset=utf-8";
        QByteArray disposition;
        QByteArray body;
    };

    FileServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()) + path;
    }
    QHash<QByteArray, File> files;
    QList<QByteArray> log;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        for (int end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            buffer.remove(0, end + 4);
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            const QByteArray method = first.value(0);
            const QByteArray path = first.value(1).mid(1);
            QByteArray range;
            log << method + " " + path;
            for (const QByteArray &line : lines)
                if (line.toLower().startsWith("range:"))
                    range = line.mid(6).trimmed();
            if (!files.contains(path)) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                continue;
            }
            const File file = files.value(path);
            QByteArray body = file.body;
            QByteArray head = "HTTP/1.1 200 OK\r\n";
            if (range.startsWith("bytes=") && method == "GET") {
                const QList<QByteArray> bounds = range.mid(6).split('-');
                const int from = bounds.value(0).toInt();
                const int to = bounds.value(1).isEmpty() ? body.size() - 1 : qMin(bounds.value(1).toInt(), body.size() - 1);
                body = file.body.mid(from, to - from + 1);
                head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + "-"
                       + QByteArray::number(to) + "/" + QByteArray::number(file.body.size()) + "\r\n";
            }
            head += "Content-Type: " + file.type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
            if (!file.disposition.isEmpty())
                head += "Content-Disposition: " + file.disposition + "\r\n";
            socket->write(head + "\r\n" + (method == "HEAD" ? QByteArray() : body));
        }
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

// Records what reaches the print dialog.
class RecordingPrintDialog : public TZvprintexamDialog
{
public:
    using TZvprintexamDialog::TZvprintexamDialog;
    ~RecordingPrintDialog() override { --alive; }
    static TZvprintexamDialog *make(QWidget *parent)
    {
        ++alive;
        return new RecordingPrintDialog(parent);
    }
    void printbukao(const QString &xml) override { record("printbukao", xml); }
    void printexamroom(const QString &xml) override { record("printexamroom", xml); }
    void printpasswdhtml(const QString &xml) override { record("printpasswdhtml", xml); }
    void Printstudent(const QString &xml) override { record("Printstudent", xml); }

    static inline int alive = 0;
    static inline QString function;
    static inline QString text;

private:
    static void record(const char *name, const QString &xml)
    {
        function = QString::fromLatin1(name);
        text = xml;
    }
};

int quits = 0;
void countQuit()
{
    ++quits;
}

} // namespace

class tst_PageServices : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    QTemporaryDir drives;
    QByteArray savedDrives;
    FileServer trusted;
    HttpServer untrusted;
    QString appXml;

    static QVariant js(ZvExamWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

    // A window with one tab at url, its page loaded and holding its objects.
    ZvExamWebPage *pageAt(const QString &url, MainWindow **out = nullptr, bool objects = true)
    {
        auto *window = new MainWindow(nullptr); // kept until the process ends
        window->setWindowTitle("JQ(V2.29)");
        window->show();
        window->addpage(url);
        if (out)
            *out = window;
        ZvExamWebPage *page = examPageOf(window, window->ui->tabbrowerWidget->count() - 1);
        for (int i = 0; page && i < 300; ++i) {
            if (js(page, "document.readyState").toString() == "complete" && page->mainFrame()->url().toString() == url
                && js(page, "document.body && document.body.innerHTML.length > 0").toBool()
                && (!objects || js(page, "typeof zvplus").toString() == "object"))
                return page;
            QTest::qWait(50);
        }
        return nullptr;
    }

    // An executable script in the client folder that writes its arguments.
    QString fakeProgram(const QString &name)
    {
        const QString marker = clientDir.path() + "/" + name + ".args";
        QFile::remove(marker);
        const QString path = clientDir.path() + "/" + name;
        ZvCommon::WriteStrFromFile(path, QString("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + marker + ".tmp'\nmv '"
                                                 + marker + ".tmp' '" + marker + "'\n"));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return marker;
    }

    static QString readText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        ZvClientTest::programFolder();
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        appXml = "<root><group id=\"quvoma\" check=\"false\"><item id=\"quvoma-1\" url=\"" + trusted.url("")
                 + "\" type=\"0\">考试登录</item></group></root>";
        QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/config/app.xml", appXml));
        ZvClientTest::useFolder(clientDir.path() + "/");
        zvInstallProxyLink();
        ZvExamWebPage::install();
        ZvExamWebPage::quitClient = &countQuit;
        trusted.files["page.html"].body =
            "<html><body><a id=\"same\" href=\"pack.rar\">下载</a>"
            "<a id=\"blank\" href=\"pack2.rar\" target=\"_blank\">下载</a></body></html>";
        untrusted.answers["page.html"].body = "<html><body>other</body></html>";
    }

    void cleanupTestCase()
    {
        ZvExamWebPage::quitClient = &QCoreApplication::quit;
        TZvprintexamDialog::setFactory(nullptr);
        ZvWebPage::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        scexamDialog::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
    }

    // A file link of a page lands in the download list and the file in the
    // download folder; a tab opened only for the download closes again.
    void fileLinkLandsInTheDownloadList_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("same tab") << "same" << QByteArray("pack.rar");
        QTest::newRow("new tab") << "blank" << QByteArray("pack2.rar");
    }

    void fileLinkLandsInTheDownloadList()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, path);
        QByteArray body(40000, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char(i * 13);
        trusted.files[path].type = "application/octet-stream";
        trusted.files[path].disposition = "attachment; filename=%E8%AF%95%E5%8D%B7" + path;
        trusted.files[path].body = body;
        MainWindow *window = nullptr;
        ZvExamWebPage *page = pageAt(trusted.url("page.html"), &window);
        QVERIFY(page);
        auto *list = qobject_cast<ZvDownListDialog *>(page->pagecontext->downListDialog);
        QVERIFY(list);
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);

        const QWebElement anchor = page->mainFrame()->findFirstElement("#" + link);
        QVERIFY(!anchor.isNull());
        QTest::mouseClick(page->view(), Qt::LeftButton, Qt::NoModifier, anchor.geometry().center());
        const QString address = trusted.url(QString::fromLatin1(path));
        auto entryFor = [list, address]() -> TzvDownlistclass * {
            for (int id = 1; id < 100; ++id)
                if (list->entry(id) && list->entry(id)->url == address)
                    return list->entry(id);
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(entryFor(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(entryFor()->downstate, QString("2"), 20000);
        const QString saved = ZvDrives::map(entryFor()->filename);
        QCOMPARE(QFileInfo(saved).fileName(), "试卷" + QString::fromLatin1(path));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        // The page's own tab stays beside the download page; a tab opened
        // without address only for the download is closed again.
        QTRY_COMPARE_WITH_TIMEOUT(window->ui->tabbrowerWidget->count(), 2, 5000);
        QCOMPARE(examPageOf(window, 0), page);
        QTRY_VERIFY_WITH_TIMEOUT(examPageOf(window, 1)->mainFrame()->url().toString().endsWith("web/zvdownpage.html"),
                                 5000);
        window->hide();
    }

    // Each print slot hands the decoded document to its print function of
    // a dialog made for that call only.
    void printSlotsReachThePrintDialog_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("function");
        QTest::newRow("resit record") << "printResitRecord" << "printbukao";
        QTest::newRow("application sheet") << "printApplySheet" << "printexamroom";
        QTest::newRow("passwords") << "printPwd" << "printpasswdhtml";
        QTest::newRow("admission ticket") << "printAdmissionTicket" << "Printstudent";
    }

    void printSlotsReachThePrintDialog()
    {
        QFETCH(QString, slot);
        QFETCH(QString, function);
        TZvprintexamDialog::setFactory(&RecordingPrintDialog::make);
        static ZvExamWebPage *page = pageAt(trusted.url("page.html"));
        QVERIFY(page);
        const QString xml = "<root><student code=\"2026001\"><name>张三</name><room>第一考场</room></student>"
                            "<student code=\"2026002\"><name>李四</name><room>第一考场</room></student></root>";
        RecordingPrintDialog::function.clear();
        js(page, QString("zvplus.%1('%2')").arg(slot, base64(xml.toUtf8())));
        QCOMPARE(RecordingPrintDialog::function, function);
        QCOMPARE(RecordingPrintDialog::text, xml);
        QCOMPARE(RecordingPrintDialog::alive, 0);
        TZvprintexamDialog::setFactory(nullptr);
    }

    // The argument: Base64 of UTF-8 up to a zero byte; anything else gives
    // what decodes of it, and the print function is still called.
    void printArguments_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("text");
        QTest::newRow("document") << base64("<a>准考证</a>") << "<a>准考证</a>";
        QTest::newRow("zero byte ends it") << base64(QByteArray("<a/>\0junk", 9)) << "<a/>";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("not Base64") << "!!!" << "";
    }

    void printArguments()
    {
        QFETCH(QString, argument);
        QFETCH(QString, text);
        QCOMPARE(ZvExamWebPage::decodeBase64Text(argument), text);
        TZvprintexamDialog::setFactory(&RecordingPrintDialog::make);
        ZvExamWebPage page;
        RecordingPrintDialog::function.clear();
        RecordingPrintDialog::text = "-";
        page.printAdmissionTicket(argument);
        QCOMPARE(RecordingPrintDialog::function, QString("Printstudent"));
        QCOMPARE(RecordingPrintDialog::text, text);
        TZvprintexamDialog::setFactory(nullptr);
    }

    // The start page's application row from config/app.xml.
    void applicationRow_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("row");
        const QString cell = "<td style=\"width: 150px;padding-left: 20px\">";
        const QString proxy =
            cell + "<a href=\"javascript:void(0)\" onclick=\"zvplus.StartQuvoma(4)\">考试代理</a></td>";
        const QString unset = cell + "<a href=\"javascript:void(0)\" onclick=\"alert('请先配置访问地址。')\">";
        QTest::newRow("group not checked")
            << "<root><group check=\"false\"><item type=\"0\" url=\"http://a/\">A</item></group></root>" << "";
        QTest::newRow("link and proxy")
            << "<root><group><item type=\"0\" url=\"http://exam.example/login\">考试登录</item>"
               "<item type=\"3\">x</item><item type=\"4\">y</item></group></root>"
            << "<tr>" + cell + "<a href=\"http://exam.example/login\" target=\"_blank\">考试登录</a></td>" + proxy
                   + proxy + "</tr>";
        QTest::newRow("unchecked item left out")
            << "<root><group><item check=\"false\" type=\"0\" url=\"http://a/\">A</item>"
               "<item type=\"0\" url=\"https://b/\">B</item></group></root>"
            << "<tr>" + cell + "<a href=\"https://b/\" target=\"_blank\">B</a></td></tr>";
        QTest::newRow("no address") << "<root><group><item type=\"0\">C</item></group></root>"
                                    << "<tr>" + unset + "C</a></td></tr>";
        QTest::newRow("script address") << "<root><group><item type=\"0\" url=\"javascript:alert(1)\">D</item>"
                                           "</group></root>"
                                        << "<tr>" + unset + "D</a></td></tr>";
        QTest::newRow("markup in text and address")
            << "<root><group><item type=\"0\" url=\"http://a/?q=&quot;&gt;&lt;script&gt;\">"
               "&lt;img src=x onerror=alert(1)&gt;</item></group></root>"
            << "<tr>" + cell + "<a href=\"http://a/?q=%22%3E%3Cscript%3E\" target=\"_blank\">"
                   "&lt;img src=x onerror=alert(1)&gt;</a></td></tr>";
        QTest::newRow("no file") << "" << "<tr></tr>";
    }

    void applicationRow()
    {
        QFETCH(QString, xml);
        QFETCH(QString, row);
        QCOMPARE(ZvExamWebPage::applicationRow(xml.toUtf8()), row);
    }

    // Through the page, with the shipped file and one of its own.
    void applicationRowFromThePage()
    {
        ZvExamWebPage *page = pageAt(trusted.url("page.html"));
        QVERIFY(page);
        QCOMPARE(js(page, "zvplus.ReadItXmlNodedata()").toString(), QString());
        QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/config/app.xml",
                                           QString(appXml).replace("check=\"false\"", "check=\"true\"")));
        QCOMPARE(js(page, "zvplus.ReadItXmlNodedata()").toString(),
                 "<tr><td style=\"width: 150px;padding-left: 20px\"><a href=\"" + trusted.url("")
                     + "\" target=\"_blank\">考试登录</a></td></tr>");
        QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/config/app.xml", appXml));
    }

    // Tool pages open by position in config/toolpage.xml; mode 4 starts the
    // room server program; an unreadable file gives message 17.
    void toolPagesAndRoomServer()
    {
        MainWindow *window = nullptr;
        ZvExamWebPage *page = pageAt(trusted.url("page.html"), &window);
        QVERIFY(page);
        const QString toolpage = clientDir.path() + "/config/toolpage.xml";
        QVERIFY(ZvCommon::WriteStrFromFile(toolpage, "<config><website>" + trusted.url("page.html?w")
                                                         + "</website><proxysite></proxysite><question>"
                                                         + trusted.url("page.html?q") + "</question></config>"));
        js(page, "zvplus.StartQuvoma(2)");
        QCOMPARE(window->ui->tabbrowerWidget->count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(examPageOf(window, 1)->mainFrame()->url().toString(), trusted.url("page.html?q"), 10000);
        js(page, "zvplus.StartQuvoma(1)"); // empty address
        js(page, "zvplus.StartQuvoma(3)"); // no such position
        QCOMPARE(window->ui->tabbrowerWidget->count(), 2);

        const QString marker = fakeProgram("zvproxy");
        js(page, "zvplus.StartQuvoma(4)");
        QTRY_COMPARE_WITH_TIMEOUT(readText(marker), QString("1||"), 10000);
        QFile::remove(clientDir.path() + "/zvproxy");

        QVERIFY(QFile::remove(toolpage));
        QVERIFY(QDir().mkpath(toolpage)); // exists, cannot be read
        ModalAnswer messages;
        js(page, "zvplus.StartQuvoma(0)");
        QCOMPARE(messages.texts, QStringList{"配置信息读取出错,请重新配置"});
        QCOMPARE(window->ui->tabbrowerWidget->count(), 2);
        QVERIFY(QDir(toolpage).removeRecursively());
    }

    // The updater's address: the page's host without port.
    void updateAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address");
        QTest::newRow("with port") << "http://192.168.1.10:8080/student/index.html"
                                   << "http://192.168.1.10/document/jqupdate/";
        QTest::newRow("long host") << "http://exam-server-of-a-long-school.example.org/x"
                                   << "http://exam-server-of-a-long-school.example.org/document/jqupdate/";
        QTest::newRow("local file") << "file:///tmp/web/aa.htm" << "";
    }

    void updateAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, address);
        QCOMPARE(ZvExamWebPage::updateAddress(QUrl(url)), address);
    }

    // The updater starts only from the trusted origin, then the client ends.
    void updaterOnlyForTheTrustedOrigin()
    {
        const QString marker = fakeProgram("zvupdate");
        ZvExamWebPage *other = pageAt(untrusted.url("page.html"), nullptr, false);
        QVERIFY(other);
        const int before = quits;
        other->UpdateFile();
        QTest::qWait(500);
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(quits, before);

        ZvExamWebPage *page = pageAt(trusted.url("page.html"));
        QVERIFY(page);
        js(page, "zvplus.UpdateFile()");
        QCOMPARE(quits, before + 1);
        QTRY_COMPARE_WITH_TIMEOUT(readText(marker), QString("1|http://127.0.0.1/document/jqupdate/|"), 10000);

        QFile::remove(clientDir.path() + "/zvupdate");
        js(page, "zvplus.UpdateFile()"); // no updater: the client stays
        QCOMPARE(quits, before + 1);
    }
};

ZV_TEST(tst_PageServices)

#include "tst_pageservices.moc"
