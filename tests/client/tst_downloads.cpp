// The download manager against a small local HTTP server (HEAD, ranges,
// redirects, answers without a size, short and stalled bodies): files in
// the download folder, stop and resume byte-identical, the list file, the
// page texts, opening files; the room-server finder and the network job
// thread.
#include "zvclienttestenv.h"
#include "zvtest.h"

#include "tzvdownlist.h"
#include "tzvpageclass.h"
#include "zvproxylinkinstall.h"
#include "zvwebpage.h"
#include "tzvgeneralnetworkthread.h"
#include "tzvgetproxyip.h"
#include "zvdownurl.h"
#include "zvdrives.h"

#include <QDomDocument>
#include <QNetworkCookie>
#include "zvcookiejar.h"
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>

namespace {

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

class RangeServer : public QObject
{
public:
    RangeServer()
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

    QHash<QByteArray, QByteArray> files;     // path -> body
    QHash<QByteArray, QByteArray> redirects; // path -> Location value
    QSet<QByteArray> noHead;                 // HEAD answers 501 without a size
    QSet<QByteArray> shortBody;              // GET sends half the announced body and closes
    QSet<QByteArray> stalled;                // GET without range sends half and waits
    QHash<QByteArray, QByteArray> types;     // path -> Content-Type
    QList<QByteArray> requests;              // "METHOD path range"
    QList<QPointer<QTcpSocket>> held;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        while (true) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            const QByteArray method = first.value(0);
            const QByteArray path = first.value(1).mid(1);
            QByteArray range;
            for (const QByteArray &line : lines)
                if (line.toLower().startsWith("range:"))
                    range = line.mid(6).trimmed();
            requests << method + " " + path + " " + range;
            answer(socket, method, path, range);
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &path, const QByteArray &range)
    {
        if (redirects.contains(path)) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects.value(path)
                          + "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (!files.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        const QByteArray body = files.value(path);
        if (method == "HEAD") {
            if (noHead.contains(path))
                socket->write("HTTP/1.1 501 Not Implemented\r\nConnection: close\r\n\r\n");
            else
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                              + (types.contains(path) ? "\r\nContent-Type: " + types.value(path) : QByteArray())
                              + "\r\n\r\n");
            return;
        }
        if (range.startsWith("bytes=")) {
            const QList<QByteArray> bounds = range.mid(6).split('-');
            const qint64 from = bounds.value(0).toLongLong();
            qint64 to = bounds.value(1).isEmpty() ? body.size() - 1 : bounds.value(1).toLongLong();
            to = qMin<qint64>(to, body.size() - 1);
            const QByteArray part = body.mid(int(from), int(to - from + 1));
            socket->write("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + "-"
                          + QByteArray::number(to) + "/" + QByteArray::number(body.size())
                          + "\r\nContent-Length: " + QByteArray::number(part.size()) + "\r\n\r\n" + part);
            return;
        }
        QByteArray header = "HTTP/1.1 200 OK\r\n";
        if (types.contains(path))
            header += "Content-Type: " + types.value(path) + "\r\n";
        if (!noHead.contains(path))
            header += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        else
            header += "Connection: close\r\n";
        header += "\r\n";
        if (shortBody.contains(path) || stalled.contains(path)) {
            socket->write(header + body.left(body.size() / 2));
            socket->flush();
            if (shortBody.contains(path))
                socket->disconnectFromHost();
            else
                held << socket;
            return;
        }
        socket->write(header + body);
        if (noHead.contains(path))
            socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

QString localFile(const QString &name)
{
    return ZvDrives::map("c:/RODezedaru/" + name);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_DownloadList : public QObject
{
    Q_OBJECT

    QTemporaryDir *drives = nullptr;
    QTemporaryDir *folder = nullptr;
    QList<QUrl> opened;

private slots:
    void init()
    {
        drives = new QTemporaryDir;
        folder = new QTemporaryDir;
        qputenv("ZV_DRIVES", drives->path().toLocal8Bit());
        QDir().mkpath(folder->path() + "/web");
        ZvClientTest::useFolder(folder->path() + "/");
        opened.clear();
        ZvDownListDialog::desktopOpener() = [this](const QUrl &url) { opened << url; };
    }
    void cleanup()
    {
        delete drives;
        delete folder;
        qunsetenv("ZV_DRIVES");
    }

    // HEAD then GET into the download folder; a second download of the same
    // name gets "(1)"; the page texts follow the entry.
    void downloadsIntoFolder()
    {
        RangeServer server;
        server.files.insert("get.php?x=1", pattern(70000));
        ZvDownListDialog dialog;
        dialog.inidata(server.url("get.php?x=1"), "attachment; filename=report.doc");
        TzvDownlistclass *first = dialog.entry(1);
        QVERIFY(first);
        QCOMPARE(first->filename, QString("c:/RODezedaru/report.doc"));
        QTRY_COMPARE_WITH_TIMEOUT(first->downstate, QString("2"), 20000);
        QCOMPARE(readFile(localFile("report.doc")), pattern(70000));
        QCOMPARE(server.requests.value(0), QByteArray("HEAD get.php?x=1 "));
        QCOMPARE(server.requests.value(1), QByteArray("GET get.php?x=1 "));
        QCOMPARE(first->totalsize, 70000.0);

        dialog.inidata(server.url("get.php?x=1"), "attachment; filename=report.doc");
        QCOMPARE(dialog.entry(2)->extname, QString("report(1).doc"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.entry(2)->downstate, QString("2"), 20000);
        QCOMPARE(readFile(localFile("report(1).doc")), pattern(70000));

        dialog.inidata(server.url("dir/get.php?x=1"), QString());
        QCOMPARE(dialog.entry(3)->extname, QString("get.php"));

        const QString day = QDate::currentDate().toString("yyyyMMdd");
        QCOMPARE(dialog.adddivfromlist(), day + ":1," + day + ":2," + day + ":3");
        QCOMPARE(dialog.addnewdivfromlist(), day + ":1," + day + ":2," + day + ":3");
        QCOMPARE(dialog.addnewdivfromlist(), QString());
        QCOMPARE(dialog.Getdownstrlist(), QString("1,2,3,"));
        QCOMPARE(dialog.Getdownvalue(1), QString("68.4kbs,100,2"));
        QCOMPARE(dialog.Getdownvalue(1), QString("0.0kbs,100,2"));
        QCOMPARE(dialog.Getdownvalue(0), QString("0kbs,0,1"));
        QCOMPARE(dialog.Getdownvalue(99), QString("0kbs,0,1"));
    }

    // A relative redirect is resolved; a chain of redirects ends.
    void redirects()
    {
        RangeServer server;
        server.files.insert("files/data.bin", pattern(5000));
        server.redirects.insert("old/data.bin", "../files/data.bin");
        server.redirects.insert("loop", "loop");
        ZvDownListDialog dialog;
        dialog.inidata(server.url("old/data.bin"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.entry(1)->downstate, QString("2"), 20000);
        QCOMPARE(readFile(localFile("data.bin")), pattern(5000));

        dialog.inidata(server.url("loop"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.entry(2)->downstate, QString("5"), 20000);
        QVERIFY(server.requests.count("HEAD loop ") <= downthread::kMaxRedirects + 1);
    }

    // A server without HEAD and without a size: the body is fetched anyway.
    void withoutSize()
    {
        RangeServer server;
        server.files.insert("nohead.txt", pattern(3000));
        server.noHead.insert("nohead.txt");
        ZvDownListDialog dialog;
        dialog.inidata(server.url("nohead.txt"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.entry(1)->downstate, QString("2"), 20000);
        QCOMPARE(readFile(localFile("nohead.txt")), pattern(3000));
        QCOMPARE(dialog.entry(1)->totalsize, 3000.0);
    }

    // A body that ends short of the announced size is an error, not finished.
    void shortTransferFails()
    {
        RangeServer server;
        server.files.insert("cut.zip", pattern(100000));
        server.shortBody.insert("cut.zip");
        ZvDownListDialog dialog;
        dialog.inidata(server.url("cut.zip"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.entry(1)->downstate, QString("5"), 20000);
        QVERIFY(dialog.entry(1)->downsize < 100000);
    }

    // Stopped half way and resumed: the rest is asked for as a range and
    // appended; the file is byte-identical. The list file keeps it.
    void stopAndResume()
    {
        RangeServer server;
        const QByteArray body = pattern(200000);
        server.files.insert("big.rar", body);
        server.stalled.insert("big.rar");
        ZvDownListDialog dialog;
        dialog.inidata(server.url("big.rar"), QString());
        TzvDownlistclass *item = dialog.entry(1);
        QTRY_COMPARE_WITH_TIMEOUT(item->downsize, 100000.0, 20000);
        QCOMPARE(dialog.Getdownvalue(1), QString("97.7kbs,50,1"));
        QVERIFY(dialog.gettablehtml(1).contains("display:block"));
        dialog.stopdown(1);
        QCOMPARE(item->downstate, QString("3"));
        QTRY_VERIFY_WITH_TIMEOUT(item->downurl->ended, 20000);
        QCOMPARE(item->downstate, QString("3"));
        QCOMPARE(readFile(localFile("big.rar")), body.left(100000));

        dialog.startdown(1);
        QCOMPARE(item->downstate, QString("1"));
        QTRY_COMPARE_WITH_TIMEOUT(item->downstate, QString("2"), 20000);
        QVERIFY(server.requests.contains("GET big.rar bytes=100000-199999"));
        QCOMPARE(readFile(localFile("big.rar")), body);
        QCOMPARE(dialog.Getdownstrlist(), QString("1,1,"));

        // Finished entries survive a restart; the list file is current.
        ZvDownListDialog again;
        QCOMPARE(again.adddivfromlist(), QDate::currentDate().toString("yyyyMMdd") + ":1");
        QCOMPARE(again.entry(1)->totalsize, 200000.0);
        QCOMPARE(again.entry(1)->downsize, 200000.0);
        QCOMPARE(again.entry(1)->extname, QString("big.rar"));
        QVERIFY(!again.entry(1)->downurl);
    }

    // The list file: states and sizes as written, "1" stored as "3", and only
    // finished entries read back; a damaged file gives what came before.
    void listFile()
    {
        QFile file(ZvDownListDialog::listfile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<root><node downstate=\"2\" extname=\"a.doc\" totalsize=\"3000000000\" downsize=\"3000000000\" "
                   "downusertime=\"00:02:15\" divid=\"20260101\" fileguid=\"2026-01-01120000\"/>"
                   "<!-- note --><node downstate=\"3\" extname=\"b.doc\"/>text"
                   "<node downstate=\"2\" extname=\"c.doc\" totalsize=\"x\"/>");
        file.close();
        ZvDownListDialog dialog;
        QCOMPARE(dialog.adddivfromlist(), QString("20260101:1,:2"));
        QCOMPARE(dialog.entry(1)->totalsize, 3000000000.0);
        QCOMPARE(dialog.entry(1)->downusertime, QString("00:02:15"));
        QCOMPARE(dialog.entry(2)->totalsize, 0.0);
        dialog.removetable(2);
        QDomDocument saved;
        QFile written(ZvDownListDialog::listfile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(saved.setContent(&written));
        const QDomElement node = saved.documentElement().firstChildElement("node");
        QCOMPARE(node.attribute("totalsize"), QString("3000000000"));
        QCOMPARE(node.nextSiblingElement("node").isNull(), true);
    }

    // Removal matches whole ids: taking out 1 keeps 11.
    void removalMatchesWholeIds()
    {
        ZvDownListDialog dialog;
        dialog.downstrlist = "1,11,21,1,";
        dialog.clearfromdownstr("1");
        QCOMPARE(dialog.downstrlist, QString("11,21,"));
        dialog.clearfromdownstr("11");
        dialog.clearfromdownstr("21");
        QCOMPARE(dialog.downstrlist, QString());
    }

    // Page values are escaped; the row shows its id, bar and labels.
    void pageHtml()
    {
        ZvDownListDialog dialog;
        RangeServer server;
        server.files.insert("x", pattern(10));
        dialog.inidata(server.url("x"), "attachment; filename=R&D.doc");
        TzvDownlistclass *item = dialog.entry(1);
        QVERIFY(item);
        const QString row = dialog.gettablehtml(1);
        QCOMPARE(item->extname, QString("R&D.doc"));
        QVERIFY(!row.contains("R&D.doc"));
        QVERIFY(row.contains(">R&amp;D.doc<"));
        QVERIFY(row.contains("zvdn.openfilename(1)"));
        QVERIFY(row.contains("id=\"myCanvas1\""));
        QVERIFY(row.contains("id=\"bar1\""));
        QVERIFY(QFile::exists(appPath + "web/image/" + item->fileguid + ".png"));
        const QString div = dialog.getdivhtml(1);
        QVERIFY(div.contains("id=\"" + item->divid + "\""));
        QVERIFY(div.contains(">" + item->fileguid.left(10) + "<"));
        QCOMPARE(dialog.gettablehtml(0), QString());
    }

    // Documents open with the desktop; anything else only shows its folder.
    void openingNeverRunsPrograms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("document");
        QTest::newRow("word") << "a.doc" << true;
        QTest::newRow("pdf") << "a.pdf" << true;
        QTest::newRow("exe") << "setup.exe" << false;
        QTest::newRow("shell") << "run.sh" << false;
        QTest::newRow("desktop entry") << "x.desktop" << false;
    }
    void openingNeverRunsPrograms()
    {
        QFETCH(QString, name);
        QFETCH(bool, document);
        RangeServer server;
        server.files.insert("f", pattern(100));
        ZvDownListDialog dialog;
        dialog.inidata(server.url("f"), name);
        dialog.openfilename(1);
        QVERIFY(opened.isEmpty()); // not finished yet
        QTRY_COMPARE_WITH_TIMEOUT(dialog.entry(1)->downstate, QString("2"), 20000);
        dialog.openfilename(1);
        QCOMPARE(opened.size(), 1);
        if (document)
            QCOMPARE(opened.first().toLocalFile(), localFile(name));
        else
            QCOMPARE(opened.first().toLocalFile(), QFileInfo(localFile(name)).absolutePath());
    }

    // A page meets content it cannot show: the download list takes it; the
    // download page lists the row and polls it to its end.
    void throughThePage()
    {
        const QString client = folder->path() + "/client";
        QVERIFY(ZvClientTest::copyClientFiles(client));
        ZvClientTest::useFolder(client + "/");
        zvInstallProxyLink();
        RangeServer server;
        server.files.insert("pack.rar", pattern(50000));
        server.types.insert("pack.rar", "application/x-rar-compressed");
        TZVpageclass context;
        auto *dialog = qobject_cast<ZvDownListDialog *>(context.downListDialog);
        QVERIFY(dialog);
        ZvWebPage page;
        page.pagecontext = &context;
        page.mainFrame()->load(QUrl(server.url("pack.rar")));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->entry(1), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->entry(1)->downstate, QString("2"), 20000);
        QCOMPARE(readFile(localFile("pack.rar")), pattern(50000));
        // The list file names the entry's folder as the drive path does.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(ZvDownListDialog::listfile()).contains("pack.rar"), 20000);
        QDomDocument listed;
        QVERIFY(listed.setContent(readFile(ZvDownListDialog::listfile())));
        QDomElement stored = listed.documentElement().firstChildElement("node");
        while (!stored.isNull() && stored.attribute("extname") != "pack.rar")
            stored = stored.nextSiblingElement("node");
        QCOMPARE(stored.attribute("filename"), QString("c:/RODezedaru/pack.rar"));
        QCOMPARE(stored.attribute("filepath"), QString("c:\\RODezedaru"));

        // A download started from a page leaves the page as it was.
        server.files.insert("index.html", "<html><body><p id='here'>downloads</p><a id='get' href='pack2.rar'>get</a></body></html>");
        server.types.insert("index.html", "text/html");
        server.files.insert("pack2.rar", pattern(1000));
        server.types.insert("pack2.rar", "application/x-rar-compressed");
        QSignalSpy pageLoaded(&page, &QWebPage::loadFinished);
        page.mainFrame()->load(QUrl(server.url("index.html")));
        QTRY_VERIFY_WITH_TIMEOUT(!pageLoaded.isEmpty(), 20000);
        page.mainFrame()->evaluateJavaScript("document.getElementById('get').click()");
        QTRY_VERIFY_WITH_TIMEOUT(dialog->entry(2), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->entry(2)->downstate, QString("2"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(pageLoaded.count(), 2, 20000); // the interrupted load ended
        QCOMPARE(page.mainFrame()->url(), QUrl(server.url("index.html")));
        QCOMPARE(page.mainFrame()->evaluateJavaScript("document.getElementById('here').textContent").toString(),
                 QString("downloads"));
        QVERIFY(!page.mainFrame()->toPlainText().contains("Frame load interrupted"));

        ZvWebPage list;
        list.pagecontext = &context;
        QSignalSpy loaded(&list, &QWebPage::loadFinished);
        list.mainFrame()->load(QUrl::fromLocalFile(appPath + "web/zvdownpage.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            list.mainFrame()->evaluateJavaScript("document.getElementById('ctl1').textContent").toString(),
            QString("完成"), 20000);
        QCOMPARE(list.mainFrame()->evaluateJavaScript("document.getElementById('myCanvas1').style.width").toString(),
                 QString("100%"));
        list.mainFrame()->evaluateJavaScript("removetable(1); removetable(2)");
        QCOMPARE(dialog->adddivfromlist(), QString());
        QCOMPARE(list.mainFrame()->evaluateJavaScript("document.getElementById('row1') == null").toBool(), true);
    }

    // The page reaches the dialog as zvdn.
    void pageObjectZvdn()
    {
        ZvDownListDialog dialog;
        RangeServer server;
        server.files.insert("p.txt", pattern(10));
        dialog.inidata(server.url("p.txt"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.entry(1)->downstate, QString("2"), 20000);
        QWebPage page;
        page.mainFrame()->addToJavaScriptWindowObject("zvdn", &dialog);
        QCOMPARE(page.mainFrame()->evaluateJavaScript("zvdn.Getdownstrlist()").toString(), QString("1,"));
        QCOMPARE(page.mainFrame()->evaluateJavaScript("zvdn.Getdownvalue(1)").toString(), QString("0.0kbs,100,2"));
        page.mainFrame()->evaluateJavaScript("zvdn.removetable(1)");
        QCOMPARE(dialog.adddivfromlist(), QString());
    }

    // The room-server finder: the first candidate answering "OK+" counts.
    void finderFindsServer()
    {
        ZvClientTest::HttpServer central;
        ZvClientTest::HttpServer room;
        room.answers.insert("communication.ashx", {"200 OK", "OK+", false});
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 dead = closed.serverPort();
        closed.close();
        const QByteArray candidates = "OK+127.0.0.1:" + QByteArray::number(dead) + ",127.0.0.1,"
                                      + QUrl(room.url()).authority().toLatin1() + ",10.255.255.1:9";
        // The machine's list travels percent-encoded in the query.
        const QString list = ZvProxyFinder::iplist(ZvProxyFinder::systemadapters());
        QByteArray path = "getproxyip.ashx?usertype=student&ip=" + QUrl::toPercentEncoding(list);
        central.answers.insert(path, {"200 OK", candidates.toBase64(), false});
        ZvProxyFinder finder;
        finder.centralbase = central.url().chopped(1);
        QSignalSpy found(&finder, &TZVGetproxyip::GetNewProxyFromthread);
        finder.GetNewProxy();
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 30000);
        QCOMPARE(found.first().at(0).toString(), QString("127.0.0.1"));
        QCOMPARE(found.first().at(1).toInt(), int(QUrl(room.url()).port()));
        QCOMPARE(room.requests.size(), 1);
    }

    void iplist_data()
    {
        QTest::addColumn<QStringList>("adapters"); // address;mask;gateway
        QTest::addColumn<QString>("xml");
        QTest::newRow("none") << QStringList() << "<zvip/>\n";
        QTest::newRow("first without gateway")
            << QStringList{"10.0.0.5;255.0.0.0;", "192.168.1.9;255.255.255.0;192.168.1.1"}
            << "<zvip>\n <item>\n  <IPAddress>192.168.1.9</IPAddress>\n  <Netmask>255.255.255.0</Netmask>\n"
               "  <Broadcast>192.168.1.1</Broadcast>\n  <localport>8080</localport>\n </item>\n</zvip>\n";
    }
    void iplist()
    {
        QFETCH(QStringList, adapters);
        QFETCH(QString, xml);
        QList<ZvProxyFinder::Adapter> list;
        for (const QString &text : adapters) {
            const QStringList parts = text.split(';');
            list << ZvProxyFinder::Adapter{parts.at(0), parts.at(1), parts.at(2)};
        }
        QString encoded = ZvProxyFinder::iplist(list);
        QVERIFY(!encoded.contains('+'));
        encoded.replace("morvanta", "+");
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(encoded.toLatin1())), xml);
    }

    // The network job thread: an "http" job's body, a "checkport" job
    // without a component, and the end signal for every mode.
    void networkJobs()
    {
        ZvClientTest::HttpServer server;
        server.answers.insert("ask", {"200 OK", "answer", false});
        commonInstance->cookieJar->setCookiesFromUrl({QNetworkCookie("jobcookie", "c1")}, QUrl(server.url()));
        TZVGeneralNetWorkThread job;
        job.jobmode = "http";
        job.joburl = server.url("ask");
        QSignalSpy done(&job, &TZVGeneralNetWorkThread::downfinished);
        job.start();
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
        QCOMPARE(job.result(), QString("answer"));
        // Background requests carry the fixed browser headers and the shared cookies.
        const QByteArray request = server.requests.value(0);
        QVERIFY(request.contains("User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1"));
        QVERIFY(request.contains("Accept-Language: zh-cn,zh;q=0.5"));
        QVERIFY(request.contains("Accept-Charset: utf-8;q=0.7,*;q=0.7"));
        QVERIFY(request.contains("jobcookie=c1"));
        job.wait();
        job.jobmode = "checkport";
        job.jobhost = "127.0.0.1";
        job.start();
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
        QCOMPARE(job.result(), QString());
        job.wait();
        job.jobmode = "other";
        job.start();
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 3, 20000);
        QCOMPARE(job.result(), QString());
    }
};

ZV_TEST(tst_DownloadList)
#include "tst_downloads.moc"
