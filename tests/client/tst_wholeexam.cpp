// A whole exam in the client against the demo room server: the window opens
// the room's login page as its first tab, the candidate logs in and starts,
// answers the choice questions, opens the network-settings question (the
// assessment component starts zvip as its own process, from its folder, on a
// private X display), enters the address through zvip's windows with the
// mouse and keyboard (xdotool), the client marks the document opened,
// finishes it (assessed, packed and posted by the operation worker), hands
// the paper in, and the score page shows the server's total. The student
// panel's finish is driven through the worker fields and command word the
// panel sends. Also the worker's own behaviour where it meets the component
// and the room server.
#include "zvexamtab.h"
#include "zvclienttestenv.h"
#include "zvmodalanswer.h"
#include "zvdemoroomserver.h"

#include "mainwindow.h"
#include "mainwindowform.h"
#include "studentdialog.h"
#include "tasses.h"
#include "tprogressview.h"
#include "tzvoperationworker.h"
#include "tzvopencommonobject.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvdrives.h"
#include "zvexamclock.h"
#include "zvexamscreenbar.h"
#include "zvexamwebpage.h"
#include "zvneighbours.h"
#include "zvoperationsinstall.h"
#include "zvwebview.h"
#include "zvwindowlink.h"

#include <QApplication>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebFrame>

#include <csignal>

#include "zvxdisplay.h"
#include "zvzvipwindows.h"

using ZvClientTest::HttpServer;

namespace {

using ZvClientTest::freePort;

using ZvClientTest::ModalAnswer;

using ZvClientTest::examPageOf;

QVariant run(ZvExamWebPage *page, const QString &script)
{
    return page->mainFrame()->evaluateJavaScript(script);
}

const QString kZvipTitle = QString::fromUtf8("本地连接 状态");

// The network-settings question's box on the paper page: open it, its guid, its mark.
const QString kOperationBox = "var boxes = document.querySelectorAll('.question'); var box = null;"
                              "for (var i = 0; i < boxes.length; ++i)"
                              "  if (boxes[i].querySelector('.qtype').textContent == 'IP操作题') box = boxes[i];";
const QString kOpenOperation = kOperationBox + "var b = box ? box.querySelector('button.operation') : null;"
                                               "if (b) b.click(); b !== null";
const QString kOperationGuid = kOperationBox + "box ? box.id.substring(9) : ''";
const QString kOperationMark = kOperationBox + "box ? box.querySelector('.saved').textContent : ''";

// The values of the rule points of an element-form rule, in order.
QStringList ruleValues(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    QStringList values;
    const QDomNodeList items = doc.documentElement().childNodes().at(4).childNodes();
    for (int i = 0; i < items.count(); ++i)
        values << items.at(i).firstChildElement("value").text();
    return values;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets (or, with a null value, removes) a variable for the programs started
// while the object lives.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name(name)
        , saved(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }

private:
    const char *name;
    QByteArray saved;
};

} // namespace

class tst_WholeExam : public QObject
{
    Q_OBJECT

    QTemporaryDir layout; // as the demo room lays the programs out: jq/, zvip/
    QString clientDir;
    HttpServer http;
    ZvClientTest::XDisplay display;

    ZvClientTest::DemoRoomServer room;

    QString roomUrl(const QString &path = QString()) const
    {
        return room.url(path);
    }

    QString roomGet(const QString &path)
    {
        return commonInstance->synchronizationget(roomUrl(path), 10000);
    }

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        QVERIFY2(!display.start().isEmpty(), "Xvfb (package xvfb) does not start");

