// Flash items in the client: the pages' plug-in factory on real pages, the
// host of each Flash object with its movie (a scripted movie library put
// into a scratch copy of the program folder, or none: the empty
// placeholder), the movie's requests and the calls into it, and the lab and
// oral-English item window with its recording, recognition, knowledge
// hand-over and control form. A page replaced while its movie is current
// ends nothing. The demo room's lab and oral-English items, opened from the
// room server's paper page and handed in to it.
#include "zvclienttestenv.h"
#include "zvdemoroomserver.h"
#include "zvexamtab.h"
#include "zvjqkeyboard.h"
#include "zvjqoutside.h"
#include "zvxdisplay.h"

#include "jqentry.h"
#include "zvmodalanswer.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "studentdialog.h"
#include "tprogressview.h"
#include "webpluginfactory.h"
#include "zvaxwidget.h"
#include "zvclicktoflash.h"
#include "zvexamwebpage.h"
#include "zvitemsinstall.h"
#include "zvlibroomdlg.h"
#include "zvneighbours.h"
#include "zvwebview.h"

#include <QAudioDeviceInfo>
#include <QDomDocument>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QGroupBox>
#include <QWebHistory>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>

#include <csignal>
#include <QTabWidget>
#include <QWebFrame>

using ZvClientTest::HttpServer;

namespace {

using ZvClientTest::labRecord;
using ZvClientTest::movieCall;
using ZvClientTest::movieLog;
using ZvClientTest::valuesIn;

const QString FlashType = "application/x-shockwave-flash";

QStringList movieRecords(ZvClickToFlash *host)
{
    QStringList records;
    QMetaObject::invokeMethod(host->flashWidget->control(), "records", Q_RETURN_ARG(QStringList, records));
    return records;
}

void clearMovie(ZvClickToFlash *host)
{
    QMetaObject::invokeMethod(host->flashWidget->control(), "clearRecords");
}

void scriptMovie(ZvClickToFlash *host, const QString &function, const QString &answer)
{
    QMetaObject::invokeMethod(host->flashWidget->control(), "script", Q_ARG(QString, function), Q_ARG(QString, answer));
}

// The movie sends a request, as its FlashCall.
void movieSends(ZvClickToFlash *host, const QString &request)
{
    QMetaObject::invokeMethod(host->flashWidget->control(), "send", Q_ARG(QString, request));
}

// An item page: #defaulttigan with a small stand-in of jQuery's html(), the
// page functions the bridge runs (logged), and the given objects.
QByteArray itemPage(const QByteArray &objects)
{
    return "<html><head><script>var log = [];"
           "function $(sel) { var e = document.getElementById(sel.substring(1));"
           "  return { html: function(t) { if (t === undefined) return e.innerHTML; e.innerHTML = t; } }; }"
           "function SetHtmlColor() { log.push('color'); }"
           "function SetCountdown() { log.push('countdown'); }"
           "function getCurrentTime() { return 12.5; }"
           "</script></head><body><div id=\"defaulttigan\">原文</div>"
           + objects + "</body></html>";
}

const QString OralAssess = QString::fromUtf8(
    "<rud><a/><b/><c/><d/><items><i><itemDescription>完整度</itemDescription><weight>20</weight><rate/><value/></i>"
    "</items></rud>");

const QByteArray OneMovie = "<object id=\"m\" type=\"application/x-shockwave-flash\" data=\"item.swf\""
                            " width=\"120\" height=\"60\"><param name=\"FlashVars\" value=\"a=1\"></object>";


// An assessment document of children root children whose fifth and
// (when there is one) seventh child hold the points "S|I|V" (sectionID,
// itemID, value); pad adds that many empty children to each point.
QString assessDoc(int children, const QStringList &points, int pad = 0)
{
    QString container;
    for (const QString &point : points) {
        const QStringList f = point.split('|');
        container += "<point><sectionID>" + f.value(0) + "</sectionID><itemID>" + f.value(1) + "</itemID><value>"
                     + f.value(2) + "</value>" + QString("<x/>").repeated(pad) + "</point>";
    }
    QString xml = "<rud>";
    for (int n = 1; n <= children; ++n)
        xml += (n == 5 || n == 7) ? "<points>" + container + "</points>" : QString("<c%1/>").arg(n);
    return xml + "</rud>";
}

// The texts of the child named name of every entry in the root's fifth child.
QStringList entryTexts(const QString &xml, const QString &name)
{
    QDomDocument doc;
    doc.setContent(xml);
    QStringList texts;
    for (QDomElement i = doc.documentElement().childNodes().at(4).firstChildElement(); !i.isNull(); i = i.nextSiblingElement())
        texts << i.firstChildElement(name).text();
    return texts;
}

} // namespace

