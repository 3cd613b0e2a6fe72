// The student panel and the progress dialog in the client's window: the
// progress steps, the panel's modes and place, the opened-document watch
// over the assessment component, and the ends of a question (finish,
// abandon, time-out, material, lab and oral-English items) as the exam
// page's script sees them. A worker that records its commands stands in
// for the operation worker; pages come from a small trusted HTTP server.
#include "zvclienttestenv.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "studentdialog.h"
#include "zvitemplaces.h"
#include "tprogressview.h"
#include "tzvgeneraldialog.h"
#include "tzvopencommonobject.h"
#include "tzvpageclass.h"
#include "zvcomobject.h"
#include "zvdrives.h"
#include "zvexamwebpage.h"
#include "zvneighbours.h"
#include "zvtestfiles.h"
#include "zvwebview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMutex>
#include <QScopeGuard>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWebFrame>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

using ZvClientTest::HttpServer;

namespace {

// The worker the pages get: it records every command word and answers
// the way the test sets.
class PanelWorker : public TZVOpenCommonObject
{
public:
    static QStringList seen()
    {
        QMutexLocker locker(&lock());
        return words();
    }
    static void forget()
    {
        QMutexLocker locker(&lock());
        words().clear();
    }
    static std::atomic<bool> holdFinish;  // "CloseAndAssesfile" waits for finishNow()
    static std::atomic<bool> finishFails; // the finish reports a failure

    void Controlcommand(QString command) override
    {
        {
            QMutexLocker locker(&lock());
            words() << command;
        }
        if (command == QLatin1String("StudentOpenFile")) {
            failed = false;
            message = QStringLiteral("+OK");
            emit fovercontrol();
        } else if (command == QLatin1String("CloseAndAssesfile")) {
            if (!holdFinish)
                finishNow();
        } else if (command == QLatin1String("CancleAndCloseFile")) {
            message = QStringLiteral("+OK");
            emit closesignalfile();
        } else if (command == QLatin1String("appisvisible")) {
            emit showviewdocbtn();
        }
    }

    void finishNow()
    {
        failed = finishFails;
        message = finishFails ? QStringLiteral("保存文档失败") : QStringLiteral("+OKSCORE");
        modelText = QStringLiteral("<result/>");
        packedAnswer = QStringLiteral("UEsDBA==");
        emit closeAndAssessignalfile();
    }

private:
    static QMutex &lock()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList &words()
    {
        static QStringList list;
        return list;
    }
};

std::atomic<bool> PanelWorker::holdFinish{false};
std::atomic<bool> PanelWorker::finishFails{false};

// Answers every modal message as it appears (by default with OK) and
// keeps its text.
class Modals : public QObject
{
public:
    Modals()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<TZVgeneralDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == answered)
                return;
            answered = dialog;
            texts << (dialog->textlabel ? dialog->textlabel->text() : QString());
            QTimer::singleShot(0, dialog, [this, dialog] {
                answered = nullptr;
                if (answer)
                    answer(dialog);
                else
                    dialog->okclicked();
            });
        });
        timer.start(50);
    }
    std::function<void(TZVgeneralDialog *)> answer;
    QStringList texts;
    QTimer timer;
    QPointer<TZVgeneralDialog> answered;
};

// The component a material upload or the watch talks to, in place of the
// window's assessment component.
class MaterialComponent : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    QString packed = QStringLiteral("UEsDBBQAAAAIAA+/==");
    Q_INVOKABLE QString closedoc(const QString &) { calls << "closedoc"; return "+OK"; }
    Q_INVOKABLE QString freemodel(const QString &) { calls << "freemodel"; return "+OK"; }
    Q_INVOKABLE QString dirtostr(const QString &) { calls << "dirtostr"; return packed; }
};

// A component that answers fileisused from a list of documents in use
// (an empty name: any document).
class DocumentsInUse : public QObject
{
    Q_OBJECT
public:
    QStringList inUse;
    QStringList asked;
    Q_INVOKABLE QString fileisused(const QString &name)
    {
        asked << name;
        return (name.isEmpty() ? !inUse.isEmpty() : inUse.contains(name)) ? "true" : "false";
    }
};

// The lab window as the panel uses it.
// (its item page records for real).
class LabWindow : public TZVLibroomdlg
{
public:
    QStringList calls;
    QString stuassessdoc(const QString &xml) override { calls << "stuassessdoc"; return xml + "<!--lab-->"; }
    QString stuenglishassessdoc(const QString &xml) override { calls << "stuenglishassessdoc"; return xml; }
    QString htmlbase64() override { calls << "htmlbase64"; return QString::fromLatin1(QByteArray("<html>得分</html>").toBase64()); }
    void StopSound(QString arg) override
    {
        calls << "StopSound(" + arg + ")";
        TZVLibroomdlg::StopSound(arg);
    }
    bool recording() const
    {
        auto *page = qobject_cast<ZvExamWebPage *>(webview->page());
        return page && page->recording();
    }
};

// The answer part of an exam page: its script records the calls the panel
// makes; `upload` is the answer of getOperationDocUploadInfo().
QByteArray examPageHtml(const QString &upload = "OK+http://127.0.0.1:9/up?id=1", const QString &extra = QString())
{
    return ("<html><head><script>var calls = []; var upload = '" + upload + "'; var put = 'OK+';"
            "function getCurrentUsername() { return 'OK+stu1'; }"
            "function getOperationzonehedocname() { return 'OK+'; }"
            "function getOperationRUDType() { return 'OK+AAMIP'; }"
            "function getOperationContent() { return 'OK+<span style=\"font-size:9pt\">设置IP地址</span>'; }"
            "function getOperationDocRUDFile() { return 'OK+'; }"
            "function getOperationMaterialDowloadInfo() { return 'OK+http://m/1.zip'; }"
            "function getOperationDocDownloadInfo() { return 'OK+'; }"
            "function getOperationCommitdocname() { return 'OK+doc\\\\answer.xml'; }"
            "function getOperationDocUploadInfo() { calls.push('getOperationDocUploadInfo'); return upload; }"
            "function putOperationDocRUDFile() { calls.push('putOperationDocRUDFile'); return put; }"
            "function testRUDFile() { calls.push('testRUDFile'); return 'OK+'; }"
            "function getMaterialUploadInfo() { calls.push('getMaterialUploadInfo'); return upload; }"
            "function operationSuccess() { calls.push('operationSuccess'); }"
            "function commit(kind) { calls.push('commit(' + kind + ')'); }"
            "function success(kind) { calls.push('success(' + kind + ')'); }"
            + extra + "</script></head><body>exam</body></html>")
        .toUtf8();
}

// A lab point: child 5 its kind, child 11 the record names, child 16 the
// values (when it has more than 16 children).
QString labPoint(const QString &kind, const QString &names, const QString &values, int children)
{
    QString point = "<item>";
    for (int i = 0; i < children; ++i) {
        const QString text = i == 5 ? kind : i == 11 ? names : i == 16 ? values : QString();
        point += QString("<f%1>%2</f%1>").arg(i).arg(text);
    }
    return point + "</item>";
}

} // namespace

