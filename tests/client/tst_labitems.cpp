// Lab and oral-English items on the exam page: recording (or the
// unsupported-format path of a host without a microphone) and playback kept
// under the exam folder, the English score page,
// the lab and oral-English flows up to the lab window's least form, the
// exam-time window and the developer tests.
#include "zvclienttestenv.h"
#include "zvmodalanswer.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tzvgeneraldialog.h"
#include "tzvmysocket.h"
#include "tzvpageclass.h"
#include "zvexamclock.h"
#include "zvexamwebpage.h"
#include "zvneighbours.h"
#include "zvwebview.h"

#include <QApplication>
#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebElement>
#include <QWebFrame>

using ZvClientTest::HttpServer;

namespace {

using ZvClientTest::ModalAnswer;
using ZvClientTest::base64;

} // namespace

class tst_LabItems : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    QTemporaryDir drives;
    HttpServer trusted;
    QByteArray savedDrives;
    MainWindow *window = nullptr;

    static QVariant js(QWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

    ZvExamWebPage *lastPage() const
    {
        QWidget *body = window->ui->tabbrowerWidget->widget(window->ui->tabbrowerWidget->count() - 1);
        ZvWebView *view = body ? body->findChild<ZvWebView *>() : nullptr;
        return view ? qobject_cast<ZvExamWebPage *>(view->page()) : nullptr;
    }

    // A new tab of the window at path of the trusted server, loaded, with
    // the page objects.
    ZvExamWebPage *openPage(const QString &path, const QByteArray &html)
    {
        trusted.answers[path.toUtf8()].body = html;
        window->show();
        window->addpage(trusted.url(path));
        ZvExamWebPage *page = lastPage();
        if (!page)
            return nullptr;
        for (int i = 0; i < 300; ++i) {
            if (js(page, "document.readyState").toString() == "complete"
                && page->mainFrame()->url() == QUrl(trusted.url(path))
                && js(page, "document.body && document.body.innerHTML.length > 0").toBool()
                && js(page, "typeof zvplus").toString() == "object")
                return page;
            QTest::qWait(100);
        }
        return nullptr;
    }

    TZVLibroomdlg *lab() const { return window->labDialog; }

    static QString wavPath(const QString &name)
    {
        return ZvExamWebPage::examFolder() + "/wav/" + name + ".wav";
    }

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        QVERIFY(ZvClientTest::writeExamSite(clientDir.path(), trusted.url()));
        ZvClientTest::useFolder(clientDir.path() + "/");
        ZvExamWebPage::install();
        window = new MainWindow(nullptr);
        window->setWindowTitle("JQ(V2.29)");
        trusted.answers["lab.html"].body = "<html><body>lab page</body></html>";
    }

    void cleanupTestCase()
    {
        window->hide(); // kept, as the other client tests keep theirs
        ZvWebPage::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
    }

    // The oral-English flow opens the lab window; its recording lands in
    // wav/<item>.wav under the exam folder, in the sound format when the
    // host has a microphone, else through the nearest-format path.
    void englishItemRecordsUnderTheExamFolder()
    {
        trusted.answers["know.xml"].body = "<doc><k libname=\"l\"><a/></k></doc>";
        const QByteArray html =
            ("<html><head><script>var failed = 0;"
             "function getOperationRUDType() { return 'OK+english'; }"
             "function getOperationXmlUrl() { return 'OK+" + trusted.url("know.xml") + "'; }"
             "function getOperationDocRUDFile() { return 'OK+" + base64("<rud>评分</rud>") + "'; }"
             "function getOperationTitleUrl() { return 'OK+" + trusted.url("lab.html") + "'; }"
             "function getOperationhtml() { return 'OK+" + base64("<p>朗读</p>") + "'; }"
             "function operationSuccess() { ++failed; }"
             "</script></head><body>english</body></html>").toUtf8();
        ZvExamWebPage *page = openPage("english.html", html);
        QVERIFY(page);
        ModalAnswer closer;
        QVERIFY(js(page, "zvplus.editEnglishOperation('q9', 'item1', 0)").toBool());
        QCOMPARE(closer.texts, QStringList());
        QCOMPARE(lab()->libkind, QString("english"));
        QCOMPARE(lab()->itemname, QString("item1"));
        QCOMPARE(lab()->soundtime, 0.0f);
        QCOMPARE(lab()->knowledgexml, QString::fromUtf8(trusted.answers["know.xml"].body));
        QCOMPARE(lab()->itemhtml, QString::fromUtf8("<p>朗读</p>"));
        QCOMPARE(lab()->pageurl, trusted.url("lab.html"));
        QCOMPARE(page->modelText, QString::fromUtf8("<rud>评分</rud>"));
        QCOMPARE(page->getcurrentQuestionId(), QString("q9"));
        QCOMPARE(window->studentPanel->libButtonKind, QString("english"));
        QCOMPARE(window->studentPanel->page, static_cast<QWebPage *>(page));
        QVERIFY(window->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(lab()->isVisible(), 20000);
        QCOMPARE(lab()->windowTitle(), QString::fromUtf8("口语练习"));
        QCOMPARE(lab()->size(), QSize(960, 600));

        // The item's recording.
        auto *labPage = qobject_cast<ZvExamWebPage *>(lab()->webview->page());
        QVERIFY(labPage);
        const QString wav = wavPath("item1");
        QVERIFY(QDir().mkpath(QFileInfo(wav).absolutePath()));
        QVERIFY(ZvCommon::WriteStrFromFile(wav, QString("old take")));
        const bool microphone = !QAudioDeviceInfo::defaultInputDevice().isNull()
                                && QAudioDeviceInfo::defaultInputDevice().isFormatSupported(ZvExamWebPage::soundFormat());
        qInfo("recording through %s", microphone ? "the input device's sound format"
                                                 : "the nearest format (no input device here)");
        if (!microphone)
            QTest::ignoreMessage(QtWarningMsg, "default format not supported try to use nearest");
        lab()->startSound();
        QVERIFY(labPage->recording());
        QVERIFY(labPage->audioInput);
        QVERIFY(QFile::exists(wav));
        QCOMPARE(QFileInfo(wav).size(), qint64(0)); // the old take is gone
        if (microphone)
            QCOMPARE(labPage->audioInput->format(), ZvExamWebPage::soundFormat());
        QTest::qWait(300);
        lab()->StopSound("1");
        QVERIFY(!labPage->recording());
        QVERIFY(!labPage->audioInput);
        QVERIFY(QFile::exists(wav));
        QCOMPARE(QDir(ZvExamWebPage::examFolder() + "/wav").entryList(QDir::Files), QStringList{"item1.wav"});

        // A stop while nothing records returns at once.
        QElapsedTimer stopTime;
        stopTime.start();
        lab()->StopSound("1");
        QVERIFY(stopTime.elapsed() < 450);

        // An item name that leaves the folder records nothing.
        lab()->itemname = "../../escape";
        lab()->startSound();
        QVERIFY(!labPage->recording());
        QVERIFY(!QFile::exists(drives.path() + "/c/escape.wav"));
        lab()->hide();
        window->show();
    }

    // Paths of sound files: only under the exam folder's wav/.
    void soundFilePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("item") << "item1" << true;
        QTest::newRow("chinese") << QString::fromUtf8("口语1") << true;
        QTest::newRow("parent") << "../x" << false;
        QTest::newRow("dots") << ".." << false;
        QTest::newRow("sub folder") << "a/b" << false;
        QTest::newRow("backslash") << "..\\..\\x" << false;
        QTest::newRow("empty") << "" << false;
    }

    void soundFilePath()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        QCOMPARE(TZVLibroomdlg::soundFilePath(name), kept ? wavPath(name) : QString());
    }

    // The English score page, its analysis text and sound-time list.
    void englishScorePage_data()
    {
        QTest::addColumn<QString>("contentRef");
        QTest::addColumn<QByteArray>("scoreBody");
        QTest::addColumn<QByteArray>("contentBody");
        QTest::addColumn<float>("score");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("scorePage");
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QString>("times");
        const QByteArray scorePage = QString::fromUtf8("<b>总分</b>/<i>总分</i>").toUtf8().toBase64();
        const QByteArray content = "<r><t><a>1.5</a><a>3</a></t><x/><w><b>Hello</b><b>world</b></w></r>";
        const QString times = "<Sound>\n <data>1.5</data>\n <data>3</data>\n</Sound>\n";
        const QString analysis = "<span class=\"analysis_active\"> </span><span>Hello</span><span>world</span>";
        QTest::newRow("whole score") << "xx:content.xml" << scorePage << content << 85.0f << "+OK"
                                     << "<b>85</b>/<i>85</i>" << analysis << times;
        QTest::newRow("half score") << "xx:content.xml" << scorePage << content << 72.5f << "+OK"
                                    << "<b>72.5</b>/<i>72.5</i>" << analysis << times;
        QTest::newRow("six digits") << "xx:content.xml" << scorePage << content << 0.333333333f << "+OK"
                                    << "<b>0.333333</b>/<i>0.333333</i>" << analysis << times;
        QTest::newRow("two children") << "xx:content.xml" << scorePage << QByteArray("<r><t/><x/></r>") << 1.0f
                                      << "+OK" << "<b>1</b>/<i>1</i>" << "<span class=\"analysis_active\"> </span>"
                                      << "<Sound/>\n";
        QTest::newRow("no content reference") << "" << scorePage << content << 1.0f
                                              << QString::fromUtf8("网络异常请重试。") << "" << "" << "";
        QTest::newRow("score page missing") << "xx:content.xml" << QByteArray() << content << 1.0f
                                            << QString::fromUtf8("网络异常文档加载失败请重试。") << "" << "" << "";
        QTest::newRow("short content") << "xx:content.xml" << scorePage << QByteArray("<r/>") << 1.0f
                                       << QString::fromUtf8("网络异常内容加载失败请重试。")
                                       << "<b>1</b>/<i>1</i>" << "<r/>" << "";
    }

    void englishScorePage()
    {
        QFETCH(QString, contentRef);
        QFETCH(QByteArray, scoreBody);
        QFETCH(QByteArray, contentBody);
        QFETCH(float, score);
        QFETCH(QString, answer);
        QFETCH(QString, scorePage);
        QFETCH(QString, analysis);
        QFETCH(QString, times);
        static ZvExamWebPage *page = openPage("score.html", "<html><body>score</body></html>");
        QVERIFY(page);
        trusted.answers["scorepage"] = HttpServer::Answer{scoreBody.isEmpty() ? "404 Not Found" : "200 OK", scoreBody};
        trusted.answers["content.xml"].body = contentBody;
        page->analysishtml.clear();
        page->soundtimexml.clear();
        lab()->englishhtml = "stale";
        const QString ref = contentRef.isEmpty() ? QString() : "xx:" + trusted.url("content.xml");
        QCOMPARE(page->downEnglishhtml(trusted.url("scorepage"), ref, score), answer);
        if (contentRef.isEmpty()) {
            QCOMPARE(lab()->englishhtml, QString("stale"));
            return;
        }
        QCOMPARE(lab()->englishhtml, scorePage);
        QCOMPARE(page->analysishtml, analysis);
        QCOMPARE(page->soundtimexml, times);
        page->defaulttiganhtml = "kept";
        QCOMPARE(js(page, "zvplus.readEnglishhtml()").toString(), scorePage);
        QCOMPARE(page->defaulttiganhtml, QString());
        QCOMPARE(page->actionarg, QString("4"));
    }

    // The lab flow fills the lab window from the page and opens it; a failed
    // query ends with its message and shows the window again.
    void labItemReachesTheLabWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("xmlUrl");
        QTest::addColumn<bool>("storedAssess");
        QTest::addColumn<QString>("swf");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("buttons");
        const QString know = "OK+" + trusted.url("know.xml");
        QTest::newRow("simulated experiment") << "OK+physics" << know << false << "OK+" + trusted.url("lab.html")
                                              << "" << "physics";
        QTest::newRow("research experiment") << "OK+ ResearchExperiment " << know << false
                                             << "OK+" + trusted.url("lab.html") << "" << "ResearchExperiment";
        QTest::newRow("assessment kept by the window") << "OK+physics" << know << true
                                                      << "OK+" + trusted.url("lab.html") << "" << "physics";
        QTest::newRow("no kind") << "ERR" << know << false << "OK+x"
                                 << QString::fromUtf8("网络异常获取实验题型失败请重试。") << "";
        QTest::newRow("knowledge address in capitals") << "OK+researchExperiment"
                                                       << "OK+HTTP://127.0.0.1/know.xml" << false << "OK+x"
                                                       << QString::fromUtf8("网络异常获取知识点文件失败请重试。") << "";
        QTest::newRow("no lab page") << "OK+physics" << know << false << "ERR"
                                     << QString::fromUtf8("网络异常获取视频地址失败请重试。") << "";
    }

    void labItemReachesTheLabWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, xmlUrl);
        QFETCH(bool, storedAssess);
        QFETCH(QString, swf);
        QFETCH(QString, message);
        QFETCH(QString, buttons);
        trusted.answers["know.xml"].body = "<doc>0123</doc>"; // 15 characters
        const QByteArray html =
            ("<html><head><script>var failed = 0; var rudAsked = 0;"
             "function getOperationRUDType() { return '" + kind + "'; }"
             "function getOperationXmlUrl() { return '" + xmlUrl + "'; }"
             "function getRUDConfig() { return 'OK+" + base64("<k>知识</k>") + "'; }"
             "function getOperationDocRUDFile() { ++rudAsked; return 'OK+" + base64("<rud/>") + "'; }"
             "function getOperationTitleUrl() { return 'OK+实验题干'; }"
             "function getOperationSwfUrl() { return '" + swf + "'; }"
             "function operationSuccess() { ++failed; }"
             "</script></head><body>lab item</body></html>").toUtf8();
        ZvExamWebPage *page = openPage("labitem.html", html);
        QVERIFY(page);
        lab()->hide();
        lab()->assessmap.clear();
        if (storedAssess)
            lab()->assessmap.insert("L1", "<rud>kept</rud>");
        ModalAnswer closer;
        const bool opened = js(page, "zvplus.editLibOperation('q1', 'L1')").toBool();
        QCOMPARE(opened, message.isEmpty());
        QCOMPARE(lab()->libkind, QString("lib"));
        QCOMPARE(lab()->itemname, QString("L1"));
        if (!opened) {
            QTRY_COMPARE_WITH_TIMEOUT(closer.texts, QStringList{message}, 10000);
            QCOMPARE(js(page, "failed").toInt(), 1);
            QVERIFY(window->isVisible());
            QVERIFY(lab()->isHidden());
            return;
        }
        QCOMPARE(closer.texts, QStringList());
        QCOMPARE(js(page, "failed").toInt(), 0);
        QVERIFY(window->isHidden());
        const bool research = kind.contains("esearch");
        QCOMPARE(lab()->knowledgexml, research ? QString("<doc>0123</doc>") : QString::fromUtf8("<k>知识</k>"));
        QCOMPARE(page->modelText, storedAssess ? QString("<rud>kept</rud>") : QString("<rud/>"));
        QCOMPARE(js(page, "rudAsked").toInt(), storedAssess ? 0 : 1);
        QCOMPARE(window->studentPanel->questionText, QString::fromUtf8("实验题干"));
        QCOMPARE(window->studentPanel->libButtonKind, buttons);
        QCOMPARE(lab()->pageurl, trusted.url("lab.html"));
        QTRY_VERIFY_WITH_TIMEOUT(lab()->isVisible(), 20000);
        QCOMPARE(lab()->windowTitle(), QString::fromUtf8("实验操作"));
        QCOMPARE(lab()->size(), QSize(915, 590));
        QTRY_COMPARE_WITH_TIMEOUT(lab()->webview->page()->mainFrame()->toPlainText(), QString("lab page"), 10000);
        lab()->hide();
        window->show();
    }

    // Knowledge files of fewer than 10 characters are refused.
    void englishKnowledgeFileSize_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("opened");
        QTest::newRow("10 characters") << QByteArray("<a>1234</a") << true;
        QTest::newRow("9 characters") << QByteArray("<a>123</a") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }

    void englishKnowledgeFileSize()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, opened);
        trusted.answers["k10.xml"] = HttpServer::Answer{body.isEmpty() ? "404 Not Found" : "200 OK", body};
        const QByteArray html =
            ("<html><head><script>"
             "function getOperationRUDType() { return 'OK+english'; }"
             "function getOperationXmlUrl() { return 'OK+" + trusted.url("k10.xml") + "'; }"
             "function getOperationDocRUDFile() { return 'OK+'; }"
             "function getOperationTitleUrl() { return 'OK+" + trusted.url("lab.html") + "'; }"
             "function getOperationhtml() { return 'OK+'; }"
             "function operationSuccess() {}"
             "</script></head><body>k</body></html>").toUtf8();
        static ZvExamWebPage *page = nullptr;
        page = openPage("k10.html", html);
        QVERIFY(page);
        ModalAnswer closer;
        QCOMPARE(js(page, "zvplus.editEnglishOperation('q', 'e1', 12)").toBool(), opened);
        QCOMPARE(lab()->soundtime, 12.0f);
        if (!opened)
            QTRY_COMPARE_WITH_TIMEOUT(closer.texts, QStringList{QString::fromUtf8("网络异常获取知识点文件失败请重试。")}, 10000);
        lab()->hide();
        window->show();
    }

    // The exam-time window: its notice form, no key closes it; the clock
    // counts the remaining time down into the page and the student panel and
    // takes the room server's changes.
    void examTimeWindowShowsAndUpdates()
    {
        auto *clock = qobject_cast<ZvExamClock *>(window->examTimeDialog);
        QVERIFY(clock);
        QVERIFY(clock->isHidden());
        QCOMPARE(clock->windowTitle(), QString::fromUtf8("温馨提示"));
        QCOMPARE(clock->findChild<QLabel *>("titlelabel")->text(), QString::fromUtf8("断线提示"));
        QCOMPARE(clock->label_2->text(), QString::fromUtf8("  亲爱的同学,本机与代理服务器暂时失去连接,请与老师联系，检查网络，连接成功后窗口会自动隐藏"));
        QVERIFY(clock->label_2->wordWrap());
        QCOMPARE(clock->label_2->font().pointSize(), 15);
        QVERIFY(clock->isAncestorOf(clock->duanwanggroupBox));
        QVERIFY(clock->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(clock->windowFlags() & Qt::FramelessWindowHint);
        clock->show();
        QVERIFY(QTest::qWaitForWindowExposed(clock));
        QCOMPARE(clock->width(), 512);
        QCOMPARE(clock->height(), 122);
        QTest::keyClick(clock, Qt::Key_Escape);
        QTest::keyClick(clock, Qt::Key_Return);
        QVERIFY(clock->isVisible());

        ZvExamWebPage *page = openPage("clock.html", "<html><head><script>var ticks = 0;"
                                                     "function setClock() { ++ticks; }</script></head><body>c</body></html>");
        QVERIFY(page);
        QSignalSpy shown(clock, &TexamtimeviewDialog::changetime);
        QSignalSpy handIn(clock, &TexamtimeviewDialog::rollingpaper);
        clock->initime("00:00:04");
        clock->examPage = page;
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 1, 5000);
        const qint64 first = ZvExamClock::parseTime(page->clockText);
        QVERIFY2(first >= 1 && first <= 4, qPrintable(page->clockText));
        QCOMPARE(shown.last().at(0).toString(), page->clockText);
        QCOMPARE(js(page, "zvplus.getClock()").toString(), page->clockText);
        QVERIFY(js(page, "ticks").toInt() >= 1);
        // The room server adds an hour: the next tick shows it.
        clock->TeacherAddtime(3600);
        const int before = shown.count();
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() > before, 5000);
        QVERIFY2(ZvExamClock::parseTime(page->clockText) > 3590, qPrintable(page->clockText));
        // Taking more than is left ends at 00:00:00 and hands in once.
        clock->TeacherAddtime(-7200);
        QTRY_COMPARE_WITH_TIMEOUT(handIn.count(), 1, 10000);
        QCOMPARE(page->clockText, QString("00:00:00"));
        QVERIFY(!clock->ticking());
        QTest::qWait(1500);
        QCOMPARE(handIn.count(), 1);
        QVERIFY(clock->isVisible());
        clock->hide();
    }

    // The developer tests: the lab window's test page with the student
    // panel, a heartbeat link of its own that leaves the exam's alone, and
    // the teacher dialog with the developer's model files.
    void developerTests()
    {
        ZvExamWebPage *page = openPage("dev.html", "<html><body>dev</body></html>");
        QVERIFY(page);
        window->studentPanel->hide();
        js(page, "zvplus.test1()");
        QVERIFY(window->studentPanel->isVisible());
        QCOMPARE(lab()->pageurl, QUrl::fromLocalFile(clientDir.path() + "/web/zvabout.html").toString());
        QTRY_VERIFY_WITH_TIMEOUT(!lab()->webview->page()->mainFrame()->toPlainText().isEmpty(), 10000);
        window->studentPanel->hide();

        tzvmysocketcomobject *examLink = page->heartbeatLink;
        js(page, "zvplus.test2()");
        js(page, "zvplus.test2()");
        QCOMPARE(page->heartbeatLink, examLink);

        Tprogressview *progress = window->pageContext->progressDialog;
        QVERIFY(!js(page, "zvplus.loginserver()").toBool());
        QVERIFY(QDir().mkpath(drives.path() + "/c/zvtest"));
        QVERIFY(ZvCommon::WriteStrFromFile(drives.path() + "/c/zvtest/assess.xml", QString("<rud/>")));
        QVERIFY(js(page, "zvplus.loginserver()").toBool());
        QCOMPARE(page->modelText, QString("<rud/>"));
        QVERIFY(window->teacherDialog->isVisible());
        QVERIFY(progress->isHidden());
        window->teacherDialog->hide();
    }
};

ZV_TEST(tst_LabItems)
#include "tst_labitems.moc"