        // The demo room server scoring at the hand-in, started from its folder.
        const QString failure = room.start({"--assess=0"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // The client's folder as installed, with the components; zvip's
        // program folder beside it, as the demo room has them; app.xml
        // names the room server first.
        clientDir = layout.path() + "/jq";
        QVERIFY(ZvClientTest::copyClientFiles(clientDir));
        QVERIFY(ZvClientTest::copyClientLibraries(clientDir));
        const QString zvipFolder = QFileInfo(ZvTest::built(ZV_ZVIP_PROGRAM)).absolutePath();
        QCOMPARE(QProcess::execute("cp", {"-a", zvipFolder + "/.", layout.path() + "/zvip/"}), 0);
        QVERIFY(QFileInfo(layout.path() + "/zvip/zvip").isExecutable());
        QVERIFY(!QFileInfo::exists(clientDir + "/zvip"));
        QVERIFY(ZvCommon::WriteStrFromFile(
            clientDir + "/config/app.xml",
            "<root><group id=\"quvoma\" check=\"false\"><item id=\"quvoma-1\" url=\"" + roomUrl()
                + "\" type=\"0\">考试登录</item></group><group id=\"b\"/><group id=\"c\"/></root>"));
        ZvClientTest::useFolder(clientDir + "/");
        ZvExamWebPage::install();
        zvInstallOperations();
        ZvStudentDialog::install();
        ZvProgressView::install();
    }

    void cleanupTestCase()
    {
        StudentDialog::setFactory(nullptr);
        Tprogressview::setFactory(nullptr);
        TZVOpenCommonObject::setFactory(nullptr);
        ZvWebPage::setFactory(nullptr);
        TexamtimeviewDialog::setFactory(nullptr);
        TZvshowscreenDialog::setFactory(nullptr);
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        room.stop();
    }

    void wholeExamWithAnOperationQuestion()
    {
        // JQ's window: its first tab is the room's login page.
        auto *window = new MainWindow(nullptr);
        window->setWindowTitle("JQ(V2.29)");
        window->setfirsttab("JQ(V2.29)");
        window->show();
        ZvExamWebPage *page = examPageOf(window, 0);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(run(page, "document.getElementById('loginbutton') !== null").toBool(), 30000);

        // The environment check of the network-settings question: zvip is installed.
        QVERIFY(run(page, "zvplus.loadenvironmentxmlfromlocal()").toBool());
        QCOMPARE(run(page, QString::fromUtf8("zvplus.testingenvironment('网络设置')")).toString(), QString("OK"));

        // Log in (again while the paper pool is at work) and start.
        const QString started = room.logInAndStart(page);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QTRY_COMPARE_WITH_TIMEOUT(window->examState, 1, 30000);

        // The locked exam window cannot be minimised: neither its own button
        // nor the window manager's minimise hides it.
        QTRY_VERIFY_WITH_TIMEOUT(window->isFullScreen(), 30000);
        QTest::mouseClick(window->findChild<QPushButton *>("minpushButton"), Qt::LeftButton);
        QVERIFY(!window->isMinimized());
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized() && window->isVisible() && window->isFullScreen(), 30000);

        // The choice questions, answered right; each answer is saved.
        QTRY_VERIFY_WITH_TIMEOUT(run(page, "document.querySelectorAll('.question').length").toInt() == 8, 30000);
        // Every question is headed with its type's name, the operation
        // questions too; the typing box writes as large as its sample.
        QStringList types = run(page, "var t = []; var q = document.querySelectorAll('.qtype');"
                                      "for (var i = 0; i < q.length; ++i) t.push(q[i].textContent); t")
                                .toStringList();
        types.sort();
        QStringList named = QString::fromUtf8("单选题 多选题 判断题 打字题 IE操作题 IP操作题 实验题 口语题").split(' ');
        named.sort();
        QCOMPARE(types, named);
        QTRY_VERIFY_WITH_TIMEOUT(run(page, QString::fromUtf8("document.querySelector('.typingtext').textContent"))
                                         .toString()
                                     == QString::fromUtf8("信息技术改变生活。"),
                                 30000);
        const QString fontSizes = "var s = window.getComputedStyle(document.querySelector('.typingtext'));"
                                  "var b = window.getComputedStyle(document.querySelector('.question textarea'));"
                                  "[s.fontSize, b.fontSize, s.fontFamily == b.fontFamily]";
        const QVariantList sizes = run(page, fontSizes).toList();
        QCOMPARE(sizes.value(1).toString(), sizes.value(0).toString());
        QVERIFY(sizes.value(2).toBool());
        const QString answer = QString::fromUtf8(
            "var keys = {'单选题': ['位（bit）'], '多选题': ['键盘', '鼠标', '扫描仪'], '判断题': ['正确']}; var n = 0;"
            "var boxes = document.querySelectorAll('.question');"
            "for (var i = 0; i < boxes.length; ++i) {"
            "  var key = keys[boxes[i].querySelector('.qtype').textContent]; if (!key) continue;"
            "  var labels = boxes[i].querySelectorAll('label');"
            "  for (var j = 0; j < labels.length; ++j)"
            "    if (key.indexOf(labels[j].textContent.replace(/^[A-Z]\\. /, '')) >= 0) { labels[j].querySelector('input').click(); ++n; } }"
            "n");
        QCOMPARE(run(page, answer).toInt(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(run(page, QString::fromUtf8("var s = document.querySelectorAll('.saved'); var k = 0;"
                                                            "for (var i = 0; i < s.length; ++i) if (s[i].textContent == '已保存') ++k; k"))
                                      .toInt(),
                                  3, 30000);

        // The operation question opens zvip through the component, on the
        // candidate's display, with the machine's own drive root.
        QVERIFY(qgetenv("ZV_DRIVES").isEmpty());
        const ZvClientTest::ZvipPlaces at = ZvClientTest::zvipPlaces();
        const ScopedEnv onDisplay("DISPLAY", display.name.toLocal8Bit());
        const ScopedEnv xcb("QT_QPA_PLATFORM", "xcb");
        // A school's task program finds its folder by itself: not the test's client folder.
        const ScopedEnv ownFolder("ZV_APPDIR", QByteArray());
        ModalAnswer closer;
        QVERIFY(run(page, kOpenOperation).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(page->worker && page->worker->commandsHandled.contains("StudentOpenFile"), 30000);
        auto *worker = qobject_cast<TZVOperationWorker *>(page->worker);
        QVERIFY(worker);
        QTRY_COMPARE_WITH_TIMEOUT(page->docReady, 1, 30000);
        QVERIFY2(closer.texts.isEmpty(), qPrintable(closer.texts.join('|')));
        QVERIFY2(!worker->failed, qPrintable(worker->retstr));
        QCOMPARE(worker->retstr, QString("+OK"));
        QCOMPARE(worker->appid, 26);
        QCOMPARE(worker->commitdocname, QString("answer.xml"));
        QVERIFY(worker->directupload);
        QVERIFY(window->studentPanel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(ZvWindowLink::send(kZvipTitle, "raise"), 30000);
        QVERIFY(QFileInfo::exists(ZvDrives::map("x:/doc/readme.txt")));
        // The panel's watch: the component says the document is in use (the
        // opened mark is the client's own business).
        QCOMPARE(worker->call("fileisused(const QString&)", {QString()}), QString("true"));

        // The candidate enters the address in zvip's windows: 属性(P), the
        // IPv4 row, 属性, the five fields, 确认; zvip writes x:/doc/answer.xml.
        const QString entered = ZvClientTest::enterZvipAddress(display, at);
        QVERIFY2(entered.isEmpty(), qPrintable(entered));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(ZvDrives::map("x:/doc/answer.xml")).contains("<Ipaddress>192.168.1.10</Ipaddress>"),
                                 30000);

        // The candidate finishes on the student panel: it hands the rules in
        // attribute form and the upload address to the worker and sends the
        // command word; its end tells the page the question step is over.
        auto *panel = qobject_cast<ZvStudentDialog *>(window->studentPanel);
        QVERIFY(panel);
        run(page, "window.zvStepsDone = 0; var zvPageSuccess = window.operationSuccess;"
                  "window.operationSuccess = function () { ++window.zvStepsDone; if (zvPageSuccess) zvPageSuccess(); };");
        QSignalSpy finished(worker, &TZVOpenCommonObject::closeAndAssessignalfile);
        QTest::mouseClick(panel->ui->sureButton, Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QVERIFY(worker->ruleattrxml.startsWith("<assess"));
        QVERIFY(!worker->uploadurl.isEmpty());
        QVERIFY2(!worker->failed, qPrintable(worker->retstr));
        QVERIFY(worker->retstr.startsWith("+OK"));
        QCOMPARE(worker->stage, 5);
        QCOMPARE(ruleValues(worker->rulexml), (QStringList{"192.168.1.10", "255.255.255.0"}));
        // The post as the server reads it: the packed doc folder, then the
        // Base64 of the result, neither percent-encoded.
        QVERIFY(worker->postdata.startsWith("norvelcontent=" + worker->docstr + "&tzvaamrulexml="));
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(worker->postdata.section("&tzvaamrulexml=", 1).toLatin1())),
                 worker->rulexml);
        // The task program was ended with the model.
        QCOMPARE(worker->call("fileisused(const QString&)", {QString()}), QString("false"));
        QTRY_COMPARE_WITH_TIMEOUT(run(page, "window.zvStepsDone").toInt(), 1, 30000);
        QVERIFY(!panel->isVisible());
        QVERIFY(panel->canfinish);

        // Marked answered once the server holds the answer.
        QTRY_COMPARE_WITH_TIMEOUT(run(page, kOperationMark).toString(), QString::fromUtf8("已作答"), 30000);
        const QString history = "student/getdata.ashx?usercode=" + room.candidateCode + "&userpasswd="
                                + room.candidatePassword + "&action=histroydoc&questionguid="
                                + run(page, kOperationGuid).toString();
        const QString stored = roomGet(history);
        QVERIFY(!stored.isEmpty() && !stored.startsWith("ERR"));

        // Reopened, before and after a reload of the page, zvip gets the
        // earlier values back; abandoning the reopening changes nothing stored.
        for (const bool reload : {false, true}) {
            if (reload) {
                QSignalSpy loaded(page->mainFrame(), &QWebFrame::loadFinished);
                page->mainFrame()->load(page->mainFrame()->url());
                QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
                QTRY_VERIFY_WITH_TIMEOUT(run(page, "document.querySelectorAll('.question').length").toInt() == 8, 30000);
                QCOMPARE(run(page, kOperationMark).toString(), QString::fromUtf8("已作答"));
            }
            QVERIFY(QFile::remove(ZvDrives::map("x:/doc/answer.xml")));
            const int opened = worker->commandsHandled.count("StudentOpenFile");
            QVERIFY(run(page, kOpenOperation).toBool());
            QTRY_COMPARE_WITH_TIMEOUT(worker->commandsHandled.count("StudentOpenFile"), opened + 1, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(page->docReady, 1, 30000);
            QVERIFY2(!worker->failed, qPrintable(worker->retstr));
            QVERIFY(!display.window(kZvipTitle).isEmpty());
            QVERIFY(readAll(ZvDrives::map("x:/doc/answer.xml")).contains("<Ipaddress>192.168.1.10</Ipaddress>"));
            QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 30000);
            QSignalSpy abandoned(worker, &TZVOpenCommonObject::closesignalfile);
            QTest::mouseClick(panel->ui->sureButton_2, Qt::LeftButton); // 放弃保存, confirmed
            QTRY_COMPARE_WITH_TIMEOUT(abandoned.count(), 1, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(run(page, kOperationMark).toString(), QString::fromUtf8("已作答"), 30000);
            QCOMPARE(worker->call("fileisused(const QString&)", {QString()}), QString("false"));
            QCOMPARE(roomGet(history), stored);
        }

        // The hand-in: the server scores choices and operation, the score page shows the total.
        run(page, "commit(0)");
        QTRY_COMPARE_WITH_TIMEOUT(window->examState, 3, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(page->mainFrame()->url().path(), QString("/student/score.html"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(run(page, "document.getElementById('score').textContent").toString(), QString("16"),
                                  60000);
        QCOMPARE(roomGet("student/GetScore.ashx?usercode=" + room.candidateCode + "&userpasswd=" + room.candidatePassword),
                 QString("+OKSCORE16"));
        window->hide();
    }

    // A reply that does not begin with the success marker is no hand-in,
    // a silent or missing server says so; a rule too short to give a
    // result is a failure, never an empty hand-in.
    void handInNeedsTheSuccessMarker_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("message");
        const QString rule = "<rud><flag/><msg/><id/><module/><items><item><sectionID>1</sectionID><itemID>1</itemID>"
                             "<parameter>ipset/mask</parameter><value/></item></items></rud>";
        QTest::newRow("+OK") << QByteArray("200 OK") << QByteArray("+OK") << rule << false << "+OK";
        QTest::newRow("OK inside an error") << QByteArray("200 OK") << QByteArray("ERR数据库OK失败") << rule << true
                                            << QString::fromUtf8("数据库OK失败"); // shown without the mark
        QTest::newRow("JSON success is not the marker")
            << QByteArray("200 OK") << QByteArray("{\"result\":\"true\",\"data\":{\"msg\":\"OK\"}}") << rule << true
            << "{\"result\":\"true\",\"data\":{\"msg\":\"OK\"}}";
        QTest::newRow("HTTP error") << QByteArray("500 Internal Server Error") << QByteArray("+OK") << rule << true
                                    << QString::fromUtf8("与服务器断开,请检查网络是否正常");
        QTest::newRow("rule of four children") << QByteArray("200 OK") << QByteArray("+OK")
                                               << "<rud><flag/><msg/><id/><module/></rud>" << true
                                               << QString::fromUtf8("测评规则不完整,无法得出测评结果,请重试。");
    }

    void handInNeedsTheSuccessMarker()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, rule);
        QFETCH(bool, failed);
        QFETCH(QString, message);
        http.answers["up"] = {status, reply, false};
        const int before = http.requests.size();
        ZvAxObject component(
            ZvComObject::CreateComObjectFromDll(clientDir + "/Projectzvass.dll", ZvClassIds::Projectzvass));
        QVERIFY(!component.isNull());
        TZVOperationWorker worker;
        worker.axobject = &component;
        QTemporaryDir drives;
        const ScopedEnv drivesHere("ZV_DRIVES", drives.path().toLocal8Bit());
        QVERIFY(QDir().mkpath(ZvDrives::map("x:/doc")));
        QVERIFY(ZvCommon::WriteStrFromFile(ZvDrives::map("x:/doc/answer.xml"),
                                           QString("<data><ipset><Ipaddress>1.2.3.4</Ipaddress><mask>255.0.0.0</mask>"
                                           "<gateway/><firstdns/><twodns/></ipset></data>")));
        worker.rulexml = rule;
        const QString whole = "<rud><flag/><msg/><id/><module/><items><item><sectionID>1</sectionID><itemID>1</itemID>"
                              "<parameter>ipset/mask</parameter><value/></item></items></rud>";
        worker.ruleattrxml = Tasses().elementtoattr(whole);
        worker.appid = 26;
        worker.commitdocname = "answer.xml";
        worker.stage = 1;
        worker.directupload = true;
        worker.uploadurl = http.url("up");
        QSignalSpy ended(&worker, &TZVOpenCommonObject::closeAndAssessignalfile);
        worker.Controlcommand("CloseAndAssesfile");
        QCOMPARE(ended.count(), 1);
        QCOMPARE(worker.failed, failed);
        QCOMPARE(worker.retstr, message);
        if (rule.contains("items")) {
            QCOMPARE(http.requests.size(), before + 1);
            QVERIFY(http.requests.last().contains("&tzvaamrulexml=" + worker.rulexml.toUtf8().toBase64()));
            QCOMPARE(worker.stage, 5);
        } else {
            QCOMPARE(http.requests.size(), before); // nothing handed in
            QCOMPARE(worker.stage, 4);
        }
    }
};

ZV_TEST(tst_WholeExam)
#include "tst_wholeexam.moc"