class tst_StudentPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir clientDir;
    QTemporaryDir drives;
    HttpServer trusted;
    QByteArray savedDrives;
    TZVParentDialog::Variant savedVariant = TZVParentDialog::Variant::Server;

    MainWindow *newWindow(const QString &url)
    {
        auto *window = new MainWindow(nullptr);
        window->setWindowTitle("JQ(V2.29)");
        window->show();
        window->addpage(url);
        return window;
    }

    static ZvExamWebPage *pageOf(MainWindow *window)
    {
        QWidget *body = window->ui->tabbrowerWidget->widget(window->ui->tabbrowerWidget->count() - 1);
        ZvWebView *view = body ? body->findChild<ZvWebView *>() : nullptr;
        return view ? qobject_cast<ZvExamWebPage *>(view->page()) : nullptr;
    }

    static QVariant js(QWebPage *page, const QString &script)
    {
        return page->mainFrame()->evaluateJavaScript(script);
    }

    static QStringList calls(QWebPage *page)
    {
        return js(page, "calls.join(',')").toString().split(',', Qt::SkipEmptyParts);
    }

    static bool loaded(ZvExamWebPage *page)
    {
        for (int i = 0; i < 300; ++i) {
            if (js(page, "document.readyState").toString() == "complete" && js(page, "typeof zvplus").toString() == "object"
                && js(page, "typeof calls").toString() == "object")
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    static ZvStudentDialog *panelOf(MainWindow *window)
    {
        return qobject_cast<ZvStudentDialog *>(window->studentPanel);
    }

    // A window whose page has opened an operation question through the
    // page's own flow; the panel shows it.
    ZvExamWebPage *openQuestion(MainWindow *&window, const QByteArray &html = examPageHtml())
    {
        trusted.answers["exam.html"].body = html;
        window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = pageOf(window);
        if (!page || !loaded(page))
            return nullptr;
        PanelWorker::forget();
        if (!js(page, "zvplus.editOperation('q1', 's1')").toBool())
            return nullptr;
        ZvStudentDialog *panel = panelOf(window);
        if (!QTest::qWaitFor([&] { return panel->isVisible() && page->docReady == 1; }, 10000))
            return nullptr;
        js(page, "calls = []");
        return page;
    }

    // The text of the window's message when it shows as a notice, which
    // closes itself and waits for no answer; else empty.
    static QString noticeShown(MainWindow *window)
    {
        TZVgeneralDialog *dialog = window->messageDialog;
        return dialog->isVisible() && !dialog->isModal() && dialog->textlabel ? dialog->textlabel->text() : QString();
    }

    static bool waitForCommand(const QString &word)
    {
        return QTest::qWaitFor([&] { return PanelWorker::seen().contains(word); }, 10000);
    }

    static QRect availableArea()
    {
        return QGuiApplication::primaryScreen()->availableGeometry();
    }

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        // The client's dialog frame, as JQ selects it at start-up.
        savedVariant = TZVParentDialog::variant();
        TZVParentDialog::setVariant(TZVParentDialog::Variant::Client);
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        QVERIFY(clientDir.isValid());
        QVERIFY(ZvClientTest::copyClientFiles(clientDir.path()));
        QVERIFY(ZvClientTest::copyClientLibraries(clientDir.path()));
        QVERIFY(ZvClientTest::writeExamSite(clientDir.path(), trusted.url()));
        ZvClientTest::useFolder(clientDir.path() + "/");
        ZvExamWebPage::install();
        ZvStudentDialog::install();
        ZvProgressView::install();
        TZVOpenCommonObject::setFactory([]() -> TZVOpenCommonObject * { return new PanelWorker; });
        trusted.answers["up"].body = "OK";
        // The room's word at the clock's 00:00:00 (the page's account is empty here).
        trusted.answers["student/Getstudenttime.ashx?usercode=&userpasswd="].body = "ERR考试时间已到";
    }

    void cleanupTestCase()
    {
        TZVOpenCommonObject::setFactory(nullptr);
        StudentDialog::setFactory(nullptr);
        Tprogressview::setFactory(nullptr);
        ZvWebPage::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        TZVParentDialog::setVariant(savedVariant);
        ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
    }

    void cleanup()
    {
        PanelWorker::holdFinish = false;
        PanelWorker::finishFails = false;
    }

    // --- progress dialog ---------------------------------------------------------

    void progressSteps_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("value");
        QTest::newRow("three steps of 30") << QList<int>{30, 30, 30} << 90;
        QTest::newRow("a step past 100 is refused") << QList<int>{30, 30, 30, 30} << 90;
        QTest::newRow("exactly 100") << QList<int>{50, 50} << 100;
        QTest::newRow("small steps") << QList<int>{1, 5, 10, 20} << 36;
    }

    void progressSteps()
    {
        QFETCH(QList<int>, steps);
        QFETCH(int, value);
        std::unique_ptr<Tprogressview> made(Tprogressview::create());
        auto *dialog = qobject_cast<ZvProgressView *>(made.get());
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("进度条"));
        QCOMPARE(dialog->label_2->text(), QString("正在处理中请稍候....."));
        dialog->progressBar->setValue(40);
        dialog->inidata();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->progressBar->value(), 0);
        QCOMPARE(dialog->label_2->text(), QString());
        const int half = availableArea().height() / 2;
        QCOMPARE(dialog->geometry(), QRect(300, half - 150, 556, 150));
        for (int i = 0; i < steps.size(); ++i)
            dialog->updateprocess(steps.at(i), QString("第%1步").arg(i + 1));
        QCOMPARE(dialog->progressBar->value(), value);
        QCOMPARE(dialog->label_2->text(), QString("正在第%1步,请稍候.....").arg(steps.size()));
        dialog->hidewindow();
        QVERIFY(!dialog->isVisible());
        dialog->hidewindow();
        QVERIFY(!dialog->isVisible());
    }

    void progressMessagesAndEscape()
    {
        std::unique_ptr<Tprogressview> dialog(Tprogressview::create());
        auto *view = qobject_cast<ZvProgressView *>(dialog.get());
        view->inidata();
        // The worker's step names come in through the slot, queued.
        QMetaObject::invokeMethod(view, "showmessagebox", Qt::QueuedConnection, Q_ARG(QString, "保存作答数据"));
        QTRY_COMPARE(view->label_2->text(), QString("正在保存作答数据,请稍候....."));
        QCOMPARE(view->progressBar->value(), 10);
        view->activateWindow();
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(view->isVisible());
        QVERIFY(QMetaObject::invokeMethod(view, "hidewindow"));
        QVERIFY(!view->isVisible());
    }

    // --- panel modes ---------------------------------------------------------------

    void panelModes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("answerBar");
        QTest::addColumn<bool>("materialBar");
        QTest::addColumn<bool>("labBox");
        QTest::addColumn<bool>("stemShown");
        QTest::newRow("operation question") << "" << true << false << false << true;
        QTest::newRow("material") << "editMaterial" << false << true << false << false;
        QTest::newRow("lab item") << "lib" << false << false << true << true;
    }

    void panelModes()
    {
        QFETCH(QString, kind);
        QFETCH(bool, answerBar);
        QFETCH(bool, materialBar);
        QFETCH(bool, labBox);
        QFETCH(bool, stemShown);
        std::unique_ptr<StudentDialog> made(StudentDialog::create(nullptr));
        auto *panel = qobject_cast<ZvStudentDialog *>(made.get());
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());
        QCOMPARE(panel->windowTitle(), QString("操作要求"));
        const QString stem = kind == "lib" ? trusted.url("none.html")
                                           : "<p><span style=\" font-size:9pt;\">九</span><span style=\" font-size:12pt;\">十二</span></p>";
        panel->inidata(stem, kind);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->ui->groupBox_3->isVisible(), answerBar);
        QCOMPARE(panel->ui->groupBox->isVisible(), materialBar);
        QCOMPARE(panel->ui->grouplibBox->isVisible(), labBox);
        QCOMPARE(panel->tiganview->isVisible(), stemShown);
        QVERIFY(!panel->ui->tigantextEdit->isVisible());
        for (QPushButton *hidden : {panel->ui->typewritingbtn, panel->ui->viewdoc, panel->ui->pushButton_dir,
                                    panel->ui->pushButton, panel->ui->openresource})
            QVERIFY(!hidden->isVisible());
        // Bottom right of the available area, 20 pixels in from its edges.
        const QRect area = availableArea();
        QCOMPARE(panel->geometry(), QRect(area.right() - 420, area.bottom() - 510, 400, 500));
        if (kind.isEmpty()) {
            const QString html = panel->tiganview->page()->mainFrame()->toHtml();
            QVERIFY(html.contains("font-size:15pt"));
            QVERIFY(!html.contains("font-size:9pt"));
            QVERIFY(html.contains("font-size:12pt"));
        }
        // No key and no Escape closes it; there is no close button.
        QTest::keyClick(panel, Qt::Key_Escape);
        QTest::keyClick(panel, Qt::Key_F4, Qt::AltModifier);
        QVERIFY(panel->isVisible());
        // The clock's ticks do nothing while it is hidden.
        panel->hide();
        panel->changetime("00:10:00");
        panel->inidata(QString(), "editMaterial");
        auto *clock = panel->findChild<QLabel *>("timelabel");
        QVERIFY(clock);
        QVERIFY(!clock->isVisible());
    }

    // A lab or oral-English window and the panel on the school screens and a
    // large one: the window at the top left, the panel at its own place where
    // that is clear of the window, else below it, shorter and wider; only a
    // band too short for the shortest panel lets it overlap the window's
    // bottom. At each size the requirement shows at least two lines and
    // both buttons are on the panel.
    void itemWindowLeavesTheRequirementClear_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("titleBar"); // the window manager's, over the item window
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<bool>("overlap");
        const QRect small(0, 0, 1024, 768);
        const QRect tall(0, 0, 1280, 1024);
        const QRect wide(0, 0, 1366, 768);
        QTest::newRow("1024 x 768 lab") << small << "lib" << 0 << QRect(203, 590, 800, 167) << false;
        QTest::newRow("1024 x 768 oral English") << small << "english" << 0 << QRect(203, 600, 800, 157) << false;
        QTest::newRow("1280 x 1024 lab") << tall << "lib" << 0 << QRect(859, 590, 400, 423) << false;
        QTest::newRow("1280 x 1024 oral English") << tall << "english" << 0 << QRect(859, 600, 400, 413) << false;
        QTest::newRow("1366 x 768 lab") << wide << "lib" << 0 << QRect(945, 257, 400, 500) << false;
        QTest::newRow("1366 x 768 oral English") << wide << "english" << 0 << QRect(960, 257, 400, 500) << false;
        QTest::newRow("1366 x 768 oral English with a title bar")
            << wide << "english" << 28 << QRect(960, 257, 400, 500) << false;
        QTest::newRow("1024 x 768 lab with a title bar: the shortest panel")
            << small << "lib" << 28 << QRect(203, 607, 800, 150) << true;
        QTest::newRow("1920 x 1080 above a task bar: its own place")
            << QRect(0, 0, 1920, 1040) << "lib" << 0 << QRect(1499, 529, 400, 500) << false;
        QTest::newRow("1366 x 768 below a top panel")
            << QRect(0, 30, 1366, 738) << "english" << 0 << QRect(960, 257, 400, 500) << false;
    }

    void itemWindowLeavesTheRequirementClear()
    {
        QFETCH(QRect, area);
        QFETCH(QString, kind);
        QFETCH(int, titleBar);
        QFETCH(QRect, panel);
        QFETCH(bool, overlap);
        const QSize frame = ZvItemPlaces::itemSize(kind) + QSize(0, titleBar);
        const ZvItemPlaces::Places places = ZvItemPlaces::beside(area, frame);
        QCOMPARE(places.item, area.topLeft());
        QCOMPARE(places.panel, panel);
        QVERIFY(area.contains(places.panel));
        QVERIFY(area.contains(QRect(places.item, frame)));
        QCOMPARE(QRect(places.item, frame).intersects(places.panel), overlap);

        std::unique_ptr<StudentDialog> made(StudentDialog::create(nullptr));
        auto *shown = qobject_cast<ZvStudentDialog *>(made.get());
        QVERIFY(shown);
        shown->inidata(QString::fromUtf8("<p>先听录音，再朗读下面的短文。</p>"), "lib");
        shown->setGeometry(places.panel);
        QTRY_COMPARE_WITH_TIMEOUT(shown->size(), places.panel.size(), 5000);
        QCoreApplication::processEvents();
        const QFontMetrics metrics(shown->tiganview->font());
        QVERIFY2(shown->ui->scrollArea->viewport()->height() >= 2 * metrics.height(),
                 qPrintable(QString::number(shown->ui->scrollArea->viewport()->height())));
        for (QPushButton *button : {shown->ui->libsurebtn, shown->ui->libcancleBtn}) {
            QVERIFY(button->isVisible());
            QVERIFY(shown->rect().contains(QRect(button->mapTo(shown, QPoint(0, 0)), button->size())));
        }
    }

    // --- a question opened by the page ---------------------------------------------

    void pageOpensThePanelBottomRight()
    {
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openQuestion(window);
        QVERIFY(page);
        ZvStudentDialog *panel = panelOf(window);
        QCOMPARE(panel->page.data(), page);
        QCOMPARE(panel->ui->tigantextEdit->toPlainText(), QString("设置IP地址"));
        const QRect area = availableArea();
        QCOMPARE(panel->geometry(), QRect(area.right() - 420, area.bottom() - 510, 400, 500));
        QVERIFY(panel->ui->groupBox_3->isVisible());
        QVERIFY(panel->ui->sureButton->isVisible());
        QVERIFY(panel->ui->sureButton_2->isVisible());
        // While shown, each clock text asks the worker whether the
        // application is still there.
        page->examFlag = true;
        panel->inidata(panel->questionText, QString());
        auto *clock = panel->findChild<QLabel *>("timelabel");
        QVERIFY(clock && clock->isVisible());
        emit window->examTimeDialog->changetime("00:09:59");
        QCOMPARE(clock->text(), QString("00:09:59"));
        QVERIFY(waitForCommand("appisvisible"));
        // Hidden, it neither shows the time nor asks the worker.
        panel->hide();
        PanelWorker::forget();
        emit window->examTimeDialog->changetime("00:09:58");
        QTest::qWait(200);
        QCOMPARE(clock->text(), QString("00:09:59"));
        QVERIFY(!PanelWorker::seen().contains("appisvisible"));
        window->hide();
    }

    // The finish hands the rule to the worker and ends with the page's
    // call; a failure gives the panel back.
    void finish_data()
    {
        QTest::addColumn<bool>("exam");
        QTest::addColumn<int>("assessType");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<bool>("workerFails");
        QTest::addColumn<QStringList>("pageCalls");
        QTest::addColumn<QString>("message");
        QTest::newRow("practice, client assesses")
            << false << 0 << "OK+http://h/up" << false
            << QStringList{"getOperationDocUploadInfo", "putOperationDocRUDFile", "operationSuccess"} << QString();
        QTest::newRow("practice, server assesses")
            << false << 1 << "OK+http://h/up" << false << QStringList{"getOperationDocUploadInfo", "operationSuccess"}
            << QString();
        QTest::newRow("exam: the worker handed in")
            << true << 0 << "OK+http://h/up" << false << QStringList{"getOperationDocUploadInfo", "operationSuccess"}
            << QString();
        QTest::newRow("no upload address") << true << 0 << "ERR" << false << QStringList{"getOperationDocUploadInfo"}
                                           << QString("网络异常获取作答内容URL为空请重试。");
        QTest::newRow("worker failed") << true << 0 << "OK+http://h/up" << true
                                       << QStringList{"getOperationDocUploadInfo"} << QString("保存文档失败");
    }

    void finish()
    {
        QFETCH(bool, exam);
        QFETCH(int, assessType);
        QFETCH(QString, upload);
        QFETCH(bool, workerFails);
        QFETCH(QStringList, pageCalls);
        QFETCH(QString, message);
        PanelWorker::finishFails = workerFails;
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openQuestion(window, examPageHtml(upload));
        QVERIFY(page);
        ZvStudentDialog *panel = panelOf(window);
        page->examFlag = exam;
        page->worker->assessType = assessType;
        page->modelText = "<rud><flag/><msg/><id/><module/><items><item><sectionID>1</sectionID><itemID>2</itemID>"
                          "<parameter>ipset/mask</parameter><extend>AA-3</extend></item></items></rud>";
        Modals modals;
        panel->ui->sureButton->click();
        if (!message.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(modals.texts, QStringList{message}, 10000);
            QTRY_VERIFY(panel->isVisible());
            QVERIFY(panel->canfinish);
            QVERIFY(panel->ui->groupBox_3->isVisible());
            QVERIFY(!window->pageContext->progressDialog->isVisible());
            QCOMPARE(calls(page), pageCalls);
            QCOMPARE(PanelWorker::seen().contains("CloseAndAssesfile"), workerFails);
            window->hide();
            panel->hide();
            return;
        }
        QVERIFY(waitForCommand("CloseAndAssesfile"));
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), pageCalls, 10000);
        QVERIFY(!panel->isVisible());
        QVERIFY(panel->canfinish);
        QVERIFY(window->isVisible());
        QTRY_VERIFY(PanelWorker::seen().contains("Controlfreemodel"));
        QCOMPARE(page->worker->uploadurl, QString("http://h/up"));
        QCOMPARE(page->worker->appid, 26);
        QVERIFY(page->worker->ruleattrxml.contains("para=\"ipset/mask\""));
        QVERIFY(page->worker->ruleattrxml.contains("serialid=\"3\""));
        QCOMPARE(page->modelText, QString("<result/>"));
        QCOMPARE(page->questionContentSize, QString("8"));
        QCOMPARE(page->worker->autoOpen, 0);
        QCOMPARE(modals.texts, QStringList());
        window->hide();
    }

    void abandon_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QStringList>("pageCalls");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("finished");
        QTest::newRow("confirmed") << true << false << QStringList{"operationSuccess"} << true << false;
        QTest::newRow("cancelled") << false << false << QStringList{} << false << false;
        // The question ends as it stands: no candidate works on after the end.
        QTest::newRow("cancelled with a hand-in pending")
            << false << true << QStringList{"getOperationDocUploadInfo", "commit(1)"} << false << true;
        QTest::newRow("confirmed with a hand-in pending") << true << true << QStringList{"commit(1)"} << true << false;
    }

    void abandon()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, pending);
        QFETCH(QStringList, pageCalls);
        QFETCH(bool, closed);
        QFETCH(bool, finished);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openQuestion(window);
        QVERIFY(page);
        ZvStudentDialog *panel = panelOf(window);
        page->examFlag = true;
        panel->timeUp = pending;
        Modals modals;
        modals.answer = [confirm](TZVgeneralDialog *dialog) {
            if (confirm)
                dialog->okclicked();
            else
                dialog->cancleclicked();
        };
        panel->ui->sureButton_2->click();
        QCOMPARE(modals.texts, QStringList{"你确定不保存本试题，结束作答吗?"});
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), pageCalls, 10000);
        QCOMPARE(PanelWorker::seen().contains("CancleAndCloseFile"), closed);
        QCOMPARE(PanelWorker::seen().contains("CloseAndAssesfile"), finished);
        QCOMPARE(panel->isVisible(), !closed && !finished);
        QVERIFY(panel->ui->groupBox_3->isVisible() || !panel->isVisible());
        QVERIFY(!panel->timeUp);
        QCOMPARE(page->examFlag, !pending);
        window->hide();
        panel->hide();
    }

    // The clock's time-out: the running operation carries the hand-in.
    void timeOut_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QStringList>("pageCalls");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("notice");
        const QString ok = "OK+http://h/up";
        const QString question = "你确定不保存本试题，结束作答吗?";
        QTest::newRow("panel hidden, nothing open") << "idle" << ok << QStringList{"commit(1)"} << QStringList{}
                                                    << QString();
        QTest::newRow("question open") << "open" << ok << QStringList{"getOperationDocUploadInfo", "commit(1)"}
                                       << QStringList{} << QString();
        QTest::newRow("finish running") << "finishing" << ok << QStringList{"getOperationDocUploadInfo", "commit(1)"}
                                        << QStringList{} << QString();
        QTest::newRow("abandon question open") << "asking" << ok
                                               << QStringList{"getOperationDocUploadInfo", "commit(1)"}
                                               << QStringList{question} << QString();
        // The finish cannot start: its message asks the candidate once to
        // save, in a notice that waits for nobody, and the panel comes back
        // with the hand-in pending for the time to save.
        QTest::newRow("abandon question open, no upload address")
            << "asking" << "ERR" << QStringList{"getOperationDocUploadInfo"} << QStringList{question}
            << QString("网络异常获取作答内容URL为空请重试。");
    }

    void timeOut()
    {
        QFETCH(QString, state);
        QFETCH(QString, upload);
        QFETCH(QStringList, pageCalls);
        QFETCH(QStringList, messages);
        QFETCH(QString, notice);
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openQuestion(window, examPageHtml(upload));
        QVERIFY(page);
        ZvStudentDialog *panel = panelOf(window);
        page->examFlag = true;
        Modals modals;
        auto expire = [window, page] { emit window->examTimeDialog->rollingpaper(page); };
        if (state == "idle") {
            panel->hide();
            expire();
        } else if (state == "open") {
            expire();
        } else if (state == "finishing") {
            PanelWorker::holdFinish = true;
            panel->ui->sureButton->click();
            QVERIFY(waitForCommand("CloseAndAssesfile"));
            QVERIFY(!panel->canfinish);
            expire();
            QVERIFY(panel->timeUp);
            QTest::qWait(200);
            QCOMPARE(calls(page), QStringList{"getOperationDocUploadInfo"});
            QMetaObject::invokeMethod(page->worker, [w = static_cast<PanelWorker *>(page->worker)] { w->finishNow(); });
        } else {
            // The time runs out while the candidate is asked about abandoning.
            modals.answer = [expire, first = true](TZVgeneralDialog *dialog) mutable {
                if (first)
                    expire();
                else
                    dialog->okclicked();
                first = false;
            };
            panel->ui->sureButton_2->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), pageCalls, 10000);
        QTest::qWait(300);
        QCOMPARE(calls(page), pageCalls);
        QCOMPARE(modals.texts, messages);
        // The operation answer went in before the paper; nothing was abandoned.
        const bool finished = state != "idle" && upload.startsWith("OK+");
        QCOMPARE(PanelWorker::seen().contains("CloseAndAssesfile"), finished);
        QVERIFY(!PanelWorker::seen().contains("CancleAndCloseFile"));
        const bool pending = state != "idle" && !finished;
        QCOMPARE(panel->timeUp, pending);
        QCOMPARE(page->examFlag, state == "idle" || pending);
        QCOMPARE(panel->isVisible(), pending);
        QCOMPARE(noticeShown(window), notice);
        if (pending) {
            // The candidate's next finish carries the hand-in.
            js(page, "upload = 'OK+http://h/up'; calls = []");
            panel->ui->sureButton->click();
            QTRY_COMPARE_WITH_TIMEOUT(calls(page), (QStringList{"getOperationDocUploadInfo", "commit(1)"}), 10000);
            QVERIFY(!panel->timeUp);
        }
        window->hide();
        panel->hide();
    }

    // A time-out while the document is still being opened: the page hands
    // the paper in once the opening ends.
    void timeOutWhileOpening()
    {
        trusted.answers["exam.html"].body = examPageHtml();
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = pageOf(window);
        QVERIFY(loaded(page));
        ZvStudentDialog *panel = panelOf(window);
        page->docReady = 0;
        emit window->examTimeDialog->rollingpaper(page);
        QVERIFY(panel->timeUp);
        QCOMPARE(panel->page.data(), page);
        QCOMPARE(calls(page), QStringList());
        QVERIFY(js(page, "zvplus.editOperation('q1', 's1')").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), QStringList{"commit(1)"}, 10000);
        QVERIFY(!panel->timeUp);
        QVERIFY(!panel->isVisible());
        window->hide();
    }

    // The end of the exam on the window's own clock: the room's (the
    // teacher's forced hand-in or the batch's end subtract 7200 seconds)
    // or the time running out (the room then says that it is up).
    static void endExam(MainWindow *window, ZvExamWebPage *page, const QString &end)
    {
        window->examTimeDialog->examPage = page;
        if (end == "room") {
            window->examTimeDialog->initime("00:30:00");
            window->examTimeDialog->TeacherAddtime(-7200);
        } else {
            window->examTimeDialog->initime("00:00:01");
        }
    }

    // The worker's words that end a question, in order.
    static QStringList endWords()
    {
        static const QStringList ends{"CloseAndAssesfile", "Controlfreemodel", "CancleAndCloseFile", "quitthread"};
        QStringList words = PanelWorker::seen();
        words.erase(std::remove_if(words.begin(), words.end(), [](const QString &w) { return !ends.contains(w); }),
                    words.end());
        return words;
    }

    // The end of the exam with an operation question open waits for no
    // candidate: a saved answer is finished, nothing saved is abandoned
    // (the worker closes the document and its task program), then the
    // paper goes in. Only when the time ran out is the candidate asked
    // once to save, by a notice that closes itself; a message open when
    // the end comes closes unanswered.
    void examEndsWithAQuestionOpen_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("savesWhenAsked");
        QTest::addColumn<QStringList>("pageCalls");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("notice");
        const QString upload = "getOperationDocUploadInfo";
        const QString failure = "保存文档失败";
        const QStringList finished{"CloseAndAssesfile", "Controlfreemodel"};
        const QStringList abandoned{"CloseAndAssesfile", "CancleAndCloseFile"};
        QTest::newRow("room end, answer saved")
            << "room" << "open" << true << false << QStringList{upload, "commit(1)"} << finished << QStringList{}
            << QString();
        QTest::newRow("room end, nothing saved")
            << "room" << "open" << false << false << QStringList{upload, "commit(1)"} << abandoned << QStringList{}
            << QString();
        QTest::newRow("room end while the failed finish's message shows")
            << "room" << "failed" << false << false << QStringList{upload, upload, "commit(1)"}
            << QStringList{"CloseAndAssesfile", "CloseAndAssesfile", "CancleAndCloseFile"} << QStringList{failure}
            << QString();
        QTest::newRow("room end while asked to abandon, nothing saved")
            << "room" << "asking" << false << false << QStringList{upload, "commit(1)"} << abandoned
            << QStringList{"你确定不保存本试题，结束作答吗?"} << QString();
        QTest::newRow("time up, answer saved")
            << "time" << "open" << true << false << QStringList{upload, "commit(1)"} << finished << QStringList{}
            << QString();
        QTest::newRow("time up, nothing saved, saved when asked")
            << "time" << "open" << false << true << QStringList{upload, upload, "commit(1)"}
            << QStringList{"CloseAndAssesfile", "CloseAndAssesfile", "Controlfreemodel"} << QStringList{} << failure;
        // The time to save runs out: the question ends as it stands.
        QTest::newRow("time up, nothing saved")
            << "time" << "open" << false << false << QStringList{upload, upload, "commit(1)"}
            << QStringList{"CloseAndAssesfile", "CloseAndAssesfile", "CancleAndCloseFile"} << QStringList{} << failure;
    }

    void examEndsWithAQuestionOpen()
    {
        QFETCH(QString, end);
        QFETCH(QString, state);
        QFETCH(bool, saved);
        QFETCH(bool, savesWhenAsked);
        QFETCH(QStringList, pageCalls);
        QFETCH(QStringList, words);
        QFETCH(QStringList, messages);
        QFETCH(QString, notice);
        PanelWorker::finishFails = !saved;
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openQuestion(window);
        QVERIFY(page);
        ZvStudentDialog *panel = panelOf(window);
        page->examFlag = true;
        const auto stopClock = qScopeGuard([window] { window->examTimeDialog->stopclock(); });
        // The end comes while the message is open (and closes it); a
        // message the end leaves open is answered only long after, for the
        // test to go on and name it.
        Modals modals;
        QElapsedTimer sinceEnd;
        const auto ending = [&] {
            endExam(window, page, end);
            sinceEnd.start();
        };
        modals.answer = [&](TZVgeneralDialog *dialog) {
            if (!sinceEnd.isValid())
                ending();
            else if (sinceEnd.elapsed() > 20000)
                dialog->okclicked();
        };
        if (state == "open")
            ending();
        else if (state == "failed")
            panel->ui->sureButton->click(); // the candidate's finish; nothing saved
        else
            panel->ui->sureButton_2->click(); // 放弃保存, asked
        if (savesWhenAsked) {
            QTRY_COMPARE_WITH_TIMEOUT(noticeShown(window), notice, 30000);
            QVERIFY(panel->isVisible());
            QVERIFY(panel->timeUp);
            QCOMPARE(calls(page), QStringList{"getOperationDocUploadInfo"});
            PanelWorker::finishFails = false;
            panel->ui->sureButton->click(); // 结束作答 once saved
        } else if (!notice.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(noticeShown(window), notice, 30000);
        }
        // The time to save (when asked) and the finishes end by themselves.
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), pageCalls, ZvStudentDialog::SaveGraceMs + 30000);
        QTest::qWait(300);
        QCOMPARE(calls(page), pageCalls);
        QCOMPARE(endWords(), words);
        modals.texts.removeDuplicates(); // a message left open is seen at each look
        QCOMPARE(modals.texts, messages);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!panel->isVisible());
        QVERIFY(!panel->timeUp);
        QVERIFY(!page->examFlag);
        window->hide();
    }

    // A lab or oral-English item open at the end: its own finish runs and
    // the paper goes in; no message waits, and a failed finish abandons
    // the item.
    void labItemAtTheEnd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("pageCalls");
        QTest::addColumn<QStringList>("labCalls");
        QTest::newRow("lab, room end") << "lib" << false << "OK" << "room"
                                       << QStringList{"putOperationDocRUDFile", "commit(1)"}
                                       << QStringList{"stuassessdoc"};
        QTest::newRow("lab, time up") << "lib" << false << "OK" << "time"
                                      << QStringList{"putOperationDocRUDFile", "commit(1)"}
                                      << QStringList{"stuassessdoc"};
        QTest::newRow("english recorded, time up")
            << "english" << true << "OK" << "time"
            << QStringList{"getOperationDocUploadInfo", "putOperationDocRUDFile", "commit(1)"}
            << QStringList{"StopSound(1)", "stuenglishassessdoc", "htmlbase64"};
        QTest::newRow("english without recording, time up")
            << "english" << false << "OK" << "time" << QStringList{"commit(1)"} << QStringList{"StopSound(1)"};
        QTest::newRow("english upload refused, room end")
            << "english" << true << "ERR" << "room" << QStringList{"getOperationDocUploadInfo", "commit(1)"}
            << QStringList{"StopSound(1)", "stuenglishassessdoc", "htmlbase64", "StopSound(1)"};
    }

    void labItemAtTheEnd()
    {
        QFETCH(QString, kind);
        QFETCH(bool, recording);
        QFETCH(QString, reply);
        QFETCH(QString, end);
        QFETCH(QStringList, pageCalls);
        QFETCH(QStringList, labCalls);
        trusted.answers["answer?id=3&filename=word.txt"].body = reply.toLatin1();
        trusted.answers["exam.html"].body = examPageHtml("OK+" + trusted.url("answer?id=3"));
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = pageOf(window);
        QVERIFY(loaded(page));
        ZvStudentDialog *panel = panelOf(window);
        page->examFlag = true;
        LabWindow lab;
        lab.libkind = kind;
        lab.itemname = "item9";
        if (recording) {
            lab.startSound();
            QVERIFY(lab.recording());
        }
        lab.show();
        panel->labDialog = &lab;
        const auto restore = qScopeGuard([window, panel] {
            window->examTimeDialog->stopclock();
            panel->labDialog = window->labDialog;
        });
        panel->page = page;
        page->modelText = "<rud/>";
        panel->inidata(trusted.url("none.html"), "lib");
        Modals modals;
        endExam(window, page, end);
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), pageCalls, 30000);
        QTest::qWait(300);
        QCOMPARE(calls(page), pageCalls);
        QCOMPARE(lab.calls, labCalls);
        QCOMPARE(modals.texts, QStringList());
        QVERIFY(!panel->isVisible());
        QVERIFY(!lab.isVisible());
        QVERIFY(!lab.recording());
        QVERIFY(!panel->timeUp);
        window->hide();
    }

    // The time runs out while the page asks whether to hand in: the
    // question closes unanswered (the end confirms nothing), and the paper
    // goes in once the page has its answer.
    void endClosesThePageQuestionUnanswered()
    {
        trusted.answers["exam.html"].body = examPageHtml(
            "OK+http://h/up", "function ask() { window.setTimeout(function () {"
                              "  calls.push('confirm:' + window.confirm('交卷后不能再作答，确定要交卷吗？')); }, 0); }");
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = pageOf(window);
        QVERIFY(loaded(page));
        ZvStudentDialog *panel = panelOf(window);
        page->examFlag = true;
        const auto stopClock = qScopeGuard([window] { window->examTimeDialog->stopclock(); });
        window->examTimeDialog->examPage = page;
        window->examTimeDialog->initime("00:30:00");
        Modals modals;
        QElapsedTimer sinceEnd; // the question left open is answered long after, see above
        modals.answer = [&](TZVgeneralDialog *dialog) {
            if (!sinceEnd.isValid()) {
                window->examTimeDialog->initime("00:00:01");
                sinceEnd.start();
            } else if (sinceEnd.elapsed() > 20000) {
                dialog->okclicked();
            }
        };
        js(page, "ask()");
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), (QStringList{"confirm:false", "commit(1)"}), 30000);
        QTest::qWait(300);
        QCOMPARE(calls(page), (QStringList{"confirm:false", "commit(1)"}));
        modals.texts.removeDuplicates();
        QCOMPARE(modals.texts, QStringList{"交卷后不能再作答，确定要交卷吗？"});
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!panel->timeUp);
        window->hide();
    }

    // --- the watch over the opened documents -------------------------------------

    void watchMarksOpenedDocuments()
    {
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openQuestion(window);
        QVERIFY(page);
        ZvStudentDialog *panel = panelOf(window);
        TZVOpenCommonObject *worker = page->worker;
        // With neither autoopen nor the server's assessment: no watch.
        QVERIFY(!panel->ui->pushButton_dir->isVisible());
        QVERIFY(!panel->checktimer || !panel->checktimer->isActive());

        worker->autoOpen = 1;
        panel->inidata(panel->questionText, QString());
        QVERIFY(panel->ui->pushButton_dir->isVisible());
        QVERIFY(panel->checktimer && panel->checktimer->isActive());
        QCOMPARE(panel->checktimer->interval(), 3000);
        // Single document: the opened mark is written on the first tick,
        // the watch runs on until the component says the document is in use.
        panel->checkFileOpenstate();
        QCOMPARE(worker->resultMap.value("s1"), QString("1"));
        QVERIFY(!panel->allopened);
        QVERIFY(panel->checktimer->isActive());
        // The window's component answers false while nothing is open.
        QVERIFY(window->assessComponent && !window->assessComponent->isNull());
        // A component that says which documents are in use.
        auto *documents = new DocumentsInUse;
        ZvAxObject component(documents);
        page->assessComponent = &component;
        documents->inUse = QStringList{"a.doc"};
        panel->checkFileOpenstate();
        QVERIFY(panel->allopened);
        QVERIFY(!panel->checktimer->isActive());
        QCOMPARE(documents->asked, QStringList{""});

        // Several documents: each entry is marked once one of its names is
        // in use (empty names are skipped) and counts from the next tick.
        worker->resultMap.clear();
        worker->docNames = QVariantList{QVariantMap{{"AAMname", "W"}, {"docname", "x.doc,,a.doc"}},
                                        QVariantMap{{"AAMname", "E"}, {"docname", "b.xls"}}};
        panel->inidata(panel->questionText, QString());
        QVERIFY(!panel->allopened);
        panel->checkFileOpenstate();
        QCOMPARE(worker->docNames.at(0).toMap().value("open").toString(), QString("true"));
        QCOMPARE(worker->resultMap.value("s1W"), QString("1"));
        QVERIFY(!worker->resultMap.contains("s1E"));
        QCOMPARE(documents->asked, (QStringList{"", "x.doc", "a.doc", "b.xls"}));
        documents->inUse = QStringList{"b.xls"};
        panel->checkFileOpenstate();
        QCOMPARE(worker->resultMap.value("s1E"), QString("1"));
        QVERIFY(!panel->allopened);
        QVERIFY(panel->checktimer->isActive());
        panel->checkFileOpenstate();
        QVERIFY(panel->allopened);
        QVERIFY(!panel->checktimer->isActive());
        QCOMPARE(documents->asked.size(), 5);
        page->assessComponent = window->assessComponent;
        window->hide();
        panel->hide();
    }

    // The application's window went away and came back.
    void viewDocumentButtonFollowsTheApplication()
    {
        MainWindow *window = nullptr;
        ZvExamWebPage *page = openQuestion(window);
        QVERIFY(page);
        ZvStudentDialog *panel = panelOf(window);
        page->worker->message = "+ERROR";
        panel->showviewdocbtnvisible();
        QVERIFY(!panel->ui->viewdoc->isEnabled());
        PanelWorker::forget();
        page->worker->message = "+OK";
        panel->showviewdocbtnvisible();
        QVERIFY(panel->ui->viewdoc->isEnabled());
        QVERIFY(waitForCommand("viewsoft"));
        PanelWorker::forget();
        panel->showviewdocbtnvisible();
        QTest::qWait(200);
        QVERIFY(!PanelWorker::seen().contains("viewsoft"));
        window->hide();
        panel->hide();
    }

    // --- material -------------------------------------------------------------------

    void material_data()
    {
        QTest::addColumn<QString>("role");   // script of getroletype, "" for none
        QTest::addColumn<QString>("packed");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("pageCalls");
        QTest::addColumn<QStringList>("componentCalls");
        QTest::addColumn<QString>("message");
        QTest::newRow("author uploads") << "'author'" << "UEsDBBQAAAAIAA+/==" << "OK"
                                        << QStringList{"getMaterialUploadInfo", "success(0)"}
                                        << QStringList{"closedoc", "dirtostr", "freemodel"} << QString();
        QTest::newRow("no role function uploads") << "" << "UEsDBBQAAAAIAA+/==" << "OK"
                                                  << QStringList{"getMaterialUploadInfo", "success(0)"}
                                                  << QStringList{"closedoc", "dirtostr", "freemodel"} << QString();
        QTest::newRow("other role only closes") << "'student'" << "x" << "OK" << QStringList{}
                                                << QStringList{"closedoc", "freemodel"} << QString();
        QTest::newRow("packing failed") << "" << "+ERROR" << "OK" << QStringList{} << QStringList{"closedoc", "dirtostr"}
                                        << QString("压缩文档失败请重试。");
        QTest::newRow("upload refused") << "" << "UEsD" << "ERR" << QStringList{"getMaterialUploadInfo"}
                                        << QStringList{"closedoc", "dirtostr"} << QString("网络异常上传作答内容失败请重试。");
    }

    void material()
    {
        QFETCH(QString, role);
        QFETCH(QString, packed);
        QFETCH(QString, reply);
        QFETCH(QStringList, pageCalls);
        QFETCH(QStringList, componentCalls);
        QFETCH(QString, message);
        const QString extra = role.isEmpty() ? QString() : "function getroletype() { return " + role + "; }";
        trusted.answers["material?id=7&filename=word.txt"].body = reply.toLatin1();
        trusted.requests.clear();
        trusted.answers["exam.html"].body = examPageHtml("OK+" + trusted.url("material?id=7"), extra);
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = pageOf(window);
        QVERIFY(loaded(page));
        ZvStudentDialog *panel = panelOf(window);
        auto *component = new MaterialComponent;
        component->packed = packed;
        ZvAxObject fake(component);
        page->assessComponent = &fake;
        page->inipageclass();
        panel->inidata(QString(), "editMaterial");
        QVERIFY(panel->ui->groupBox->isVisible());
        Modals modals;
        panel->ui->submitdoc->click();
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), pageCalls, 10000);
        QCOMPARE(component->calls, componentCalls);
        QCOMPARE(modals.texts, message.isEmpty() ? QStringList() : QStringList{message});
        QByteArray posted;
        for (const QByteArray &request : trusted.requests) {
            if (request.startsWith("POST /material?id=7&filename=word.txt "))
                posted = request.mid(request.indexOf("\r\n\r\n") + 4);
        }
        // The packed text goes as it is, the way the server reads it.
        QCOMPARE(posted, pageCalls.contains("getMaterialUploadInfo") ? packed.toLatin1() : QByteArray());
        QCOMPARE(panel->isVisible(), !message.isEmpty());
        page->assessComponent = window->assessComponent;
        page->inipageclass();

        // Closing without upload closes the document only.
        component->calls.clear();
        panel->ui->submitdoc_2->click();
        QVERIFY(!panel->isVisible());
        QVERIFY(window->isVisible());
        window->hide();
    }

    // --- lab and oral English ---------------------------------------------------------

    void labRecordsReachTheTitlePage_data()
    {
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("records");
        QTest::newRow("names and values") << labPoint("实验记录", "a+b", "1+2", 17) << R"({"a":"1","b":"2"})";
        QTest::newRow("other point") << labPoint("其他", "a+b", "1+2", 17) << "{}";
        QTest::newRow("two names, one value") << labPoint("实验记录", "a+b", "1", 17) << "{}";
        QTest::newRow("empty last value") << labPoint("实验记录", "a+b", "1+", 17) << R"({"a":"1","b":""})";
        QTest::newRow("16 children: empty value") << labPoint("实验记录", "a", "x", 16) << R"({"a":""})";
        // Quotes and backslashes reach the page as text, never as script.
        QTest::newRow("quotes stay text") << labPoint("实验记录", "a'b+c", "x');rec.hacked=('1+\\", 17)
                                          << "{\"a'b\":\"x');rec.hacked=('1\",\"c\":\"\\\\\"}";
    }

    void labRecordsReachTheTitlePage()
    {
        QFETCH(QString, points);
        QFETCH(QString, records);
        trusted.answers["title.html"].body =
            "<html><head><script>var rec = {};"
            "function setOperationLibrecord(n, v) { rec[n] = v; }"
            "function getOperationLibrecord(n) { return rec[n] === undefined ? '?' : rec[n]; }"
            "</script></head><body>title</body></html>";
        trusted.answers["exam.html"].body = examPageHtml();
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = pageOf(window);
        QVERIFY(loaded(page));
        ZvStudentDialog *panel = panelOf(window);
        page->modelText = "<rud><flag/><msg/><id/><module/><items>" + points + "</items></rud>";
        panel->page = page;
        QSignalSpy loads(panel->tiganview, &QWebView::loadFinished);
        panel->setlibbtntext("lib");
        panel->inidata(trusted.url("title.html"), "lib");
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, 10000);
        QCOMPARE(js(panel->tiganview->page(), "JSON.stringify(rec)").toString(), records);
        js(panel->tiganview->page(), "rec = {x: 'left', y: 'right', \"o'k\": 'quoted'}");
        QCOMPARE(panel->Getrecordanswer("x+y"), QString("left+right"));
        QCOMPARE(panel->Getrecordanswer("o'k+x"), QString("quoted+left"));
        QCOMPARE(panel->Getrecordanswer("y"), QString("right"));
        // A second load keeps one connection: the values are written once.
        panel->openliburl(trusted.url("title.html"));
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 2, 10000);
        QCOMPARE(js(panel->tiganview->page(), "JSON.stringify(rec)").toString(), records);
        window->hide();
        panel->hide();
    }

    void labButtonCaptions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("abandon");
        QTest::newRow("research") << "researchExperiment" << "结束探究" << "放弃探究";
        QTest::newRow("english") << "english" << "结束作答" << "放弃作答";
        QTest::newRow("lab") << "lib" << "结束实验" << "放弃实验";
    }

    void labButtonCaptions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, finish);
        QFETCH(QString, abandon);
        std::unique_ptr<StudentDialog> made(StudentDialog::create(nullptr));
        auto *panel = qobject_cast<ZvStudentDialog *>(made.get());
        panel->setlibbtntext(kind);
        QCOMPARE(panel->ui->libsurebtn->text(), finish);
        QCOMPARE(panel->ui->libcancleBtn->text(), abandon);
    }

    void labFinish_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("pageCalls");
        QTest::addColumn<QStringList>("labCalls");
        QTest::addColumn<QString>("message");
        QTest::newRow("lab") << "lib" << false << "OK" << QStringList{"putOperationDocRUDFile", "operationSuccess"}
                             << QStringList{"stuassessdoc"} << QString();
        QTest::newRow("english") << "english" << true << "OK"
                                 << QStringList{"getOperationDocUploadInfo", "putOperationDocRUDFile", "operationSuccess"}
                                 << QStringList{"StopSound(1)", "stuenglishassessdoc", "htmlbase64"} << QString();
        QTest::newRow("english without recording")
            << "english" << false << "OK" << QStringList{"operationSuccess"} << QStringList{"StopSound(1)"}
            << QString("没有录音,本题没有提交作答。");
        QTest::newRow("english upload refused")
            << "english" << true << "ERR" << QStringList{"getOperationDocUploadInfo"}
            << QStringList{"StopSound(1)", "stuenglishassessdoc", "htmlbase64"} << QString("网络异常上传作答内容失败请重试。");
    }

    void labFinish()
    {
        QFETCH(QString, kind);
        QFETCH(bool, recording);
        QFETCH(QString, reply);
        QFETCH(QStringList, pageCalls);
        QFETCH(QStringList, labCalls);
        QFETCH(QString, message);
        trusted.answers["answer?id=3&filename=word.txt"].body = reply.toLatin1();
        trusted.requests.clear();
        trusted.answers["exam.html"].body = examPageHtml("OK+" + trusted.url("answer?id=3"));
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = pageOf(window);
        QVERIFY(loaded(page));
        ZvStudentDialog *panel = panelOf(window);
        LabWindow lab;
        lab.libkind = kind;
        lab.itemname = "item5";
        if (recording) {
            lab.startSound();
            QVERIFY(lab.recording());
        }
        lab.show();
        panel->labDialog = &lab;
        panel->page = page;
        page->modelText = "<rud/>";
        panel->inidata(trusted.url("none.html"), "lib");
        Modals modals;
        panel->ui->libsurebtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(calls(page), pageCalls, 10000);
        QCOMPARE(lab.calls, labCalls);
        QCOMPARE(modals.texts, message.isEmpty() ? QStringList() : QStringList{message});
        const bool done = pageCalls.contains("operationSuccess");
        QCOMPARE(panel->isVisible(), !done);
        QCOMPARE(lab.isVisible(), !done);
        QByteArray posted;
        for (const QByteArray &request : trusted.requests) {
            if (request.startsWith("POST /answer?id=3&filename=word.txt "))
                posted = request.mid(request.indexOf("\r\n\r\n") + 4);
        }
        QCOMPARE(posted, labCalls.contains("htmlbase64") ? QByteArray("<html>得分</html>").toBase64() : QByteArray());
        if (kind == "lib")
            QCOMPARE(page->modelText, QString("<rud/><!--lab-->"));
        panel->labDialog = window->labDialog;
        window->hide();
        panel->hide();
    }

    void englishAbandonRemovesTheRecording()
    {
        trusted.answers["exam.html"].body = examPageHtml();
        MainWindow *window = newWindow(trusted.url("exam.html"));
        ZvExamWebPage *page = pageOf(window);
        QVERIFY(loaded(page));
        ZvStudentDialog *panel = panelOf(window);
        LabWindow lab;
        lab.libkind = "english";
        lab.itemname = "item7";
        lab.startSound();
        QVERIFY(lab.recording());
        lab.show();
        panel->labDialog = &lab;
        panel->page = page;
        const QString recording = TZVLibroomdlg::soundFilePath("item7");
        QVERIFY(QFile::exists(recording));
        const QString outside = ZvDrives::map("c:/myexam/item8.wav");
        QVERIFY(ZvTest::writeFileAndFolder(outside, "RIFF"));
        panel->inidata(trusted.url("none.html"), "lib");
        panel->ui->libcancleBtn->click();
        QCOMPARE(calls(page), QStringList{"operationSuccess"});
        QCOMPARE(lab.calls, QStringList{"StopSound(1)"});
        QVERIFY(!lab.recording());
        QVERIFY(!QFile::exists(recording));
        QVERIFY(!panel->isVisible());
        QVERIFY(!lab.isVisible());
        // An item name that leaves the wav folder removes nothing.
        lab.itemname = "../item8";
        panel->inidata(trusted.url("none.html"), "lib");
        panel->ui->libcancleBtn->click();
        QVERIFY(QFile::exists(outside));
        panel->labDialog = window->labDialog;
        window->hide();
    }
};

ZV_TEST(tst_StudentPanel)
#include "tst_studentpanel.moc"
