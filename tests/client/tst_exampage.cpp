// The exam page object in the client's window: page objects only for trusted
// origins, an exam run against the demo room server (start, clock, time
// changes, room messages, hand-in), time-up and machine change, the
// operation-question flow up to the worker link, and the environment and
// machine information.
#include "zvexamtab.h"
#include "zvclienttestenv.h"
#include "zvmodalanswer.h"
#include "zvdemoroomserver.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "tsoftversion.h"
#include "tzvdropdownmenu.h"
#include "tzvgeneraldialog.h"
#include "tzvopencommonobject.h"
#include "tzvpageclass.h"
#include "zvdrives.h"
#include "zvexamclock.h"
#include "tzvmysocket.h"
#include "zvexamscreenbar.h"
#include "zvexamwebpage.h"
#include "zvneighbours.h"
#include "zvoperationsinstall.h"
#include "zvwebview.h"
#include "zvwindowlink.h"

#include <QApplication>
#include <QDate>
#include <QDomDocument>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpSocket>
#include <QWebFrame>

#include <csignal>

using ZvClientTest::HttpServer;

namespace {

using ZvClientTest::freePort;

using ZvClientTest::ModalAnswer;
using ZvClientTest::base64;

using ZvClientTest::examPageOf;

} // namespace

class tst_ExamPage : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    QTemporaryDir drives;
    HttpServer trusted;   // named by the client's configuration
    HttpServer untrusted; // not named
    QByteArray savedDrives;

    ZvClientTest::DemoRoomServer room;

    QString roomUrl(const QString &path = QString()) const
    {
        return room.url(path);
    }

    // A window of the client with one tab at url (the tests keep every window).
    MainWindow *newWindow(const QString &url, int extraTabs = 0)
    {
        auto *window = new MainWindow(nullptr);
        window->setWindowTitle("JQ(V2.29)");
        window->show();
        for (int i = 0; i < extraTabs; ++i)
            window->addpage(QString());
        window->addpage(url);
        return window;
    }

    static QVariant js(ZvExamWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

    // Waits until the page's document is in and sees the page objects.
    static bool loadedWithObjects(ZvExamWebPage *page)
    {
        for (int i = 0; i < 300; ++i) {
            if (js(page, "document.readyState").toString() == "complete"
                && js(page, "document.body && document.body.innerHTML.length > 0").toBool()
                && js(page, "typeof zvplus").toString() == "object")
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Starts an exam of seconds on a page of the trusted test server.
    ZvExamWebPage *examOnTrustedPage(MainWindow *window, int seconds)
    {
        ZvExamWebPage *page = examPageOf(window, window->ui->tabbrowerWidget->count() - 1);
        if (!page)
            return nullptr;
        if (!loadedWithObjects(page))
            return nullptr;
        js(page, QString("zvplus.startExam(%1)").arg(seconds));
        return page;
    }

private slots:
    void initTestCase()
    {
        const QString shared = ZvClientTest::programFolder();
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());

        // The demo room server, started from its folder.
        const QString failure = room.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // The client's folder: its configuration names the room server and
        // the trusted test server; the assessment component beside it.
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        QVERIFY(ZvClientTest::copyClientLibraries(clientDir.path()));
        // The task programs the environment check finds beside the component.
        for (const char *program : {ZV_ZVIP_PROGRAM, ZV_ZVIE_PROGRAM}) {
            const QString to = clientDir.path() + "/" + QFileInfo(QString::fromUtf8(program)).fileName();
            QVERIFY(QFile::copy(ZvTest::built(program), to));
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY(ZvCommon::WriteStrFromFile(
            clientDir.path() + "/config/app.xml",
            "<root><group id=\"quvoma\" check=\"false\"><item id=\"quvoma-1\" url=\"" + roomUrl()
                + "\" type=\"0\">考试登录</item><item id=\"quvoma-2\" url=\"" + trusted.url()
                + "\" type=\"0\">考务系统</item></group></root>"));
        ZvClientTest::useFolder(clientDir.path() + "/");
        Q_UNUSED(shared);
        ZvExamWebPage::install();
        zvInstallOperations();
    }

    void cleanupTestCase()
    {
        TZVOpenCommonObject::setFactory(nullptr);
        ZvWebPage::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        room.stop();
        ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
    }

    // Page script sees the objects only on pages of trusted origins.
    void pageObjectsOnlyForTrustedOrigins_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("type");
        QTest::newRow("configured server") << "trusted" << "object";
        QTest::newRow("other origin") << "untrusted" << "undefined";
        QTest::newRow("client web folder") << "web" << "object";
        QTest::newRow("file outside web/") << "config" << "undefined";
    }

    void pageObjectsOnlyForTrustedOrigins()
    {
        QFETCH(QString, where);
        QFETCH(QString, type);
        const QByteArray html = "<html><body>page</body></html>";
        trusted.answers["p.html"].body = html;
        untrusted.answers["p.html"].body = html;
        ZvCommon::WriteStrFromFile(clientDir.path() + "/config/p.html", QString::fromLatin1(html));
        const QString url = where == "trusted"     ? trusted.url("p.html")
                            : where == "untrusted" ? untrusted.url("p.html")
                            : where == "web"       ? QUrl::fromLocalFile(clientDir.path() + "/web/zvabout.html").toString()
                                                   : QUrl::fromLocalFile(clientDir.path() + "/config/p.html").toString();
        MainWindow *window = newWindow(url);
        ZvExamWebPage *page = examPageOf(window, 0);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->mainFrame()->url().isValid() && js(page, "document.readyState").toString()
                                     == "complete" && page->mainFrame()->url().toString() == url,
                                 20000);
        QCOMPARE(js(page, "typeof zvplus").toString(), type);
        QCOMPARE(js(page, "typeof norvelplus").toString(), type);
        QCOMPARE(js(page, "typeof appclient").toString(), type);
        const bool downloads = page->pagecontext && page->pagecontext->downListDialog;
        QCOMPARE(js(page, "typeof zvdn").toString(), downloads ? type : QString("undefined"));
        window->hide();
    }

    // The demo room's student pages start the exam in the client, the clock
    // runs, the page's slots move it and show messages, the hand-in unlocks.
    void examRunAgainstTheDemoRoom()
    {
        MainWindow *window = newWindow(roomUrl("login.html"), 2);
        QCOMPARE(window->ui->tabbrowerWidget->count(), 3);
        ZvExamWebPage *page = examPageOf(window, 2);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(js(page, "document.getElementById('loginbutton') !== null").toBool(), 30000);
        QCOMPARE(js(page, "typeof zvplus").toString(), QString("object"));
        // A login while the paper pool is still at work is told to wait:
        // log in again until the start page opens, then start.
        const QString started = room.logInAndStart(page);
        QVERIFY2(started.isEmpty(), qPrintable(started));

        // zvplus.startExam(remaining) from the paper page.
        QTRY_COMPARE_WITH_TIMEOUT(window->examState, 1, 30000);
        QCOMPARE(examRunning, 1);
        QVERIFY(window->kiosk);
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);
        QCOMPARE(examPageOf(window, 0), page);
        QVERIFY(page->examFlag);
        QCOMPARE(page->view()->contextMenuPolicy(), Qt::NoContextMenu);
        auto *clock = qobject_cast<ZvExamClock *>(window->examTimeDialog);
        QVERIFY(clock);
        QVERIFY(clock->ticking());
        QCOMPARE(clock->examPage.data(), page);
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression("^0[01]:[0-5]\\d:[0-5]\\d$").match(page->clockText).hasMatch(),
                                 10000);
        QCOMPARE(js(page, "zvplus.getClock()").toString(), page->clockText);
        // The heartbeat link: host without port, the page's port and guid.
        QVERIFY(page->heartbeatLink);
        QCOMPARE(page->heartbeatLink->serverhost(), QString("127.0.0.1"));
        QCOMPARE(page->heartbeatLink->serverport(), int(room.linkPort));
        QVERIFY(!page->heartbeatLink->userguid().isEmpty());
        QVERIFY(page->heartbeatThread->isRunning());
        QTRY_VERIFY(page->heartbeatLink->isrunning());
        QCOMPARE(page->serverHost, QString("127.0.0.1"));
        auto *bar = qobject_cast<ZvExamScreenBar *>(window->screenBar);
        QVERIFY(bar);
        QCOMPARE(bar->examPage.data(), page);
        QCOMPARE(bar->mode, QString("stuexam"));
        // window.open yields no tab during the exam.
        js(page, "window.open('about:blank')");
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);
        // A second start changes nothing.
        tzvmysocketcomobject *link = page->heartbeatLink;
        js(page, "zvplus.startExam(50)");
        QCOMPARE(page->heartbeatLink, link);
        QVERIFY(clock->remainingSeconds() > 600);

        // A time-change push the room's count does not hold (no time was
        // given): the clock asks the room and follows its count.
        const qint64 before = clock->remainingSeconds();
        QMetaObject::invokeMethod(link, [link] { emit link->TeacherAddtime(3 * 3600); }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(clock->remainingSeconds() <= before && clock->remainingSeconds() > before - 60, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(page->clockText.startsWith("00:") || page->clockText.startsWith("01:"), 10000);
        // The room's message: shown, gone by itself.
        emit link->showmsg(QString::fromUtf8("请注意考试时间"));
        QTRY_VERIFY_WITH_TIMEOUT(window->messageDialog->isVisible(), 10000);
        QCOMPARE(window->messageDialog->textlabel->text(), QString::fromUtf8("请注意考试时间"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->messageDialog->isVisible(), 20000);

        // Hand-in through the page's own button path: the client unlocks.
        js(page, "commit(0)");
        QTRY_COMPARE_WITH_TIMEOUT(window->examState, 3, 30000);
        QCOMPARE(examRunning, 0);
        QVERIFY(!window->kiosk);
        QVERIFY(!clock->ticking());
        QVERIFY(!link->isrunning());
        QTRY_VERIFY(!page->heartbeatThread->isRunning());
        QVERIFY(page->clockText.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(page->mainFrame()->url().path(), QString("/student/score.html"), 30000);
        js(page, "window.open('about:blank')");
        QCOMPARE(window->ui->tabbrowerWidget->count(), 1);

        // A new exam gets a new link; the old one is freed.
        QPointer<tzvmysocketcomobject> old = link;
        js(page, "zvplus.startExam(100)");
        QCOMPARE(window->examState, 1);
        QVERIFY(old.isNull());
        QVERIFY(page->heartbeatLink);
        js(page, "zvplus.submitSuccess()");
        QCOMPARE(window->examState, 3);
        window->hide();
    }

    // Time-up: 00:00:00 then the panel's hand-in signal once; a page load
    // after time-up hands in, a later load does not hand in again.
    void timeUpHandsInOnce()
    {
        trusted.answers["exam.html"].body =
            "<html><head><script>"
            "function commit(kind) { var x = new XMLHttpRequest(); x.open('GET', '/commit', true);"
            "  x.onload = function () { zvplus.submitSuccess(); }; x.send(); }"
            "function setClock() {}"
            "</script></head><body>exam</body></html>";
        trusted.answers["commit"].body = "ok";
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = examOnTrustedPage(window, 30);
        QVERIFY(page);
        QCOMPARE(window->examState, 1);
        auto *clock = qobject_cast<ZvExamClock *>(window->examTimeDialog);
        qRegisterMetaType<QWebPage *>();
        QSignalSpy rolled(clock, &TexamtimeviewDialog::rollingpaper);
        // A subtraction below zero ends at 00:00:00.
        clock->TeacherAddtime(-100000);
        QCOMPARE(clock->remainingSeconds(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(page->clockText, QString("00:00:00"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rolled.count(), 1, 10000);
        QCOMPARE(rolled.at(0).at(0).value<QWebPage *>(), page);
        QVERIFY(!clock->ticking());
        auto commits = [this] {
            int n = 0;
            for (const QByteArray &request : trusted.requests)
                n += request.startsWith("GET /commit ");
            return n;
        };
        const int before = commits();
        page->triggerAction(QWebPage::Reload);
        QTRY_COMPARE_WITH_TIMEOUT(window->examState, 3, 20000);
        QCOMPARE(commits(), before + 1);
        page->triggerAction(QWebPage::Reload);
        QTRY_VERIFY_WITH_TIMEOUT(js(page, "document.readyState").toString() == "complete", 20000);
        QTest::qWait(500);
        QCOMPARE(commits(), before + 1);
        window->hide();
    }

    // At 00:00:00 the clock asks the room's time itself (again while no
    // answer comes) and hands on to the time-up only once the room says the
    // time is up: an answer at the room's floor (10 s) does not move it up;
    // time the room gives back, and extra time, run on.
    void timeUpWaitsForTheRoom()
    {
        const QByteArray page = "wait.html?usercode=s1&userpasswd=p1";
        const QByteArray time = "student/Getstudenttime.ashx?usercode=s1&userpasswd=p1";
        trusted.answers[page].body = "<html><head><script>var ended = false;"
                                     "function zvEndAnswers() { ended = true; } function setClock() {}"
                                     "</script></head><body>wait</body></html>";
        trusted.answers[time].body = "ERR读取考试时间失败,请稍后再试。";
        const auto asked = [&] {
            int n = 0;
            for (const QByteArray &request : trusted.requests)
                n += request.startsWith("GET /" + time + " ");
            return n;
        };
        MainWindow *window = newWindow(trusted.url(QString::fromLatin1(page)));
        ZvExamWebPage *exam = examOnTrustedPage(window, 10);
        QVERIFY(exam);
        auto *clock = qobject_cast<ZvExamClock *>(window->examTimeDialog);
        qRegisterMetaType<QWebPage *>();
        QSignalSpy rolled(clock, &TexamtimeviewDialog::rollingpaper);
        const auto runsOnToZero = [&] {
            QTRY_VERIFY_WITH_TIMEOUT(exam->clockText != "00:00:00", 10000);
            QTRY_COMPARE_WITH_TIMEOUT(exam->clockText, QString("00:00:00"), 30000);
        };
        QTRY_COMPARE_WITH_TIMEOUT(exam->clockText, QString("00:00:00"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(asked() >= 2, 20000);
        QVERIFY(clock->awaitingroom());
        // The room's floor.
        trusted.answers[time].body = "+OK10";
        const int before = asked();
        QTRY_VERIFY_WITH_TIMEOUT(asked() >= before + 2, 20000);
        QCOMPARE(exam->clockText, QString("00:00:00"));
        // Time given back.
        trusted.answers[time].body = "+OK12";
        runsOnToZero();
        // Extra time while waiting.
        trusted.answers[time].body = "+OK10";
        clock->TeacherAddtime(11);
        runsOnToZero();
        QCOMPARE(rolled.count(), 0);
        QVERIFY(!js(exam, "ended").toBool());

        trusted.answers[time].body = "ERR考试时间已到";
        QTRY_COMPARE_WITH_TIMEOUT(rolled.count(), 1, 20000);
        QVERIFY(js(exam, "ended").toBool());
        QVERIFY(!clock->ticking());
        QVERIFY(!clock->awaitingroom());
        js(exam, "zvplus.submitSuccess()");
        window->hide();
    }

    // The clock's text: long exams and minimum length.
    void clockText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 -> 10 s") << 0 << "00:00:10";
        QTest::newRow("9 -> 10 s") << 9 << "00:00:10";
        QTest::newRow("one hour") << 3600 << "01:00:00";
        QTest::newRow("5405") << 5405 << "01:30:05";
        QTest::newRow("three hours") << 3 * 3600 << "03:00:00";
        QTest::newRow("100 hours") << 360000 << "100:00:00";
    }

    void clockText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        trusted.answers["clock.html"].body = "<html><head><script>var ticks = 0; function setClock() { ++ticks; }"
                                             "</script></head><body>clock</body></html>";
        MainWindow *window = newWindow(trusted.url("clock.html"));
        ZvExamWebPage *page = examOnTrustedPage(window, seconds);
        QVERIFY(page);
        auto *clock = qobject_cast<ZvExamClock *>(window->examTimeDialog);
        QCOMPARE(ZvExamClock::parseTime(text), qint64(qMax(seconds, 10)));
        QVERIFY(qAbs(clock->remainingSeconds() - qMax(seconds, 10)) <= 1);
        // The first tick shows one second less (long exams stay long).
        QTRY_VERIFY_WITH_TIMEOUT(!page->clockText.isEmpty(), 5000);
        const qint64 shown = ZvExamClock::parseTime(page->clockText);
        QVERIFY2(shown >= qMax(seconds, 10) - 3 && shown <= qMax(seconds, 10), qPrintable(page->clockText));
        QVERIFY(js(page, "ticks").toInt() >= 1);
        js(page, "zvplus.submitSuccess()");
        window->hide();
    }

    // The room server moves the candidate: message, everything stopped, the
    // client quits.
    void machineChangeEndsTheClient()
    {
        trusted.answers["exam.html"].body = "<html><head><script>function setClock() {}</script></head><body>exam</body></html>";
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = examOnTrustedPage(window, 600);
        QVERIFY(page);
        auto *clock = qobject_cast<ZvExamClock *>(window->examTimeDialog);
        QVERIFY(clock->ticking());
        ModalAnswer closer;
        static QEventLoop *running = nullptr;
        QEventLoop loop;
        running = &loop;
        ZvExamWebPage::quitClient = [] { running->exit(0); };
        QTimer::singleShot(0, page->heartbeatLink, [link = page->heartbeatLink] {
            emit link->changemachinemessage(QString::fromUtf8("考生已换机"));
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(7); });
        guard.start(30000);
        const int ended = loop.exec();
        ZvExamWebPage::quitClient = &QCoreApplication::quit;
        QCOMPARE(ended, 0); // ended by the client's quit
        QCOMPARE(closer.texts, QStringList{QString::fromUtf8("考生已换机")});
        QVERIFY(!clock->ticking());
        QVERIFY(!page->heartbeatLink->isrunning());
        QVERIFY(page->worker->commandsHandled.isEmpty() || !page->worker->commandsHandled.contains("quitapp"));
        js(page, "zvplus.submitSuccess()");
        window->hide();
    }

    // An operation question's page flow fills the worker and sends it the
    // open command; failures end with the coded message.
    void operationFlowReachesTheWorker_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("material");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("opened") << "OK+RUDWord" << "OK+http://127.0.0.1:1/1.zip" << true << QString();
        QTest::newRow("no type") << "ERR" << "OK+http://127.0.0.1:1/1.zip" << false << QString::fromUtf8("网络异常获取操作题型失败请重试。");
        QTest::newRow("unknown module") << "OK+RUDNothing" << "OK+http://127.0.0.1:1/1.zip" << false
                                        << QString::fromUtf8("本地加载操作题型失败请重试。");
        QTest::newRow("no material") << "OK+AAMword" << "OK+" << false
                                     << QString::fromUtf8("网络异常获取原始素材URL地址失败请重试。");
    }

    void operationFlowReachesTheWorker()
    {
        QFETCH(QString, type);
        QFETCH(QString, material);
        QFETCH(bool, answer);
        QFETCH(QString, message);
        const QString model = "<rud><a/><b/><c/><d/><items><point><sectionID>9999</sectionID><itemID>5</itemID>"
                              "</point></items></rud>";
        trusted.answers["op.html"].body =
            ("<html><head><script>var done = 0;"
             "function getCurrentUsername() { return 'OK+stu1'; }"
             "function getOperationzonehedocname() { return 'OK+[\"a.doc\",\"b.doc\"]'; }"
             "function getOperationRUDType() { return '" + type + "'; }"
             "function getOperationContent() { return 'OK+题干'; }"
             "function getOperationDocRUDFile() { return 'OK+" + base64(model) + "'; }"
             "function getOperationMaterialDowloadInfo() { return '" + material + "'; }"
             "function getOperationDocDownloadInfo() { return 'OK+'; }"
             "function getOperationCommitdocname() { return 'OK+doc\\\\answer.doc'; }"
             "function operationSuccess() { ++done; }"
             "</script></head><body>op</body></html>").toUtf8();
        MainWindow *window = newWindow(trusted.url("op.html"));
        ZvExamWebPage *page = examPageOf(window, 0);
        QVERIFY(loadedWithObjects(page));
        ModalAnswer closer;
        QCOMPARE(js(page, "zvplus.editOperation('q1', 's1')").toBool(), answer);
        TZVOpenCommonObject *worker = page->worker;
        QVERIFY(worker);
        if (!answer) {
            QTRY_COMPARE_WITH_TIMEOUT(closer.texts, QStringList{message}, 10000);
            QCOMPARE(js(page, "done").toInt(), 1);
            QVERIFY(window->isVisible());
            QVERIFY(!worker->commandsHandled.contains("StudentOpenFile"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(worker->commandsHandled.contains("StudentOpenFile"), 10000);
        QCOMPARE(worker->appid, 7);
        QCOMPARE(worker->appname, QString("word2003"));
        QCOMPARE(worker->wintitle, QString::fromUtf8("试题 - Microsoft Word"));
        QCOMPARE(worker->username, QString("stu1"));
        QCOMPARE(worker->itemKey, QString("s1"));
        QCOMPARE(worker->materialUrl, QString("http://127.0.0.1:1/1.zip"));
        QCOMPARE(worker->previousAnswerUrl, QString());
        QCOMPARE(worker->commitDocName, QString("doc\\\\answer.doc"));
        QCOMPARE(worker->docNames, (QVariantList{"a.doc", "b.doc"}));
        QCOMPARE(worker->modelText, model);
        QCOMPARE(worker->autoOpen, 1);
        QCOMPARE(worker->stage, 1);
        QCOMPARE(page->getcurrentQuestionId(), QString("q1"));
        QCOMPARE(window->studentPanel->questionText, QString::fromUtf8("题干"));
        // The material cannot be fetched: the worker's failure comes back.
        QTRY_COMPARE_WITH_TIMEOUT(closer.texts, QStringList{QString::fromUtf8("网络异常下载数据超时,请重试。")}, 30000);
        QCOMPARE(page->docReady, 1);
        QCOMPARE(js(page, "done").toInt(), 1);
        QVERIFY(window->isVisible());

        // Pages send only the allowed command words.
        js(page, "zvplus.Controlslotcommand('quitapp'); zvplus.Controlslotcommand('testStandard');"
                 "zvplus.Controlslotcommand('quitthread');");
        QTRY_VERIFY_WITH_TIMEOUT(worker->commandsHandled.contains("quitthread"), 10000);
        QVERIFY(!worker->commandsHandled.contains("quitapp"));
        QVERIFY(!worker->commandsHandled.contains("testStandard"));
        window->hide();
    }

    // Page answers: only "OK+" in front confirms a value.
    void getjsvalueReadsConfirmedAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("value");
        QTest::newRow("OK+ alone") << "'OK+'" << true << "";
        QTest::newRow("value with blanks") << "'OK+  v 1 '" << true << "v 1";
        QTest::newRow("lower case") << "'ok+v'" << false << "ok+v";
        QTest::newRow("leading blank") << "' OK+v'" << false << " OK+v";
        QTest::newRow("missing function") << "nothing()" << false << "";
    }

    void getjsvalueReadsConfirmedAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, confirmed);
        QFETCH(QString, value);
        trusted.answers["q.html"].body = "<html><body>q</body></html>";
        static MainWindow *window = newWindow(trusted.url("q.html"));
        ZvExamWebPage *page = examPageOf(window, 0);
        QVERIFY(loadedWithObjects(page));
        QString read;
        QCOMPARE(page->getjsvalue(answer, read), confirmed);
        QCOMPARE(read, value);
    }

    // The backdrop of operation questions reacts only when armed.
    void screenBarBringsTheApplicationBack()
    {
        trusted.answers["bar.html"].body = "<html><body>bar</body></html>";
        MainWindow *window = newWindow(trusted.url("bar.html"));
        ZvExamWebPage *page = examOnTrustedPage(window, 600);
        QVERIFY(page);
        auto *bar = qobject_cast<ZvExamScreenBar *>(window->screenBar);
        QVERIFY(bar);
        QVERIFY(bar->isHidden());
        QVERIFY(bar->toolsBox->isHidden());
        auto release = [bar] {
            QMouseEvent event(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            return bar->eventFilter(bar, &event);
        };
        bar->setactive(false);
        QVERIFY(!release());
        bar->setactive(true);
        QVERIFY(release());
        QTRY_VERIFY_WITH_TIMEOUT(page->worker->commandsHandled.contains("viewsoft"), 10000);
        js(page, "zvplus.submitSuccess()");
        QVERIFY(bar->isHidden());
        window->hide();
    }

    // The exam mark on the title: another client with the old title gives
    // way; the client's own window is never told to quit.
    void examTitleEndsOtherClientsOnly()
    {
        trusted.answers["t.html"].body = "<html><body>t</body></html>";
        QWidget other; // another client that still shows the unmarked title
        other.setWindowTitle("JQ(V2.29)");
        other.show();
        ZvWindowLink otherLink(&other);
        QVERIFY(otherLink.isListening());
        MainWindow *window = newWindow(trusted.url("t.html"));
        ZvWindowLink own(window);
        ZvExamWebPage *page = examPageOf(window, 0);
        QVERIFY(loadedWithObjects(page));
        QSignalSpy otherClosed(&otherLink, &ZvWindowLink::closeRequested);
        QSignalSpy ownClosed(&own, &ZvWindowLink::closeRequested);
        js(page, "zvplus.zvloginstartsigid()");
        QCOMPARE(window->windowTitle(), QString::fromUtf8("JQ(V2.29)正在考试"));
        QTRY_COMPARE_WITH_TIMEOUT(otherClosed.count(), 1, 10000);
        js(page, "zvplus.zvloginstartsigid()");
        QCOMPARE(window->windowTitle(), QString::fromUtf8("JQ(V2.29)正在考试"));
        QTest::qWait(300);
        QCOMPARE(ownClosed.count(), 0);
        QVERIFY(window->isVisible());
        window->hide();
    }

    // A path a page names stays in the exam folder.
    void clearLocalPaperStaysInTheExamFolder()
    {
        trusted.answers["paper.html"].body =
            "<html><head><script>function getCurrentUsername() { return 'OK+stu1'; }"
            "function operationSuccess() {}</script></head><body>paper</body></html>";
        MainWindow *window = newWindow(trusted.url("paper.html"));
        ZvExamWebPage *page = examPageOf(window, 0);
        QVERIFY(loadedWithObjects(page));
        const QString folder = ZvExamWebPage::examFolder();
        QVERIFY(QDir().mkpath(folder + "/stu1"));
        QVERIFY(ZvCommon::WriteStrFromFile(folder + "/stu1/s1", QString("answer")));
        const QString outside = drives.path() + "/c/keep.txt";
        QVERIFY(ZvCommon::WriteStrFromFile(outside, QString("keep")));
        QVERIFY(js(page, "zvplus.clearLocalPaper('../../keep.txt')").toBool());
        QVERIFY(QFile::exists(outside));
        QVERIFY(js(page, "zvplus.clearLocalPaper('s1')").toBool());
        QVERIFY(!QFile::exists(folder + "/stu1/s1"));
        QCOMPARE(ZvExamWebPage::examPath("../x"), QString());
        QCOMPARE(ZvExamWebPage::examPath("c:/windows/x"), QString());
        QCOMPARE(ZvExamWebPage::examPath("/etc/passwd"), QString());
        QCOMPARE(ZvExamWebPage::examPath("stu1/s1"), folder + "/stu1/s1");
        // The working folder is recreated empty.
        QVERIFY(js(page, "zvplus.Inimyexamdir('../../x')").toBool());
        QVERIFY(QDir(folder).exists());
        QVERIFY(QDir(folder).isEmpty());
        QVERIFY(QFile::exists(outside));
        window->hide();
    }

    // The login page's machine information and the software check with its
    // pass record of the day.
    void environmentAndMachineInformation()
    {
        trusted.answers["env.html"].body = "<html><body>env</body></html>";
        MainWindow *window = newWindow(trusted.url("env.html"));
        ZvExamWebPage *page = examPageOf(window, 0);
        QVERIFY(loadedWithObjects(page));

        QDomDocument machine;
        QVERIFY(machine.setContent(js(page, "zvplus.Gethostaddress()").toString()));
        QCOMPARE(machine.documentElement().tagName(), QString("rud"));
        const QList<QNetworkInterface> faces = QNetworkInterface::allInterfaces();
        const QDomNodeList items = machine.documentElement().elementsByTagName("item");
        QCOMPARE(items.size(), faces.size());
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i).firstChildElement("HardwareAddress").text(), faces.at(i).hardwareAddress());
        const QString mac = QString::fromUtf8(QByteArray::fromBase64(js(page, "zvplus.Getlocalhostmac()").toString().toLatin1()));
        QStringList macs;
        for (const QNetworkInterface &face : faces)
            macs << face.hardwareAddress();
        QVERIFY(macs.contains(mac));
        QVERIFY(!QHostAddress(js(page, "zvplus.Getlocalhostaddress()").toString()).isNull());

        // The check of the day: the component checks each entry once.
        const QString record = clientDir.path() + "/" + ZvCommon::filterspecialusercode(ZvCommon::GetcurrentLoginname())
                               + "/environmentpass.xml";
        QFile::remove(record);
        const QString list = base64(QString::fromUtf8("<list><soft name=\"网络设置\"/>"
                                                      "<soft name=\"浏览器\"/></list>"));
        QCOMPARE(js(page, "zvplus.checkSoftwareEnvironment('" + list + "')").toString(), QString("OK"));
        QCOMPARE(QString::fromLatin1(ZvCommon::getByteArrayFromFile(record)),
                 QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(page->worker->commandsHandled.count("checkapp"), 2);
        QCOMPARE(window->softList2->softlist.size(), 2);
        QVERIFY(window->windowTitle().contains(QString::fromUtf8("正在考试")));
        // The same day: no check, the passed list is rebuilt.
        QCOMPARE(js(page, "zvplus.checkSoftwareEnvironment('" + list + "')").toString(), QString("OK"));
        QCOMPARE(page->worker->commandsHandled.count("checkapp"), 2);
        QCOMPARE(window->softList2->softlist.size(), 2);
        // The tool menu's check: without its list it says so; with it the
        // page checks afresh (no pass record), then the exam mark leaves
        // the title and the record goes.
        const QString checkList = clientDir.path() + "/img/check.xml";
        const QString plainTitle = window->windowTitle().remove(QString::fromUtf8("正在考试"));
        window->setWindowTitle(plainTitle);
        {
            QFile::remove(checkList);
            ZvClientTest::ModalAnswer closer;
            window->toolMenu->checksoftfun();
            QCOMPARE(closer.texts, QStringList{QString::fromUtf8("环境检测文件不存在请重新下载JQ安装")});
            QVERIFY(!QFileInfo::exists(record));
        }
        {
            QVERIFY(ZvCommon::WriteStrFromFile(checkList, list.toLatin1()));
            QVERIFY(ZvCommon::WriteStrFromFile(record, QDate::currentDate().toString("yyyy-MM-dd").toLatin1()));
            const int checked = page->worker->commandsHandled.count("checkapp");
            ZvClientTest::ModalAnswer closer;
            window->toolMenu->checksoftfun();
            QCOMPARE(closer.texts, QStringList{QString::fromUtf8("考试环境检测正确")});
            QCOMPARE(page->worker->commandsHandled.count("checkapp"), checked + 2);
            QVERIFY(!QFileInfo::exists(record));
            QCOMPARE(window->windowTitle(), plainTitle);
            QFile::remove(checkList);
        }
        // An unknown application fails the check.
        QCOMPARE(js(page, "zvplus.testingenvironment('nothing')").toString(),
                 QString::fromUtf8("未检测到符合考试的模块"));
        QCOMPARE(js(page, "zvplus.testingenvironment('ms office word 2003简体中文版')").toString(),
                 QString::fromUtf8("打开文档失败,请确认x:\\doc\\文档存在,且word2003软件安装正确!"));
        window->hide();
    }

    // The room's paper page shows the client's clock, which goes on while
    // the client's window asks the candidate (the page's script waits then),
    // and the page's time answer sets that clock to the room's count.
    void paperPageShowsTheClientsClock()
    {
        const QString code = room.candidateCode, password = room.candidatePassword;
        const auto restore = qScopeGuard([&] {
            room.candidateCode = code;
            room.candidatePassword = password;
        });
        room.candidateCode = "20260002";
        room.candidatePassword = "234567";
        MainWindow *window = newWindow(roomUrl("login.html"));
        ZvExamWebPage *page = examPageOf(window, 0);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(js(page, "document.getElementById('loginbutton') !== null").toBool(), 30000);
        const QString started = room.logInAndStart(page);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QTRY_COMPARE_WITH_TIMEOUT(window->examState, 1, 30000);
        auto *clock = qobject_cast<ZvExamClock *>(window->examTimeDialog);
        QVERIFY(clock && clock->ticking());
        const auto shown = [page] { return js(page, "document.getElementById('remaining').textContent").toString(); };
        QTRY_VERIFY_WITH_TIMEOUT(!page->clockText.isEmpty() && shown() == page->clockText, 10000);

        // The hand-in question waits for the candidate for a few seconds.
        QList<QPair<QString, QString>> seen; // the page's text, the clock's
        QTimer look;
        connect(&look, &QTimer::timeout, [&] { seen << qMakePair(shown(), page->clockText); });
        QTimer::singleShot(200, [&] { look.start(500); });
        QTimer::singleShot(4000, [&] {
            look.stop();
            window->messageDialog->cancleclicked();
        });
        js(page, "zvConfirmCommit()");
        QVERIFY2(seen.size() >= 5, qPrintable(QString::number(seen.size())));
        QSet<QString> texts;
        for (const auto &one : qAsConst(seen)) {
            QVERIFY2(ZvExamClock::parseTime(one.first) >= 0, qPrintable(one.first));
            QVERIFY2(qAbs(ZvExamClock::parseTime(one.first) - ZvExamClock::parseTime(one.second)) <= 1,
                     qPrintable(one.first + " " + one.second));
            texts << one.first;
        }
        QVERIFY2(texts.size() >= 3, "the page's clock stood still while the question waited");
        QCOMPARE(window->examState, 1);

        // Set apart from the room's count, the clock follows the page's next time answer.
        clock->roomtime(5 * 3600);
        QTRY_VERIFY_WITH_TIMEOUT(shown().startsWith("04:") || shown().startsWith("05:"), 5000);
        js(page, "zvLoadTime()");
        QTRY_VERIFY_WITH_TIMEOUT(clock->remainingSeconds() <= 3600 && clock->remainingSeconds() > 3000, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown().startsWith("00:") || shown().startsWith("01:"), 5000);
        js(page, "zvplus.submitSuccess()");
        window->hide();
    }

};

ZV_TEST(tst_ExamPage)
#include "tst_exampage.moc"