class tst_FlashItems : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir; // the scratch program folder, with the movie library
    QTemporaryDir plainDir;  // the program folder as shipped: no movie library
    QTemporaryDir drives;
    HttpServer trusted;
    QByteArray savedDrives;
    MainWindow *window = nullptr;
    ZvExamWebPage *examPage = nullptr; // a tab of the window

    static QVariant js(QWebPage *page, const QString &script) { return page->mainFrame()->evaluateJavaScript(script); }

    ZvLibroomdlg *lab() const { return qobject_cast<ZvLibroomdlg *>(window->labDialog); }
    ZvExamWebPage *labPage() const { return qobject_cast<ZvExamWebPage *>(lab()->webview->page()); }

    // The lab window's recording, through the nearest format on a host
    // without an input device.
    void startRecording()
    {
        if (QAudioDeviceInfo::defaultInputDevice().isNull()
            || !QAudioDeviceInfo::defaultInputDevice().isFormatSupported(ZvExamWebPage::soundFormat()))
            QTest::ignoreMessage(QtWarningMsg, "default format not supported try to use nearest");
        lab()->startSound();
    }

    static QList<ZvClickToFlash *> hostsOf(QWebPage *page)
    {
        return page->view() ? page->view()->findChildren<ZvClickToFlash *>() : QList<ZvClickToFlash *>();
    }

    // Loads html at path of the trusted server into page (an address of its
    // own each time) and waits until it is in and laid out (the engine
    // creates plug-ins at layout).
    bool load(QWebPage *page, const QString &path, const QByteArray &html)
    {
        static int serial = 0;
        const QString address = path + "?" + QString::number(++serial);
        trusted.answers[address.toUtf8()].body = html;
        QSignalSpy finished(page, &QWebPage::loadFinished);
        page->mainFrame()->load(QUrl(trusted.url(address)));
        if (!finished.wait(15000) && finished.isEmpty())
            return false;
        js(page, "document.body.offsetWidth");
        return page->mainFrame()->url() == QUrl(trusted.url(address));
    }

    // The lab window opened on an item page with one movie (kind "lib" or
    // "english"), its movie's host.
    ZvClickToFlash *openLab(const QString &kind, const QByteArray &objects = OneMovie)
    {
        trusted.answers["labitem.html"].body = itemPage(objects);
        lab()->libkind = kind;
        lab()->pageurl = trusted.url("labitem.html");
        lab()->hide();
        lab()->openlibpage();
        for (int i = 0; i < 400 && (!lab()->isVisible() || hostsOf(labPage()).isEmpty()); ++i) {
            js(labPage(), "document.body && document.body.offsetWidth");
            QTest::qWait(50);
        }
        return hostsOf(labPage()).value(0);
    }

    // The lab window opened for a lab item whose registered movie answers
    // the record given (markup, escaped as the movie sends it).
    bool labWithRecord(const QString &movieRecord)
    {
        ZvClickToFlash *host = openLab("lib");
        if (!host)
            return false;
        movieSends(host, movieCall("libroomdlg"));
        scriptMovie(host, "saveXML", movieRecord.toHtmlEscaped());
        return lab()->currentflash.data() == static_cast<ClickToFlash *>(host);
    }

    // The movie of a page with one: the lab window opened for kind, or an
    // ordinary tab's page.
    ZvClickToFlash *movieIn(bool inLab, const QString &kind)
    {
        if (inLab)
            return openLab(kind);
        if (!load(examPage, "movie.html", itemPage(OneMovie))
            || !QTest::qWaitFor([this] { return hostsOf(examPage).size() == 1; }, 10000))
            return nullptr;
        return hostsOf(examPage).first();
    }

    static QString wavPath(const QString &name) { return ZvExamWebPage::examFolder() + "/wav/" + name + ".wav"; }

    // The student panel's 结束 (finish) or 放弃 button, where the panel's lab
    // layout puts it in a panel of the size shown.
    static QPoint labButtonAt(const QSize &panel, bool finish)
    {
        ZvStudentDialog shape;
        shape.inidata(QString(), "lib");
        shape.resize(panel);
        shape.show();
        QPushButton *button = finish ? shape.ui->libsurebtn : shape.ui->libcancleBtn;
        return button->mapTo(&shape, button->rect().center());
    }

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        QVERIFY(ZvClientTest::copyClientLibraries(clientDir.path()));
        QVERIFY(QFile::copy(ZvTest::built(ZV_FAKE_MOVIE), clientDir.path() + "/libFlash.so"));
        QVERIFY(ZvClientTest::copyClientFiles(plainDir.path()));
        QVERIFY(ZvClientTest::copyClientLibraries(plainDir.path()));
        QVERIFY(!QFile::exists(plainDir.path() + "/libFlash.so"));
        const QString appXml = "<root><group id=\"quvoma\" check=\"false\"><item id=\"quvoma-1\" url=\""
                               + trusted.url() + "\" type=\"0\">考试登录</item></group></root>";
        QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/config/app.xml", appXml));
        QVERIFY(ZvCommon::WriteStrFromFile(plainDir.path() + "/config/app.xml", appXml));
        ZvClientTest::useFolder(clientDir.path() + "/");
        // As JQ's main installs them.
        ZvExamWebPage::install();
        ZvStudentDialog::install();
        ZvProgressView::install();
        zvInstallItems();
        window = new MainWindow(nullptr);
        window->setWindowTitle("JQ(V2.29)");
        QVERIFY(lab());
        trusted.answers["blank.html"].body = "<html><body>blank</body></html>";
        window->show();
        window->addpage(trusted.url("blank.html"));
        QWidget *body = window->ui->tabbrowerWidget->widget(window->ui->tabbrowerWidget->count() - 1);
        ZvWebView *view = body ? body->findChild<ZvWebView *>() : nullptr;
        examPage = view ? qobject_cast<ZvExamWebPage *>(view->page()) : nullptr;
        QVERIFY(examPage);
        QVERIFY(qobject_cast<WebPluginFactory *>(examPage->pluginFactory()));
        // Advertising nothing, the factory is still asked for every object.
        QVERIFY(examPage->pluginFactory()->plugins().isEmpty());
        QCOMPARE(view->libdialog, static_cast<TZVLibroomdlg *>(nullptr));
    }

    void cleanupTestCase()
    {
        lab()->hide();
        window->hide(); // kept, as the other client tests keep theirs
        ZvExamWebPage::setPluginFactoryHook(nullptr);
        TZVLibroomdlg::setFactory(nullptr);
        StudentDialog::setFactory(nullptr);
        Tprogressview::setFactory(nullptr);
        ZvWebPage::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
    }

    // The factory on a real page: which objects get a host, and what each
    // host tells its movie as it starts it.
    void factoryOnARealPage_data()
    {
        QTest::addColumn<QByteArray>("objects");
        QTest::addColumn<int>("hosts");
        QTest::addColumn<QString>("flashVars"); // of the first host
        const auto object = [](const QByteArray &type, const QByteArray &params) {
            return "<object type=\"" + type + "\" data=\"item.swf\" width=\"80\" height=\"40\">" + params + "</object>";
        };
        QTest::newRow("flash type") << object(FlashType.toLatin1(), "") << 1 << "";
        QTest::newRow("flash type in capitals") << object(FlashType.toUpper().toLatin1(), "") << 1 << "";
        QTest::newRow("other type") << object("application/x-java-applet", "") << 0 << "";
        QTest::newRow("flashvars") << object(FlashType.toLatin1(), "<param name=\"flashvars\" value=\"a=1&b=2\">") << 1
                                   << "a=1&b=2";
        QTest::newRow("FlashVars in mixed case") << object(FlashType.toLatin1(), "<param name=\"fLaShVaRs\" value=\"x\">")
                                                 << 1 << "x";
        QTest::newRow("first of two flashvars")
            << object(FlashType.toLatin1(), "<param name=\"FLASHVARS\" value=\"one\"><param name=\"flashvars\" value=\"two\">")
            << 1 << "one";
        QTest::newRow("other parameters only")
            << object(FlashType.toLatin1(), "<param name=\"quality\" value=\"high\">") << 1 << "";
        QTest::newRow("two movies") << object(FlashType.toLatin1(), "") + object(FlashType.toLatin1(), "") << 2 << "";
    }

    void factoryOnARealPage()
    {
        QFETCH(QByteArray, objects);
        QFETCH(int, hosts);
        QFETCH(QString, flashVars);
        examPage->actionarg = "4";
        QVERIFY(load(examPage, "factory.html", itemPage(objects)));
        QTRY_COMPARE_WITH_TIMEOUT(hostsOf(examPage).size(), hosts, 10000);
        if (hosts == 0) {
            QCOMPARE(examPage->actionarg, QString("4"));
            return;
        }
        // Every host resets the page's action argument.
        QCOMPARE(examPage->actionarg, QString("0"));
        const QUrl movie(trusted.url("item.swf"));
        for (ZvClickToFlash *host : hostsOf(examPage)) {
            QCOMPARE(host->url, movie);
            QVERIFY(!host->flashWidget->isNull());
            QVERIFY(host->minimumSize().width() >= 27 && host->minimumSize().height() >= 27);
            QCOMPARE(host->frame->objectName(), QString("click2flash-frame"));
            QCOMPARE(movieRecords(host).mid(0, 5),
                     QStringList({"setFlashVars:" + (host == hostsOf(examPage).first() ? flashVars : QString()),
                                  "setallowfullscreen:1", "setallowscriptaccess:always", "setEmbedMovie:0",
                                  "LoadMovie:0:" + movie.toString()}));
        }
        // The last host's data are the accepted ones.
        ZvClickToFlash *last = hostsOf(examPage).last();
        QVERIFY(ZvClickToFlash::isAlreadyAccepted(last->url, last->argNames, last->argValues));
        QStringList reversed = last->argNames;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(ZvClickToFlash::isAlreadyAccepted(last->url, reversed, last->argValues), reversed == last->argNames);
        QVERIFY(!ZvClickToFlash::isAlreadyAccepted(last->url, last->argNames + QStringList{"x"}, last->argValues));
    }

    // The page's own factory for objects the engine may hand it: no URL
    // gives an inert object, also for Flash; a type with parameters is not Flash.
    void factoryWithoutUrlOrWithTypeParameters_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("made"); // "inert", "host" or "none"
        QTest::newRow("flash without url") << FlashType << QUrl() << "inert";
        QTest::newRow("other type without url") << "text/plain" << QUrl() << "inert";
        QTest::newRow("flash with parameters") << FlashType + ";version=9" << QUrl("http://h/m.swf") << "none";
        QTest::newRow("flash with a space") << FlashType + " " << QUrl("http://h/m.swf") << "none";
        QTest::newRow("flash") << FlashType << QUrl("http://h/m.swf") << "host";
    }

    void factoryWithoutUrlOrWithTypeParameters()
    {
        QFETCH(QString, type);
        QFETCH(QUrl, url);
        QFETCH(QString, made);
        QScopedPointer<QObject> object(examPage->pluginFactory()->create(type, url, {}, {}));
        const QString kind = !object ? "none" : qobject_cast<ZvClickToFlash *>(object.data()) ? "host" : "inert";
        QCOMPARE(kind, made);
        if (object)
            QVERIFY(!qobject_cast<QWidget *>(object.data()) || kind == "host");
    }

    // Without the Flash library the host is an empty placeholder and every
    // call into the movie answers empty.
    void noFlashLibraryLeavesAnEmptyPlaceholder()
    {
        ZvClientTest::useFolder(plainDir.path() + "/");
        const bool loaded = load(examPage, "placeholder.html", itemPage(OneMovie));
        ZvClientTest::useFolder(clientDir.path() + "/");
        QVERIFY(loaded);
        QTRY_COMPARE_WITH_TIMEOUT(hostsOf(examPage).size(), 1, 10000);
        ZvClickToFlash *host = hostsOf(examPage).first();
        QVERIFY(host->flashWidget->isNull());
        QCOMPARE(host->minimumSize(), QSize(27, 27));
        QVERIFY(!host->flashWidget->dynamicCall("CallFunction(string)", {movieCall("GetCall")}).isValid());
        host->flashcall(movieCall("zvwebpage"));
        QCOMPARE(examPage->currentflash.data(), static_cast<ClickToFlash *>(host));
        QCOMPARE(host->getflashresult(), QString());
    }

    // Each request of the movie: the calls it makes into the movie (exact
    // texts) and its effects on the page and the lab window, in an ordinary
    // page and in the lab window's page.
    void movieRequests_data()
    {
        QTest::addColumn<bool>("inLab");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("effects");
        const QString knowledge = QString::fromUtf8("<doc name=\"电路\">\n <step name=\"电路\">\n  <a/>\n </step>\n</doc>\n");
        const QString times = "<Sound>\n <data>1.5</data>\n</Sound>\n";
        QTest::newRow("zvwebpage") << false << movieCall("zvwebpage") << QStringList{movieCall("GetCall")}
                                   << QStringList{"page current", "playback stopped"};
        QTest::newRow("zvwebpage in an argument")
            << false << "<invoke name=\"other\" returntype=\"xml\"><arguments><string>zvwebpage</string></arguments></invoke>"
            << QStringList{movieCall("GetCall")} << QStringList{"page current", "playback stopped"};
        QTest::newRow("libroomdlg") << true << movieCall("libroomdlg") << QStringList{movieCall("GetCall")}
                                    << QStringList{"lab current"};
        QTest::newRow("libroomdlg outside the lab window") << false << movieCall("libroomdlg") << QStringList()
                                                           << QStringList();
        QTest::newRow("Readxmlstr") << true << movieCall("Readxmlstr") << QStringList{movieCall("callFlash", {knowledge})}
                                    << QStringList{"lab current"};
        QTest::newRow("Readxmlstr outside the lab window") << false << movieCall("Readxmlstr") << QStringList()
                                                           << QStringList();
        QTest::newRow("isReady") << false << movieCall("isReady") << QStringList{movieCall("callJsReady", {"ok"})}
                                 << QStringList();
        QTest::newRow("isJsReady") << false << movieCall("isJsReady") << QStringList{movieCall("callJsReady", {"ok"})}
                                   << QStringList();
        QTest::newRow("GetASvalue") << true << movieCall("GetASvalue") << QStringList{movieCall("saveXML")} << QStringList();
        QTest::newRow("ReadMusicFile") << false << movieCall("ReadMusicFile") << QStringList()
                                       << QStringList{"playing take2"};
        QTest::newRow("ReadMusicFile with localanalysis, nothing saved")
            << false << "ReadMusicFile localanalysis" << QStringList() << QStringList{"playing take2"};
        QTest::newRow("readmusicfile in lower case") << false << "readmusicfile" << QStringList() << QStringList();
        QTest::newRow("SetSoundUrl") << false << movieCall("SetSoundUrl") << QStringList{movieCall("SetSoundUrl", {"http://s/a.mp3"})}
                                     << QStringList();
        QTest::newRow("SetSoundUrl with analysis")
            << false << "SetSoundUrl analysis" << QStringList{movieCall("SetSoundUrl", {"http://s/a.mp3"})}
            << QStringList{"playback stopped", "tigan <span>it's</span>", QString::fromUtf8("saved 原文")};
        QTest::newRow("GetSoundTimeXml") << false << movieCall("GetSoundTimeXml")
                                         << QStringList{movieCall("GetSoundTimeXml", {times})} << QStringList();
        QTest::newRow("SetHtmlColor") << false << movieCall("SetHtmlColor") << QStringList() << QStringList{"script color"};
        QTest::newRow("SetCountdown") << true << movieCall("SetCountdown") << QStringList()
                                      << QStringList{"lab current", "script countdown"};
        QTest::newRow("SetCountdown outside the lab window") << false << movieCall("SetCountdown") << QStringList()
                                                             << QStringList();
        QTest::newRow("unknown request") << true << movieCall("Other") << QStringList() << QStringList();
    }

    void movieRequests()
    {
        QFETCH(bool, inLab);
        QFETCH(QString, request);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, effects);
        ZvExamWebPage *page = inLab ? labPage() : examPage;
        ZvClickToFlash *host = movieIn(inLab, "lib");
        QVERIFY(host);
        lab()->knowledgexml = QString::fromUtf8("<know><k libname=\"电路\"><step><a/></step><step/></k></know>");
        lab()->currentflash = nullptr;
        page->currentflash = nullptr;
        page->soundurl = "http://s/a.mp3";
        page->soundtimexml = "<Sound>\n <data>1.5</data>\n</Sound>\n";
        page->analysishtml = "<span>it's</span>";
        page->defaulttiganhtml.clear();
        js(page, "zvplus.setMusicUrl('http://s/a.mp3', 'take2')");
        QVERIFY(QDir().mkpath(ZvExamWebPage::examFolder() + "/wav"));
        QVERIFY(ZvCommon::WriteStrFromFile(wavPath("take2"), QString(800, QChar('\x80'))));
        page->playpcmaudio(wavPath("take2")); // a playback running before the request
        QVERIFY(page->playing());
        clearMovie(host);

        movieSends(host, request);

        QCOMPARE(movieRecords(host), calls);
        QStringList seen;
        if (page->currentflash == host)
            seen << "page current";
        if (lab()->currentflash == host)
            seen << "lab current";
        if (!page->playing())
            seen << "playback stopped";
        else if (request.contains("ReadMusicFile"))
            seen << "playing take2";
        const QString tigan = js(page, "document.getElementById('defaulttigan').innerHTML").toString();
        if (tigan != QString::fromUtf8("原文"))
            seen << "tigan " + tigan;
        if (!page->defaulttiganhtml.isEmpty())
            seen << "saved " + page->defaulttiganhtml;
        for (const QVariant &entry : js(page, "log").toList())
            seen << "script " + entry.toString();
        if (request.contains("ReadMusicFile") && !page->playing())
            seen.removeAll("playback stopped"); // nothing was reopened
        QCOMPARE(seen, effects);
        page->stopaudio(0);
    }

    // The page's movie: Playmusic reaches it only once it registered; the
    // analysis text goes into #defaulttigan once saved, comes back on
    // ReadMusicFile with localanalysis (as a script string, quotes kept as
    // text), and a second analysis keeps the first saved text; the item's
    // sound plays from the exam folder's wav/ only; the English reading
    // sets the action argument.
    void pageMovieAndItsSound()
    {
        QVERIFY(load(examPage, "analysis.html", itemPage(OneMovie)));
        QTRY_COMPARE_WITH_TIMEOUT(hostsOf(examPage).size(), 1, 10000);
        ZvClickToFlash *host = hostsOf(examPage).first();
        examPage->soundurl.clear();
        clearMovie(host);
        js(examPage, "zvplus.Playmusic('http://s/a.mp3', '')");
        QCOMPARE(examPage->soundurl, QString());
        movieSends(host, movieCall("zvwebpage"));
        js(examPage, "zvplus.Playmusic('http://s/a.mp3', 'ignored')");
        QCOMPARE(examPage->soundurl, QString("http://s/a.mp3"));
        QCOMPARE(movieRecords(host), QStringList({movieCall("GetCall"), movieCall("SetSoundUrl", {"http://s/a.mp3"})}));

        examPage->defaulttiganhtml.clear();
        examPage->analysishtml = "<span>it's \"x\"</span>";
        const auto tigan = [this] { return js(examPage, "document.getElementById('defaulttigan').innerHTML").toString(); };
        movieSends(host, "SetSoundUrl analysis");
        QCOMPARE(tigan(), QString("<span>it's \"x\"</span>"));
        movieSends(host, "SetSoundUrl analysis");
        QCOMPARE(examPage->defaulttiganhtml, QString::fromUtf8("原文"));
        js(examPage, "zvplus.setMusicUrl('u', 'take2')");
        QVERIFY(QDir().mkpath(ZvExamWebPage::examFolder() + "/wav"));
        QVERIFY(ZvCommon::WriteStrFromFile(wavPath("take2"), QString(800, QChar('\x80'))));
        movieSends(host, "ReadMusicFile localanalysis");
        QCOMPARE(tigan(), QString::fromUtf8("原文"));
        QVERIFY(examPage->playing());
        movieSends(host, "ReadMusicFile"); // again: reopened, one output at most
        QVERIFY(examPage->playing());
        examPage->stopaudio(0);
        QVERIFY(!examPage->playing());
        QVERIFY(!examPage->audioOutput);
        // Names leaving the exam folder's wav/ play nothing, nor does a link
        // in the exam folder that points out of it.
        QVERIFY(ZvCommon::WriteStrFromFile(drives.path() + "/c/out.wav", QString("x")));
        js(examPage, "zvplus.setMusicUrl('u', '../../out')");
        movieSends(host, movieCall("ReadMusicFile"));
        QVERIFY(!examPage->playing());
        QVERIFY(QFile::link(drives.path() + "/c", ZvExamWebPage::examFolder() + "/wav/up"));
        examPage->playpcmaudio(ZvExamWebPage::examFolder() + "/wav/up/out.wav");
        QVERIFY(!examPage->playing());
        QFile::remove(ZvExamWebPage::examFolder() + "/wav/up");
        // The page's English reading empties the saved text and sets the
        // movie's action argument.
        js(examPage, "zvplus.readEnglishhtml()");
        QCOMPARE(examPage->defaulttiganhtml, QString());
        clearMovie(host);
        host->SoundCtrol(4);
        QCOMPARE(movieRecords(host), QStringList{movieCall("GetAction", {"4"})});
    }

    // The fixed calls by code, in the lab window's page and in another page.
    void soundControl_data()
    {
        QTest::addColumn<bool>("inLab");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("recognized");
        QTest::newRow("1 StartRecord") << true << 1 << QStringList{movieCall("StartRecord")} << "before";
        QTest::newRow("2 StopRecord") << true << 2 << QStringList{movieCall("StopRecord", {"2"})} << "before";
        QTest::newRow("3 nothing") << true << 3 << QStringList() << "before";
        QTest::newRow("4 GetAction") << true << 4 << QStringList{movieCall("GetAction", {"0"})} << "before";
        QTest::newRow("5 SetSoundUrl") << true << 5 << QStringList{movieCall("SetSoundUrl", {"http://s/a.mp3"})} << "before";
        QTest::newRow("6 getRecognizer") << true << 6 << QStringList{movieCall("getRecognizer")} << "hello world &";
        QTest::newRow("6 outside the lab window") << false << 6 << QStringList() << "before";
        QTest::newRow("5 outside the lab window") << false << 5 << QStringList{movieCall("SetSoundUrl", {"http://s/a.mp3"})}
                                                  << "before";
        QTest::newRow("0") << true << 0 << QStringList() << "before";
        QTest::newRow("7") << true << 7 << QStringList() << "before";
        QTest::newRow("-1") << true << -1 << QStringList() << "before";
    }

    void soundControl()
    {
        QFETCH(bool, inLab);
        QFETCH(int, code);
        QFETCH(QStringList, calls);
        QFETCH(QString, recognized);
        ZvExamWebPage *page = inLab ? labPage() : examPage;
        ZvClickToFlash *host = movieIn(inLab, "english");
        QVERIFY(host);
        page->stoprecordarg = "2";
        page->soundurl = "http://s/a.mp3";
        lab()->recognizedtext = "before";
        scriptMovie(host, "getRecognizer", "<b>hello\n   world</b> &amp;");
        clearMovie(host);
        host->SoundCtrol(code);
        QCOMPARE(movieRecords(host), calls);
        QCOMPARE(lab()->recognizedtext, recognized);
    }

    // The movie's record: escaped markup read as text, "\n" pairs removed.
    void flashResult_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("record");
        QTest::newRow("escaped markup with \\n")
            << "&lt;record&gt;\\n&lt;step id=\"1\" help=\"0\"/&gt;\\n&lt;/record&gt;"
            << "<record><step id=\"1\" help=\"0\"/></record>";
        QTest::newRow("tags dropped, spaces joined") << "<b>a</b>\n\n   b" << "a b";
        QTest::newRow("no answer") << "" << "";
    }

    void flashResult()
    {
        QFETCH(QString, answer);
        QFETCH(QString, record);
        ZvClickToFlash *host = openLab("lib");
        QVERIFY(host);
        scriptMovie(host, "saveXML", answer);
        clearMovie(host);
        QCOMPARE(host->getflashresult(), record);
        QCOMPARE(movieRecords(host), QStringList{movieCall("saveXML", {}, "string")});
    }

    // openlibpage by kind: the window's title and size, its view owned by it.
    void openLabPage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("english") << "english" << QString::fromUtf8("口语练习") << QSize(960, 600);
        QTest::newRow("English is a lab") << "English" << QString::fromUtf8("实验操作") << QSize(915, 590);
        QTest::newRow("lib") << "lib" << QString::fromUtf8("实验操作") << QSize(915, 590);
        QTest::newRow("researchExperiment") << "researchExperiment" << QString::fromUtf8("实验操作") << QSize(915, 590);
    }

    void openLabPage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        ZvClickToFlash *host = openLab(kind);
        QVERIFY(host);
        QVERIFY(lab()->isVisible());
        QCOMPARE(lab()->windowTitle(), title);
        QCOMPARE(lab()->size(), size);
        QCOMPARE(lab()->webview->libdialog, static_cast<TZVLibroomdlg *>(lab()));
        QCOMPARE(lab()->webview->parentWidget(), static_cast<QWidget *>(lab()->libpage_groupbox));
        QCOMPARE(lab()->webview->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(lab()->webview->history()->count(), 1);
        // loaded shows the window and has the current movie laid out again
        // (its view resized one pixel smaller and back).
        movieSends(host, movieCall("libroomdlg"));
        QCOMPARE(lab()->currentflash.data(), static_cast<ClickToFlash *>(host));
        lab()->hide();
        struct ResizeCount : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                count += event->type() == QEvent::Resize;
                return false;
            }
        } resizes;
        lab()->webview->installEventFilter(&resizes);
        const QSize viewSize = lab()->webview->size();
        lab()->loaded(false);
        lab()->webview->removeEventFilter(&resizes);
        QVERIFY(lab()->isVisible());
        QVERIFY(resizes.count >= 2);
        QCOMPARE(lab()->webview->size(), viewSize);
        QCOMPARE(lab()->pagecurrenttime(), 12.5f);
    }

    // Recording through the movie and the page: StartRecord, the old take
    // deleted, the take recorded under the exam folder; StopSound("2") stops
    // the playback, not the recording, and asks for StopRecord "2" and the
    // recogniser's text; StopSound("1") ends the recording.
    void recordAndRecognise()
    {
        ZvClickToFlash *host = openLab("english");
        QVERIFY(host);
        movieSends(host, movieCall("libroomdlg"));
        QCOMPARE(lab()->currentflash.data(), static_cast<ClickToFlash *>(host));
        scriptMovie(host, "getRecognizer", "<p>good   morning</p>");
        lab()->itemname = "oral1";
        QVERIFY(QDir().mkpath(ZvExamWebPage::examFolder() + "/wav"));
        QVERIFY(ZvCommon::WriteStrFromFile(wavPath("oral1"), QString("old take")));
        QVERIFY(ZvCommon::WriteStrFromFile(wavPath("take2"), QString(800, QChar('\x80'))));
        const bool microphone = !QAudioDeviceInfo::defaultInputDevice().isNull()
                                && QAudioDeviceInfo::defaultInputDevice().isFormatSupported(ZvExamWebPage::soundFormat());
        if (!microphone)
            QTest::ignoreMessage(QtWarningMsg, "default format not supported try to use nearest");
        clearMovie(host);
        lab()->startSound();
        QCOMPARE(movieRecords(host), QStringList{movieCall("StartRecord")});
        QVERIFY(labPage()->recording());
        QCOMPARE(QFileInfo(wavPath("oral1")).size(), qint64(0)); // the old take is gone

        labPage()->playpcmaudio(wavPath("take2"));
        QVERIFY(labPage()->playing());
        clearMovie(host);
        lab()->StopSound("2");
        QVERIFY(!labPage()->playing());
        QVERIFY(labPage()->recording());
        QCOMPARE(labPage()->stoprecordarg, QString("2"));
        QCOMPARE(movieRecords(host), QStringList({movieCall("StopRecord", {"2"}), movieCall("getRecognizer")}));
        QCOMPARE(lab()->recognizedtext, QString("good morning"));

        clearMovie(host);
        lab()->StopSound("1");
        QVERIFY(!labPage()->recording());
        QVERIFY(QFile::exists(wavPath("oral1")));
        QCOMPARE(movieRecords(host), QStringList({movieCall("StopRecord", {"1"}), movieCall("getRecognizer")}));
    }

    // The lab window's movie goes with its page: the window's and the page's
    // current movie fall back to none and the window's calls reach no movie.
    void replacedPageEndsNothing()
    {
        ZvClickToFlash *host = openLab("english");
        QVERIFY(host);
        movieSends(host, movieCall("libroomdlg"));
        QVERIFY(lab()->currentflash);
        QVERIFY(load(examPage, "replaced.html", itemPage(OneMovie)));
        QTRY_COMPARE_WITH_TIMEOUT(hostsOf(examPage).size(), 1, 10000);
        movieSends(hostsOf(examPage).first(), movieCall("zvwebpage"));
        QVERIFY(examPage->currentflash);

        lab()->webview->setHtml(QString(), QUrl());
        QVERIFY(load(examPage, "blank.html", trusted.answers["blank.html"].body));
        QTRY_VERIFY_WITH_TIMEOUT(hostsOf(labPage()).isEmpty() && hostsOf(examPage).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!lab()->currentflash && !examPage->currentflash, 10000);
        lab()->itemname = "oral2";
        startRecording();
        lab()->StopSound("1");
        QCOMPARE(lab()->recognizedtext, QString::fromUtf8("未识别到！"));
        lab()->loaded(true);
        examPage->soundurl.clear();
        js(examPage, "zvplus.Playmusic('http://s/b.mp3', '')");
        QCOMPARE(examPage->soundurl, QString());
        lab()->hide();
    }

    // The knowledge hand-over: the first element's first child under a doc
    // element, both named after the element's libname.
    void knowledgeContent_data()
    {
        QTest::addColumn<QString>("knowledge");
        QTest::addColumn<QString>("content");
        QTest::newRow("first child of the first element")
            << "<know><k libname=\"L1\"><s><a>1</a></s><s2/></k><k libname=\"L2\"><t/></k></know>"
            << "<doc name=\"L1\">\n <s name=\"L1\">\n  <a>1</a>\n </s>\n</doc>\n";
        QTest::newRow("element without children") << "<know><k libname=\"L1\"/></know>" << "<doc name=\"L1\"/>\n";
        QTest::newRow("no libname") << "<know><k><s/></k></know>" << "<doc name=\"\">\n <s name=\"\"/>\n</doc>\n";
        QTest::newRow("empty") << "" << "<doc name=\"\"/>\n";
        QTest::newRow("not XML") << "<know><k" << "<doc name=\"\"/>\n";
    }

    void knowledgeContent()
    {
        QFETCH(QString, knowledge);
        QFETCH(QString, content);
        lab()->knowledgexml = knowledge;
        QCOMPARE(lab()->knowledgecontent(), content);
        QCOMPARE(lab()->knowledgexml, knowledge);
    }

    // The teacher's control form; modes 0 and 1 give the same.
    void controlForm_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("form");
        const QString plain = QString::fromUtf8("<doc>\n"
                                                " <control name=\"biglb\" value=\"\" visible=\"false\"/>\n"
                                                " <control name=\"bigedit\" value=\"\" visible=\"false\"/>\n"
                                                " <control name=\"orderlb\" value=\"\" visible=\"false\"/>\n"
                                                " <control name=\"orderedit\" value=\"\" visible=\"false\"/>\n"
                                                " <control name=\"paralb\" value=\"说   明\" visible=\"True\"/>\n"
                                                " <control name=\"paraedit\" value=\"\" visible=\"True\"/>\n"
                                                "</doc>\n");
        const QString full = QString::fromUtf8("<doc>\n"
                                               " <control name=\"biglb\" value=\"说   明\" visible=\"True\"/>\n"
                                               " <control name=\"bigedit\" value=\"\" visible=\"True\"/>\n"
                                               " <control name=\"orderlb\" value=\"参   数\" visible=\"True\"/>\n"
                                               " <control name=\"orderedit\" value=\"\" visible=\"True\"/>\n"
                                               " <control name=\"paralb\" value=\"答   案\" visible=\"True\"/>\n"
                                               " <control name=\"paraedit\" value=\"\" visible=\"True\"/>\n"
                                               "</doc>\n");
        QTest::newRow("mode 0") << 0 << plain;
        QTest::newRow("mode 1") << 1 << plain;
        QTest::newRow("mode 2") << 2 << full;
        QTest::newRow("mode 3") << 3 << plain;
    }

    void controlForm()
    {
        QFETCH(int, mode);
        QFETCH(QString, form);
        QCOMPARE(lab()->controlxml(mode), form);
        QCOMPARE(lab()->recordnode.nodeName(), QString("doc"));
        QCOMPARE(lab()->recorddoc.documentElement().childNodes().count(), 6);
        QCOMPARE(lab()->recorddoc.documentElement().lastChildElement().attribute("name"), QString("paraedit"));
    }

    // The oral-English item from the page's flow to its hand-in through the
    // student panel: the window opens with the item's movie, which
    // registers; the recording lands in the exam folder's wav/; the finish
    // stops it through the movie, uploads the item's HTML, hands the item in
    // and empties the window, whose movie goes with its page.
    // Lab scoring: the point container by the root's children, the verdicts
    // of the movie's record, points kept, and documents it leaves alone.
    void labRecordScoring_data()
    {
        QTest::addColumn<QString>("assess");
        QTest::addColumn<QString>("movieRecord");
        QTest::addColumn<QStringList>("fifth");
        QTest::addColumn<QStringList>("seventh");
        const QString done = labRecord("2", {"3|true|-"});
        const QString right = QString::fromUtf8("操作正确");
        const QString helped = QString::fromUtf8("操作正确,但在帮助下完成");
        const QString undone = QString::fromUtf8("未操作完成");
        QTest::newRow("seven children: the seventh") << assessDoc(7, {"2|3|"}) << done << QStringList{""} << QStringList{right};
        QTest::newRow("six children: the fifth") << assessDoc(6, {"2|3|"}) << done << QStringList{right} << QStringList();
        QTest::newRow("eight children: the fifth") << assessDoc(8, {"2|3|"}) << done << QStringList{right} << QStringList{""};
        QTest::newRow("help verdicts, True is not true")
            << assessDoc(5, {"2|3|", "2|4|old", "2|5|", "2|6|", "2|7|", "2|8|"})
            << labRecord("2", {"3|true|-", "4|true|true", "5|false|true", "6|True|-", "7|true|True", "8|-|-"})
            << QStringList{right, helped, undone, undone, right, undone} << QStringList();
        QTest::newRow("correct kept, not completed scored again")
            << assessDoc(5, {"2|3|" + helped, "2|4|" + undone, "2|5|x" + right}) << labRecord("2", {"3|false|-", "4|true|-", "5|false|-"})
            << QStringList{helped, right, "x" + right} << QStringList();
        QTest::newRow("the first entry of the id decides")
            << assessDoc(5, {"2|3|"}) << labRecord("2", {"3|false|-", "3|true|-"}) << QStringList{undone} << QStringList();
        QTest::newRow("other section id leaves the point")
            << assessDoc(5, {"2|3|old", "3|3|"}) << labRecord("3", {"3|true|-"}) << QStringList{"old", right} << QStringList();
        QTest::newRow("no entry leaves the point") << assessDoc(5, {"2|4|old"}) << done << QStringList{"old"} << QStringList();
        QTest::newRow("empty record") << assessDoc(5, {"2|3|old", "2|4|"}) << "" << QStringList{"old", ""} << QStringList();
        QTest::newRow("broken record") << assessDoc(5, {"2|3|old"}) << "<record><section id=\"2\"><step" << QStringList{"old"}
                                       << QStringList();
    }

    void labRecordScoring()
    {
        QFETCH(QString, assess);
        QFETCH(QString, movieRecord);
        QFETCH(QStringList, fifth);
        QFETCH(QStringList, seventh);
        QVERIFY(labWithRecord(movieRecord));
        lab()->itemname = QTest::currentDataTag();
        const QString scored = lab()->stuassessdoc(assess);
        QCOMPARE(valuesIn(scored, 5), fifth);
        if (!seventh.isEmpty())
            QCOMPARE(valuesIn(scored, 7), seventh);
        QCOMPARE(lab()->GetAssessXmlFromMap(QTest::currentDataTag()), scored);
    }

    // Documents without a point container come back as they were and are
    // not stored, so the page keeps the candidate's document.
    void labDocumentWithoutPointsIsKept_data()
    {
        QTest::addColumn<QString>("assess");
        QTest::newRow("four children") << assessDoc(4, {}) + "<!-- as sent -->";
        QTest::newRow("broken") << "<rud><a>";
        QTest::newRow("empty") << "";
    }

    void labDocumentWithoutPointsIsKept()
    {
        QFETCH(QString, assess);
        QVERIFY(labWithRecord(labRecord("2", {"3|true|-"})));
        lab()->itemname = "kept";
        lab()->assessmap.remove("kept");
        QCOMPARE(lab()->stuassessdoc(assess), assess);
        QVERIFY(!lab()->assessmap.contains("kept"));
    }

    // The record-answer point takes the panel's answers for its parameter;
    // with sixteen children it gets an "llkvalue" kept in the stored copy
    // only; with seventeen its seventeenth child takes the answer.
    void labRecordAnswerPoint_data()
    {
        QTest::addColumn<int>("pad");
        QTest::addColumn<bool>("slot");
        QTest::newRow("sixteen children") << 12 << true;
        QTest::newRow("seventeen children") << 13 << false;
        QTest::newRow("fewer than sixteen") << 2 << false;
    }

    void labRecordAnswerPoint()
    {
        QFETCH(int, pad);
        QFETCH(bool, slot);
        auto *panel = qobject_cast<ZvStudentDialog *>(window->studentPanel);
        QVERIFY(panel);
        QCOMPARE(lab()->studentdialog, static_cast<StudentDialog *>(panel));
        QSignalSpy loads(panel->tiganview, &QWebView::loadFinished);
        panel->tiganview->setHtml("<script>function getOperationLibrecord(n) { return 'A' + n; }</script>");
        QVERIFY(loads.wait(10000) || !loads.isEmpty());
        QVERIFY(labWithRecord(""));
        // sectionID, itemID, value, parameter and the padding.
        QString assess = assessDoc(5, {"2|1|"}, pad);
        assess.replace("<value></value>", "<value></value><parameter>x+y</parameter>");
        lab()->itemname = "answer";
        const QString scored = lab()->stuassessdoc(assess);
        QCOMPARE(valuesIn(scored, 5), QStringList{"Ax+Ay"});
        QDomDocument stored, returned;
        QVERIFY(stored.setContent(lab()->GetAssessXmlFromMap("answer")));
        QVERIFY(returned.setContent(scored));
        const QDomNode storedPoint = stored.documentElement().childNodes().at(4).firstChild();
        const QDomNode returnedPoint = returned.documentElement().childNodes().at(4).firstChild();
        QCOMPARE(storedPoint.firstChildElement("llkvalue").text(), QString(slot ? "Ax+Ay" : ""));
        QVERIFY(returnedPoint.firstChildElement("llkvalue").isNull());
        QCOMPARE(returnedPoint.childNodes().count(), pad + 4 == 17 ? 16 : pad + 4);
        if (pad + 4 == 17)
            QCOMPARE(storedPoint.childNodes().at(16).toElement().text(), QString("Ax+Ay"));
        QCOMPARE(lab()->recordanswer, QString("Ax+Ay"));
    }

    // The teacher's form: help gives "未独立完成", no entry "0", the section
    // id is not compared; the record's own point is emptied unless the
    // window's role is "teacher".
    void teacherRecordCheck_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("movieRecord");
        QTest::addColumn<QStringList>("values");
        const QString record3 = labRecord("3", {"1|true|-", "2|true|true", "3|false|-", "4|true|true"});
        QTest::newRow("student") << "" << record3
                                 << QStringList{"操作正确", "未独立完成", "未操作完成", "0", ""};
        QTest::newRow("teacher") << "teacher" << record3
                                 << QStringList{"操作正确", "未独立完成", "未操作完成", "0", "未独立完成"};
        QTest::newRow("no record") << "teacher" << "" << QStringList{"0", "0", "0", "0", "0"};
    }

    void teacherRecordCheck()
    {
        QFETCH(QString, role);
        QFETCH(QString, movieRecord);
        QFETCH(QStringList, values);
        QVERIFY(labWithRecord(movieRecord));
        lab()->role = role;
        QDomDocument doc;
        QVERIFY(doc.setContent(QString::fromUtf8(
            "<doc><e id=\"1\" objectname=\"a\"/><e id=\"2\" objectname=\"b\" value=\"x\"/><e id=\"3\"/><e id=\"9\"/>"
            "<e id=\"4\" objectname=\"实验记录\" value=\"v\" extend=\"w\"/></doc>")));
        const QString text = lab()->teacherrecordcheck(doc);
        lab()->role.clear();
        QStringList got;
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            got << e.attribute("value");
        QCOMPARE(got, values);
        QCOMPARE(text, doc.toString(1));
        if (role.isEmpty())
            QCOMPARE(doc.documentElement().childNodes().at(4).toElement().attribute("extend"), QString());
    }

    // The record selector and answer of the first record point: its
    // twelfth child, and its ninth without "AA-" and the selector.
    void recordSelectorFromAssessment_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("answer");
        QTest::newRow("second point") << QStringList{"操作", "实验记录", "实验记录"} << "s1" << "a+b+AA-S1c";
        QTest::newRow("none") << QStringList{"操作"} << "before" << "kept";
    }

    void recordSelectorFromAssessment()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QString, selector);
        QFETCH(QString, answer);
        QString points;
        for (int n = 0; n < kinds.size(); ++n) {
            QString point = "<p>";
            for (int c = 1; c <= 12; ++c) {
                const QString text = c == 6 ? kinds.at(n) : c == 9 ? "AA-s1a+AA-s1b+AA-S1c" : c == 12 ? QString("s%1").arg(n) : "";
                point += QString("<c%1>%2</c%1>").arg(c).arg(text);
            }
            points += point + "</p>";
        }
        lab()->recordselector = "before";
        lab()->recordanswer = "kept";
        lab()->GetrecordselectorFromassessxml("<rud><a/><b/><c/><d/><items>" + points + "</items></rud>");
        QCOMPARE(lab()->recordselector, selector);
        QCOMPARE(lab()->recordanswer, answer);
    }

    // Oral-English scoring through the window: the marked standard text in
    // the item HTML's defaulttigan div, the three figures in its
    // placeholders (完整度值 the word share, 发音准确度值 the sentence share),
    // the rates of the document and the recognised text beside the take.
    void englishScoring_data()
    {
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<float>("soundTime");
        QTest::addColumn<float>("pageTime");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QStringList>("figures"); // fluency, completeness, accuracy
        QTest::addColumn<QStringList>("rates");   // 发音准确度 w20, 完整度 w20, 流畅度 w40
        const QString warn = "<span class='english-warning'>";
        const QStringList hello{"Hello, world."};
        QTest::newRow("all heard") << hello << "hello world" << 10.f << 20.f << "Hello, world." << QStringList{"50", "100", "100"}
                                   << QStringList{"0.20", "0.20", "0.02"};
        QTest::newRow("other case") << hello << "HELLO World!" << 30.f << 40.f << "Hello, world." << QStringList{"75", "100", "100"}
                                    << QStringList{"0.20", "0.20", "0.03"};
        QTest::newRow("one word missed") << hello << "hello" << 40.f << 30.f << "Hello," + warn + " world.</span>"
                                         << QStringList{"100", "50", "0"} << QStringList{"0.00", "0.10", "0.04"};
        QTest::newRow("fluency 30 of 35") << hello << "hello world" << 30.f << 35.f << "Hello, world."
                                          << QStringList{"85.7143", "100", "100"} << QStringList{"0.20", "0.20", "0.03"};
        QTest::newRow("no page time") << hello << "hello world" << 0.f << 0.f << "Hello, world." << QStringList{"100", "100", "100"}
                                      << QStringList{"0.20", "0.20", "0.04"};
        QTest::newRow("nothing recognised") << hello << QString::fromUtf8("未识别到！") << 1.f << 1.f
                                            << warn + "Hello, world.</span>" << QStringList{"100", "0", "0"}
                                            << QStringList{"0.00", "0.00", "0.04"};
        QStringList twenty;
        for (int n = 0; n < 20; ++n)
            twenty << QString("w%1 ").arg(n);
        QTest::newRow("a word 15 ahead, the search jumps to it")
            << QStringList{twenty.join("")} << "w15 w3" << 1.f << 1.f
            << warn + "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 </span>w15 " + warn + "w16 w17 w18 w19 </span>"
            << QStringList{"100", "5", "0"} << QStringList{"0.00", "0.01", "0.04"};
        const QString elevenMisses = QString("x ").repeated(11);
        QTest::newRow("eleven misses keep the position") << QStringList{"a b."} << elevenMisses + "a b." << 1.f << 1.f << "a b."
                                                         << QStringList{"100", "100", "100"} << QStringList{"0.20", "0.20", "0.04"};
        QTest::newRow("the twelfth miss moves on") << QStringList{"a b."} << elevenMisses + "x a b." << 1.f << 1.f
                                                   << warn + "a b.</span>" << QStringList{"100", "0", "0"}
                                                   << QStringList{"0.00", "0.00", "0.04"};
        QTest::newRow("don't is two words") << QStringList{"I don't know."} << "i dont know" << 1.f << 1.f
                                            << "I " + warn + "don't </span>know." << QStringList{"100", "50", "0"}
                                            << QStringList{"0.00", "0.10", "0.04"};
        QTest::newRow("one-letter last word stays in the stretch before it")
            << QStringList{"go to a"} << "go" << 1.f << 1.f << "go " + warn + "to a</span>" << QStringList{"100", "50", "0"}
            << QStringList{"0.00", "0.10", "0.04"};
        const QStringList eight{"a.", "b.", "c.", "d.", "e.", "f.", "g.", "h."};
        QTest::newRow("5/8 gives 62") << eight << "a b c d e." << 1.f << 1.f << "a.b.c.d.e." + warn + "f.g.h.</span>"
                                      << QStringList{"100", "62", "62"} << QStringList{"0.13", "0.13", "0.04"};
        QTest::newRow("3/8 gives 38") << eight << "a b c." << 1.f << 1.f << "a.b.c." + warn + "d.e.f.g.h.</span>"
                                      << QStringList{"100", "38", "38"} << QStringList{"0.07", "0.07", "0.04"};
        QTest::newRow("two sentences, one whole") << QStringList{"One two. ", "Three four."} << "one two four" << 1.f << 1.f
                                                  << "One two." + warn + " Three </span>four." << QStringList{"100", "75", "50"}
                                                  << QStringList{"0.10", "0.15", "0.04"};
        QTest::newRow("characters outside ASCII kept") << QStringList{"Café au lait."} << "cafe au lait" << 1.f << 1.f
                                                       << warn + "Café </span>au lait." << QStringList{"100", "67", "0"}
                                                       << QStringList{"0.00", "0.13", "0.04"};
        QTest::newRow("no words, no sentences") << QStringList() << "hello" << 1.f << 1.f << "" << QStringList{"100", "0", "0"}
                                                << QStringList{"0.00", "0.00", "0.04"};
        QTest::newRow("none") << hello << "none" << 1.f << 2.f << QString() << QStringList{"流畅度值", "完整度值", "发音准确度值"}
                              << QStringList{"0.00", "0.00", "0.00"};
    }

    void englishScoring()
    {
        QFETCH(QStringList, sentences);
        QFETCH(QString, heard);
        QFETCH(float, soundTime);
        QFETCH(float, pageTime);
        QFETCH(QString, marked);
        QFETCH(QStringList, figures);
        QFETCH(QStringList, rates);
        QVERIFY(openLab("english"));
        js(labPage(), QString("getCurrentTime = function() { return %1; }").arg(double(pageTime)));
        QString knowledge = "<root><title>t</title><standard/><sentences>";
        for (const QString &sentence : sentences)
            knowledge += "<s>" + sentence.toHtmlEscaped() + "</s>";
        knowledge += "</sentences></root>";
        const QString page = QString::fromUtf8("<p>流畅度值|完整度值|发音准确度值</p>");
        lab()->itemname = "oral7";
        lab()->knowledgexml = knowledge;
        lab()->itemhtml = page;
        lab()->recognizedtext = heard;
        lab()->soundtime = soundTime;
        const QString assess = QString::fromUtf8(
            "<rud><a/><b/><c/><d/><items>"
            "<i><itemDescription>发音准确度</itemDescription><weight>20</weight><rate/><value>0</value></i>"
            "<i><itemDescription>完整度</itemDescription><weight>20</weight><rate>9</rate><value/></i>"
            "<i><itemDescription>流畅度</itemDescription><weight>40</weight><rate/><value/></i>"
            "</items></rud>");
        const QString scored = lab()->stuenglishassessdoc(assess);
        QString expectedPage = page;
        expectedPage.replace(QString::fromUtf8("流畅度值|完整度值|发音准确度值"), figures.join('|'));
        if (heard != "none")
            expectedPage += "<div id=\"defaulttigan\">" + marked + "</div>";
        else
            QCOMPARE(lab()->knowledgexml, knowledge);
        QCOMPARE(lab()->itemhtml, expectedPage);
        QCOMPARE(entryTexts(scored, "rate"), rates);
        QCOMPARE(entryTexts(scored, "value"), QStringList({"1", "1", "1"}));
        QFile text(ZvExamWebPage::examFolder() + "/wav/oral7.txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(text.readAll()), heard);
    }

    // The rates follow the document order: a weight after its rate does not
    // count, an entry without a description keeps the one before; a
    // document of fewer than five children comes back as it was.
    void englishRates_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QStringList>("rates");
        QTest::newRow("weight before rate")
            << "<i><itemDescription>完整度</itemDescription><weight>20</weight><rate/></i>" << QStringList{"0.10"};
        QTest::newRow("weight after rate")
            << "<i><itemDescription>完整度</itemDescription><rate/><weight>20</weight></i>" << QStringList{"0.00"};
        QTest::newRow("description carried on")
            << "<i><itemDescription>完整度</itemDescription><weight>20</weight><rate/></i><i><weight>40</weight><rate/></i>"
            << QStringList{"0.10", "0.20"};
        QTest::newRow("other description")
            << "<i><itemDescription>语调</itemDescription><weight>20</weight><rate>5</rate></i>" << QStringList{"0"};
    }

    void englishRates()
    {
        QFETCH(QString, entries);
        QFETCH(QStringList, rates);
        QVERIFY(openLab("english"));
        lab()->itemname = "oral8";
        lab()->knowledgexml = "<root><t/><standard/><s><s>Hello, world.</s></s></root>";
        lab()->itemhtml.clear();
        lab()->recognizedtext = "hello";
        lab()->soundtime = 1;
        const QString scored = lab()->stuenglishassessdoc("<rud><a/><b/><c/><d/><items>" + entries + "</items></rud>");
        QCOMPARE(entryTexts(scored, "rate"), rates);
    }

    void englishDocumentWithoutEntriesIsKept_data()
    {
        QTest::addColumn<QString>("assess");
        QTest::newRow("four children") << "<rud><a/><b/><c/><items><i><rate/></i></items></rud>";
        QTest::newRow("broken") << "<rud><a/>";
    }

    void englishDocumentWithoutEntriesIsKept()
    {
        QFETCH(QString, assess);
        QVERIFY(openLab("english"));
        lab()->itemname = "oral9";
        lab()->recognizedtext = "kept";
        QCOMPARE(lab()->stuenglishassessdoc(assess), assess);
        QFile text(ZvExamWebPage::examFolder() + "/wav/oral9.txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("kept"));
    }

    // A lab item through the page and the panel: finishing it hands the
    // page the assessment document with the movie's verdicts, which the
    // window keeps, so opening the item again takes it without asking the
    // page for the model.
    void labItemHandedInThroughThePanel()
    {
        trusted.answers["lab3.html"].body = itemPage(OneMovie);
        trusted.answers["title3.html"].body = "<html><body>title</body></html>";
        const QString assess = assessDoc(5, {"2|3|", "2|4|"});
        const QByteArray html =
            ("<html><head><script>var calls = []; var put = '';"
             "function getOperationRUDType() { return 'OK+lab'; }"
             "function getRUDConfig() { return 'OK+" + ZvClientTest::base64("<root><k libname=\"lab\"/></root>") + "'; }"
             "function getOperationDocRUDFile() { calls.push('rud'); return 'OK+" + ZvClientTest::base64(assess) + "'; }"
             "function getOperationTitleUrl() { return 'OK+" + trusted.url("title3.html") + "'; }"
             "function getOperationSwfUrl() { return 'OK+" + trusted.url("lab3.html") + "'; }"
             "function putOperationDocRUDFile() { calls.push('put'); put = zvplus.getRUDFileContent(); return 'OK+'; }"
             "function operationSuccess() { calls.push('success'); }"
             "</script></head><body>lab</body></html>")
                .toUtf8();
        QVERIFY(load(examPage, "lab.html", html));
        ZvClientTest::ModalAnswer modals;
        lab()->assessmap.remove("lab3");
        QVERIFY(js(examPage, "zvplus.editLibOperation('q3', 'lab3')").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(lab()->isVisible() && hostsOf(labPage()).size() == 1, 20000);
        ZvClickToFlash *host = hostsOf(labPage()).first();
        movieSends(host, movieCall("libroomdlg"));
        QCOMPARE(lab()->currentflash.data(), static_cast<ClickToFlash *>(host));
        scriptMovie(host, "saveXML", labRecord("2", {"3|true|true", "4|false|-"}).toHtmlEscaped());
        auto *panel = qobject_cast<ZvStudentDialog *>(window->studentPanel);
        QVERIFY(panel);
        panel->ui->libsurebtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(js(examPage, "calls").toStringList(), QStringList({"rud", "put", "success"}), 20000);
        QCOMPARE(modals.texts, QStringList());
        const QString handed = QString::fromUtf8(QByteArray::fromBase64(js(examPage, "put").toString().toLatin1()));
        QCOMPARE(valuesIn(handed, 5), QStringList({QString::fromUtf8("操作正确,但在帮助下完成"), QString::fromUtf8("未操作完成")}));
        QCOMPARE(lab()->GetAssessXmlFromMap("lab3"), handed);
        // Opened again: the kept document, no model asked of the page.
        js(examPage, "calls = []");
        QVERIFY(js(examPage, "zvplus.editLibOperation('q3', 'lab3')").toBool());
        QCOMPARE(examPage->modelText, handed);
        QVERIFY(!js(examPage, "calls").toStringList().contains("rud"));
        QTRY_VERIFY_WITH_TIMEOUT(lab()->isVisible(), 20000);
        panel->ui->libcancleBtn->click();
        lab()->hide();
        window->show();
    }

    void englishItemHandedInThroughThePanel()
    {
        trusted.answers["know.xml"].body = "<root><k libname=\"oral\"/><standard/><s><s>Hello, world.</s></s></root>";
        trusted.answers["upload?id=9&filename=word.txt"].body = "OK";
        trusted.answers["oral9.html"].body = itemPage(OneMovie);
        const QByteArray html =
            ("<html><head><script>var calls = []; var put = '';"
             "function getOperationRUDType() { return 'OK+english'; }"
             "function getOperationXmlUrl() { return 'OK+" + trusted.url("know.xml") + "'; }"
             "function getOperationDocRUDFile() { return 'OK+" + ZvClientTest::base64(OralAssess) + "'; }"
             "function getOperationTitleUrl() { return 'OK+" + trusted.url("oral9.html") + "'; }"
             "function getOperationhtml() { return 'OK+" + ZvClientTest::base64("<p>朗读 流畅度值 完整度值 发音准确度值</p>") + "'; }"
             "function getOperationDocUploadInfo() { calls.push('upload'); return 'OK+" + trusted.url("upload?id=9") + "'; }"
             "function putOperationDocRUDFile() { calls.push('put'); put = zvplus.getRUDFileContent(); return 'OK+'; }"
             "function operationSuccess() { calls.push('success'); }"
             "</script></head><body>english</body></html>")
                .toUtf8();
        QVERIFY(load(examPage, "english.html", html));
        ZvClientTest::ModalAnswer modals;
        QVERIFY(js(examPage, "zvplus.editEnglishOperation('q9', 'oral9', 10)").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(lab()->isVisible() && hostsOf(labPage()).size() == 1, 20000);
        QCOMPARE(lab()->windowTitle(), QString::fromUtf8("口语练习"));
        ZvClickToFlash *host = hostsOf(labPage()).first();
        movieSends(host, movieCall("libroomdlg"));
        QCOMPARE(lab()->currentflash.data(), static_cast<ClickToFlash *>(host));
        scriptMovie(host, "getRecognizer", "hello");
        startRecording();
        QVERIFY(labPage()->recording());
        QVERIFY(QFile::exists(drives.path() + "/c/myexam/wav/oral9.wav"));
        clearMovie(host);
        trusted.requests.clear();

        auto *panel = qobject_cast<ZvStudentDialog *>(window->studentPanel);
        QVERIFY(panel);
        QPointer<ZvClickToFlash> movie(host);
        panel->ui->libsurebtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(js(examPage, "calls").toStringList(), QStringList({"upload", "put", "success"}), 20000);
        QCOMPARE(modals.texts, QStringList());
        QVERIFY(!labPage()->recording());
        QCOMPARE(lab()->recognizedtext, QString("hello"));
        QByteArray posted;
        for (const QByteArray &request : trusted.requests) {
            if (request.startsWith("POST /upload?id=9&filename=word.txt "))
                posted = request.mid(request.indexOf("\r\n\r\n") + 4);
        }
        // The item HTML with the figures (the item page's time is 12.5) and
        // the marked reading; the document with its rates; the text beside
        // the take.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(posted)),
                 QString::fromUtf8("<p>朗读 80 50 0</p><div id=\"defaulttigan\">Hello,"
                                   "<span class='english-warning'> world.</span></div>"));
        const QString handed = QString::fromUtf8(QByteArray::fromBase64(js(examPage, "put").toString().toLatin1()));
        QCOMPARE(entryTexts(handed, "rate"), QStringList{"0.10"});
        QCOMPARE(entryTexts(handed, "value"), QStringList{"1"});
        QFile text(drives.path() + "/c/myexam/wav/oral9.txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("hello"));
        QVERIFY(!lab()->isVisible());
        // The emptied window's movie is gone, and the window holds none.
        QTRY_VERIFY_WITH_TIMEOUT(movie.isNull(), 10000);
        QVERIFY(!lab()->currentflash);
        window->show();
    }

    // The demo room's lab and oral-English items, from the room server's
    // paper page: each opens in the lab window on the item page the server
    // serves from the question's material, with the movie hosted; finishing
    // hands in the lab record's verdicts and the spoken answer's result page,
    // which the room server then holds as the candidate's answers.
    void demoRoomItemsHandedIn()
    {
        ZvClientTest::DemoRoomServer room;
        const QString failure = room.start({"--assess=0"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The room server is the client's first address, as in a school.
        const QString appXml = ZvCommon::getStrFromFile(clientDir.path() + "/config/app.xml");
        QVERIFY(ZvCommon::WriteStrFromFile(clientDir.path() + "/config/app.xml",
                                           QString(appXml).replace(trusted.url(), room.url())));
        const auto restoreAppXml = qScopeGuard([&] {
            ZvCommon::WriteStrFromFile(clientDir.path() + "/config/app.xml", appXml);
        });
        window->show();
        window->addpage(room.url("login.html"));
        ZvExamWebPage *page = ZvClientTest::examPageOf(window, window->ui->tabbrowerWidget->count() - 1);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(js(page, "document.getElementById('loginbutton') !== null").toBool(), 30000);
        const QString started = room.logInAndStart(page);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QTRY_COMPARE_WITH_TIMEOUT(window->examState, 1, 30000);
        QVERIFY(page->examFlag);
        // The items' boxes: guid and button, by the type shown.
        const auto itemGuid = [&](const QString &type) {
            return js(page, "var g = ''; var boxes = document.querySelectorAll('.question');"
                            "for (var i = 0; i < boxes.length; ++i)"
                            "  if (boxes[i].querySelector('.qtype').textContent == '" + type + "')"
                            "    g = boxes[i].id.substring(9); g").toString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!itemGuid(QString::fromUtf8("实验题")).isEmpty(), 30000);
        const QString labGuid = itemGuid(QString::fromUtf8("实验题"));
        const QString oralGuid = itemGuid(QString::fromUtf8("口语题"));
        QVERIFY(!oralGuid.isEmpty());
        const auto mark = [&](const QString &guid) {
            return js(page, "document.getElementById('saved-" + guid + "').textContent").toString();
        };
        QCOMPARE(mark(labGuid), QString());
        QCOMPARE(mark(oralGuid), QString());
        const auto stored = [&](const QString &guid) {
            return commonInstance->synchronizationget(
                room.url("student/getdata.ashx?usercode=" + room.candidateCode + "&userpasswd=" + room.candidatePassword
                         + "&action=histroydoc&questionguid=" + guid),
                10000);
        };
        auto *panel = qobject_cast<ZvStudentDialog *>(window->studentPanel);
        QVERIFY(panel);
        ZvClientTest::ModalAnswer modals;
        // The requirement the panel shows beside the item's window.
        const auto requirement = [&] { return panel->tiganview->page()->mainFrame()->toPlainText(); };
        const QString labRequirement = QString::fromUtf8("凸透镜成像实验：把蜡烛放在二倍焦距以外");
        const QString oralRequirement = QString::fromUtf8("先听录音，再朗读下面的短文");

        // The lab item: its window, its page with the movie of the material.
        js(page, "document.getElementById('operate-" + labGuid + "').click()");
        QTRY_VERIFY_WITH_TIMEOUT(lab()->isVisible() && hostsOf(labPage()).size() == 1, 30000);
        QCOMPARE(modals.texts, QStringList());
        QVERIFY(panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(requirement().contains(labRequirement), 30000);
        QCOMPARE(lab()->windowTitle(), QString::fromUtf8("实验操作"));
        QCOMPARE(lab()->size(), QSize(915, 590));
        QCOMPARE(lab()->libkind, QString("lib"));
        QVERIFY(lab()->knowledgexml.contains(QString::fromUtf8("libname=\"凸透镜成像\"")));
        ZvClickToFlash *host = hostsOf(labPage()).first();
        QString movieUrl;
        for (const QString &line : movieRecords(host))
            if (line.startsWith("LoadMovie:0:"))
                movieUrl = line.mid(12);
        QVERIFY2(movieUrl.contains("action=itemfile") && movieUrl.contains("file=lab.swf"), qPrintable(movieUrl));
        // The movie's address reaches the movie file, the account filled in.
        QVERIFY(commonInstance->synchronizationget(movieUrl, 10000).startsWith("FWS"));
        // Only plain names of an item's own material are served.
        const QString itemFile = room.url("student/getdata.ashx?usercode=" + room.candidateCode + "&userpasswd="
                                          + room.candidatePassword + "&action=itemfile&questionguid=");
        const QString typingGuid = itemGuid(QString::fromUtf8("打字题"));
        QVERIFY(!typingGuid.isEmpty());
        for (const QString &refused :
             {labGuid + "&file=../lab.swf", labGuid + "&file=%2e%2e%2flab.swf", labGuid + "&file=x/lab.swf",
              labGuid + "&file=.lab.swf", labGuid + "&file=missing.swf", labGuid + "&file=", typingGuid + "&file=doc",
              QString("NOSUCHQUESTION&file=lab.swf")})
            QVERIFY2(commonInstance->synchronizationget(itemFile + refused, 10000) == QString::fromUtf8("ERR文件没有找到"),
                     qPrintable(refused));
        movieSends(host, movieCall("libroomdlg"));
        QCOMPARE(lab()->currentflash.data(), static_cast<ClickToFlash *>(host));
        scriptMovie(host, "saveXML", labRecord("2", {"3|true|false", "4|true|true"}).toHtmlEscaped());
        panel->ui->libsurebtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(mark(labGuid), QString::fromUtf8("已作答"), 30000);
        QCOMPARE(modals.texts, QStringList());
        const QString labAnswer = QString::fromUtf8(QByteArray::fromBase64(stored(labGuid).toLatin1()));
        QCOMPARE(valuesIn(labAnswer, 5),
                 QStringList({QString::fromUtf8("操作正确"), QString::fromUtf8("操作正确,但在帮助下完成")}));
        QCOMPARE(lab()->GetAssessXmlFromMap(labGuid), labAnswer);
        // Opened again: the window's own document, then given up.
        js(page, "document.getElementById('operate-" + labGuid + "').click()");
        QTRY_VERIFY_WITH_TIMEOUT(lab()->isVisible(), 30000);
        QCOMPARE(page->modelText, labAnswer);
        panel->ui->libcancleBtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(mark(labGuid), QString::fromUtf8("已作答"), 30000);

        // The oral-English item: recorded through the window's startSound
        // (the slot the movie's recording control reaches).
        js(page, "document.getElementById('operate-" + oralGuid + "').click()");
        QTRY_VERIFY_WITH_TIMEOUT(lab()->isVisible() && hostsOf(labPage()).size() == 1, 30000);
        QCOMPARE(modals.texts, QStringList());
        QCOMPARE(lab()->windowTitle(), QString::fromUtf8("口语练习"));
        QCOMPARE(lab()->size(), QSize(960, 600));
        QCOMPARE(lab()->soundtime, 10.0f);
        // Its own requirement, not the lab item's opened before.
        QVERIFY(panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(requirement().contains(oralRequirement), 30000);
        QVERIFY(!requirement().contains(labRequirement));
        host = hostsOf(labPage()).first();
        movieSends(host, movieCall("libroomdlg"));
        scriptMovie(host, "getRecognizer", "good morning how are");
        startRecording();
        QVERIFY(labPage()->recording());
        const QString wav = ZvExamWebPage::examFolder() + "/wav/" + oralGuid;
        QVERIFY(QFile::exists(wav + ".wav"));
        panel->ui->libsurebtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(mark(oralGuid), QString::fromUtf8("已作答"), 30000);
        QCOMPARE(modals.texts, QStringList());
        QVERIFY(!labPage()->recording());
        QFile text(wav + ".txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("good morning how are"));
        // The result page the room server holds: the figures and the marked reading.
        const QString oralAnswer = QString::fromUtf8(QByteArray::fromBase64(stored(oralGuid).toLatin1()));
        QVERIFY2(oralAnswer.startsWith(QString::fromUtf8("<p>流畅度：")), qPrintable(oralAnswer));
        QVERIFY2(oralAnswer.contains(QString::fromUtf8("完整度：67　发音准确度：50</p>")), qPrintable(oralAnswer));
        QVERIFY(oralAnswer.contains("<div id=\"defaulttigan\">Good morning. How are "
                                    "<span class='english-warning'>you today?</span></div>"));

        // The room server takes a result page for the oral-English item only,
        // and scores both items 0 at the hand-in.
        const QString upload = room.url("student/update.ashx?usercode=" + room.candidateCode + "&userpasswd="
                                        + room.candidatePassword + "&htmlid=100&action=uploaddata&questionguid=");
        QVERIFY(!commonInstance->synchronizationpost(upload + labGuid + "&filename=word.txt", "PHA+").contains("OK"));
        QVERIFY(commonInstance->synchronizationpost(upload + oralGuid + "&filename=word.txt", "not base64 <p>")
                    .startsWith("ERR"));
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(stored(oralGuid).toLatin1())), oralAnswer);
        js(page, "commit(0)");
        QTRY_COMPARE_WITH_TIMEOUT(window->examState, 3, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(page->mainFrame()->url().path(), QString("/student/score.html"), 30000);
        // Nothing else was answered: the items' verdicts and figures count nothing.
        QTRY_COMPARE_WITH_TIMEOUT(
            js(page, "var s = document.getElementById('score'); s ? s.textContent : ''").toString(), QString("0"), 30000);
        window->hide();
    }

    // JQ started from its program folder, with the movie library added:
    // the movie of its first page is hosted and answered; the page's
    // oral-English flow opens the lab window, whose movie registers and
    // gets the item's knowledge.
    void jqFromItsFolderHostsMovies()
    {
        QTemporaryDir folder;
        QTemporaryDir sockets;
        QTemporaryDir jqDrives;
        HttpServer room;
        QVERIFY(ZvClientTest::copyJqFolder(folder.path(), room.url(), true));
        room.answers["networkcheck.ashx"].body = "OK+";
        room.answers["know.xml"].body = "<know><k libname=\"oral\"><s><w>hello</w></s></k></know>";
        room.answers["oralitem.html"].body =
            itemPage("<object type=\"application/x-shockwave-flash\" data=\"oral.swf\" width=\"200\" height=\"100\">"
                     "<param name=\"flashvars\" value=\"send=libroomdlg|Readxmlstr\"></object>");
        room.answers[""].body =
            ("<html><head><script>"
             "function getOperationRUDType() { return 'OK+english'; }"
             "function getOperationXmlUrl() { return 'OK+" + room.url("know.xml") + "'; }"
             "function getOperationDocRUDFile() { return 'OK+" + ZvClientTest::base64(OralAssess) + "'; }"
             "function getOperationTitleUrl() { return 'OK+" + room.url("oralitem.html") + "'; }"
             "function getOperationhtml() { return 'OK+" + ZvClientTest::base64("<p>hello</p>") + "'; }"
             "function operationSuccess() {}"
             "window.onload = function () { window.setTimeout(function () {"
             "  zvplus.editEnglishOperation('q1', 'oral1', 0); }, 300); };"
             "</script></head><body>"
             "<object type=\"application/x-shockwave-flash\" data=\"page.swf\" width=\"80\" height=\"40\">"
             "<param name=\"FlashVars\" value=\"send=isJsReady|zvwebpage\"></object></body></html>")
                .toUtf8();

        QProcess jq;
        QVERIFY(ZvClientTest::startJqOfFolder(jq, folder.path(), sockets.path(), jqDrives.path()));

        const auto logged = [&folder] { return movieLog(folder.path()); };
        const QString knowledge = movieCall("callFlash", {"<doc name=\"oral\">\n <s name=\"oral\">\n  <w>hello</w>\n </s>\n</doc>\n"});
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains(knowledge), 90000);
        const QStringList lines = logged();
        ::kill(pid_t(jq.processId()), SIGTERM);
        if (!jq.waitForFinished(30000)) {
            jq.kill();
            jq.waitForFinished(10000);
        }
        for (const QString &expected :
             {QString("setFlashVars:send=isJsReady|zvwebpage"), QString("LoadMovie:0:" + room.url("page.swf")),
              movieCall("callJsReady", {"ok"}), QString("setFlashVars:send=libroomdlg|Readxmlstr"),
              QString("LoadMovie:0:" + room.url("oral.swf"))})
            QVERIFY2(lines.contains(expected), qPrintable(expected));
        // GetCall: once for the page's movie (zvwebpage), once for the lab window's (libroomdlg).
        QCOMPARE(lines.count(movieCall("GetCall")), 2);
        QCOMPARE(lines.count(movieCall("callJsReady", {"ok"})), 1);
    }

    // On each school screen, JQ from its folder opens the demo room's lab
    // and oral-English items beside the student panel: the item window and
    // the panel with the requirement lie on the screen without covering
    // each other (read from the window system); each is given up again
    // with the panel's 放弃 button.
    void itemWindowsLeaveTheRequirementOnSchoolScreens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024 x 768") << QSize(1024, 768);
        QTest::newRow("1280 x 1024") << QSize(1280, 1024);
        QTest::newRow("1366 x 768") << QSize(1366, 768);
    }

    void itemWindowsLeaveTheRequirementOnSchoolScreens()
    {
        QFETCH(QSize, screen);
        ZvClientTest::XDisplay display;
        QVERIFY2(!display.start(screen).isEmpty(), "Xvfb (package xvfb) does not start");
        ZvClientTest::DemoRoomServer room;
        const QString failure = room.start({"--assess=0"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTemporaryDir folder;
        QTemporaryDir sockets;
        QTemporaryDir jqDrives;
        QVERIFY(ZvClientTest::copyJqFolder(folder.path(), room.url(), true));
        QProcess jq;
        QVERIFY(ZvClientTest::startJqOfFolder(jq, folder.path(), sockets.path(), jqDrives.path(), display.name));
        const auto stopJq = qScopeGuard([&jq] { ZvClientTest::stopJq(jq); });
        QVERIFY2(ZvClientTest::startExamFromTheKeyboard(display, screen, room.candidateCode, room.candidatePassword),
                 "the exam did not start");

        const QString panelTitle = QString::fromUtf8("操作要求");
        const QRect whole(QPoint(0, 0), screen);
        // The items close the paper: the lab item three steps before the
        // hand-in button, the oral-English item two.
        const QList<QPair<QString, int>> items{{QString::fromUtf8("实验操作"), 3}, {QString::fromUtf8("口语练习"), 2}};
        for (const auto &item : items) {
            QVERIFY(ZvClientTest::pressBeforeHandIn(display, screen, item.second));
            const QString window = display.window(item.first);
            QVERIFY2(!window.isEmpty(), qPrintable(item.first));
            const QString panel = display.window(panelTitle);
            QVERIFY2(!panel.isEmpty(), "the student panel does not show");
            const QRect itemPlace = display.geometry(window);
            const QRect panelPlace = display.geometry(panel);
            const QString places = item.first + QString(" %1,%2 %3x%4, panel %5,%6 %7x%8")
                                                    .arg(itemPlace.x()).arg(itemPlace.y()).arg(itemPlace.width())
                                                    .arg(itemPlace.height()).arg(panelPlace.x()).arg(panelPlace.y())
                                                    .arg(panelPlace.width()).arg(panelPlace.height());
            QVERIFY2(whole.contains(itemPlace) && whole.contains(panelPlace), qPrintable(places));
            QVERIFY2(!itemPlace.intersects(panelPlace), qPrintable(places));
            QVERIFY(display.click(panel, labButtonAt(panelPlace.size(), false)));
            QTRY_VERIFY_WITH_TIMEOUT(display.xdo({"search", "--onlyvisible", "--name", "^" + item.first + "$"}).isNull(),
                                     30000);
        }
    }

    // The demo room's lab and oral-English items as a school meets them: JQ
    // started from a scratch copy of its folder (with the movie library) as
    // its own process on a private display, driven from the outside with
    // the keyboard and mouse: the login and start pages by focus order, the
    // item buttons backwards from the hand-in button (the items close the
    // paper), the student panel's 结束 button at its place. The windows are
    // checked through the window system, the answers through the room
    // server and the drive root.
    void demoRoomItemsFromJqOnItsDisplay()
    {
        ZvClientTest::XDisplay display;
        QVERIFY2(!display.start().isEmpty(), "Xvfb (package xvfb) does not start");
        ZvClientTest::DemoRoomServer room;
        const QString failure = room.start({"--assess=0"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QTemporaryDir folder;
        QTemporaryDir sockets;
        QTemporaryDir jqDrives;
        QVERIFY(ZvClientTest::copyJqFolder(folder.path(), room.url(), true));
        // The movies register with the lab window once loaded; the lab movie
        // answers its record; the oral-English movie starts the recording
        // (its recording control reaches the window's startSound) and
        // answers the recognised text.
        const QString movieRecord = labRecord("2", {"3|true|false", "4|true|true"}).toHtmlEscaped();
        QVERIFY(ZvCommon::WriteStrFromFile(folder.path() + "/flashmovie.script",
                                           "send\t" + movieCall("libroomdlg") + "\nsaveXML\t" + movieRecord
                                               + "\ngetRecognizer\tgood morning how are\n"
                                               + "window\tstartSound\tfile=oral.swf\n"));

        QProcess jq;
        QVERIFY(ZvClientTest::startJqOfFolder(jq, folder.path(), sockets.path(), jqDrives.path(), display.name));
        const auto stopJq = qScopeGuard([&jq] { ZvClientTest::stopJq(jq); });

        const auto onPage = [&] { return ZvClientTest::clickPage(display, QSize(1280, 1024)); };
        const QString account = "usercode=" + room.candidateCode + "&userpasswd=" + room.candidatePassword;
        QVERIFY2(ZvClientTest::startExamFromTheKeyboard(display, QSize(1280, 1024), room.candidateCode,
                                                        room.candidatePassword),
                 "the exam did not start");
        // The paper ends with the lab item and the oral-English item, then
        // the hand-in button: they are one and two steps before it.
        const QJsonArray questions = ZvClientTest::paperQuestions(room);
        QVERIFY(questions.size() >= 2);
        const QJsonObject labItem = questions.at(questions.size() - 2).toObject();
        const QJsonObject oralItem = questions.last().toObject();
        QCOMPARE(labItem.value("interactionType").toVariant().toInt(), 30);
        QCOMPARE(oralItem.value("interactionType").toVariant().toInt(), 31);
        const QString labGuid = labItem.value("guid").toString();
        const QString oralGuid = oralItem.value("guid").toString();
        const auto stored = [&](const QString &guid) {
            return QString::fromUtf8(QByteArray::fromBase64(
                commonInstance
                    ->synchronizationget(room.url("student/getdata.ashx?" + account + "&action=histroydoc&questionguid=" + guid),
                                         10000)
                    .toLatin1()));
        };
        QCOMPARE(stored(labGuid), QString());
        QCOMPARE(stored(oralGuid), QString());
        const auto logged = [&folder] { return movieLog(folder.path()); };
        const auto finishAt = [&](const QString &panel) { return labButtonAt(display.size(panel), true); };
        const auto shown = [&](const QString &name) {
            return !display.xdo({"search", "--onlyvisible", "--name", "^" + name + "$"}).isNull();
        };
        const QString lab = QString::fromUtf8("实验操作");
        const QString oral = QString::fromUtf8("口语练习");
        const QString panelTitle = QString::fromUtf8("操作要求");
        const auto named = [&] { return ZvClientTest::shownWindows(display); };

        // 开始实验: the lab window at its size, the movie of the item's
        // material hosted and registered; 结束实验 hands the record's
        // verdicts in.
        QVERIFY(onPage());
        QVERIFY(!display.xdo({"key", "--delay", "100", "shift+Tab", "shift+Tab", "shift+Tab", "Return"}).isNull());
        const QString labWindow = display.window(lab);
        QVERIFY2(!labWindow.isEmpty(), "the lab window does not show");
        QCOMPARE(display.size(labWindow), QSize(915, 590));
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains(movieCall("GetCall")), 30000);
        QVERIFY(logged().filter(QRegularExpression("^LoadMovie:0:.*action=itemfile.*file=lab\\.swf")).size() == 1);
        QVERIFY(!shown(oral));
        QString panel = display.window(panelTitle);
        QVERIFY2(!panel.isEmpty(), "the student panel does not show");
        QVERIFY(display.click(panel, finishAt(panel)));
        QTRY_VERIFY_WITH_TIMEOUT(!stored(labGuid).isEmpty(), 30000);
        QCOMPARE(valuesIn(stored(labGuid), 5),
                 QStringList({QString::fromUtf8("操作正确"), QString::fromUtf8("操作正确,但在帮助下完成")}));
        QVERIFY(logged().contains(movieCall("saveXML", {}, "string")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(lab) && !shown(panelTitle), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(named(), QStringList{"JQ(V2.29)"}, 30000); // no message left for the candidate

        // 开始朗读: the oral-English window at its size; 结束作答 asks the
        // movie for the recognised text, keeps it beside the recordings on
        // the drive and hands in the result page.
        QVERIFY(onPage());
        QVERIFY(!display.xdo({"key", "--delay", "100", "shift+Tab", "shift+Tab", "Return"}).isNull());
        const QString oralWindow = display.window(oral);
        QVERIFY2(!oralWindow.isEmpty(), "the oral-English window does not show");
        QCOMPARE(display.size(oralWindow), QSize(960, 600));
        QTRY_VERIFY_WITH_TIMEOUT(logged().filter(QRegularExpression("^LoadMovie:0:.*file=oral\\.swf")).size() == 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(logged().count(movieCall("GetCall")), 2, 30000);
        // Recording (on a display without input, in the nearest format)
        // into the exam folder's wav/ on the drive.
        QTRY_COMPARE_WITH_TIMEOUT(logged().count(movieCall("StartRecord")), 1, 30000);
        const QString wav = jqDrives.path() + "/c/myexam/wav/" + oralGuid;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(wav + ".wav"), 30000);
        panel = display.window(panelTitle);
        QVERIFY2(!panel.isEmpty(), "the student panel does not show");
        QVERIFY(display.click(panel, finishAt(panel)));
        QTRY_VERIFY_WITH_TIMEOUT(!stored(oralGuid).isEmpty(), 30000);
        const QString oralAnswer = stored(oralGuid);
        QVERIFY2(oralAnswer.contains(QString::fromUtf8("完整度：67　发音准确度：50</p>")), qPrintable(oralAnswer));
        QVERIFY(oralAnswer.contains("<div id=\"defaulttigan\">Good morning. How are "
                                    "<span class='english-warning'>you today?</span></div>"));
        QCOMPARE(logged().count(movieCall("StopRecord", {"1"})), 1);
        QFile text(wav + ".txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("good morning how are"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(oral) && !shown(panelTitle), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(named(), QStringList{"JQ(V2.29)"}, 30000);
        // The lab item's answer stays as handed in.
        QCOMPARE(valuesIn(stored(labGuid), 5),
                 QStringList({QString::fromUtf8("操作正确"), QString::fromUtf8("操作正确,但在帮助下完成")}));
    }
};

ZV_TEST(tst_FlashItems)
#include "tst_flashitems.moc"
