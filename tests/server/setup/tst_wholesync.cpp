// The whole-database synchronisation on the running room server: the room
// set up for the central stand-in's room 301机房 (account 100001) without
// candidates, started as the program starts it, then 数据管理 → 同步数据 →
// 开始同步 clicked. The stand-in runs as its own process on a copy of its
// demo school, whose files a test may replace. One run drives the program
// itself, from its folder, on a private X display with xdotool.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "ui_mainwindow.h"
#include "ui_zvproxyflowdialog.h"
#include "zvcentralprocess.h"
#include "zvcommon.h"
#include "zvhttpcall.h"
#include "zvproxyflowdialog.h"
#include "zvproxymenu.h"
#include "zvwebview.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "../../client/zvxdisplay.h"

namespace {

const char kAdmin[] = "7A3F0C11-2B44-4E55-8D66-9E7788AA0B01";
const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
const char kIncomplete[] = "网络异常,数据未下载完整,请继续下载。";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

bool execOn(const QString &path, const QString &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = path;
    return sqlite.exectran(sql.toUtf8());
}

// Clicks 开始同步 of the open wizard as often as asked, answers every
// message of the main window (keeping its text) and, once nothing is left
// to click, closes a wizard that stays open.
class WizardDriver
{
public:
    WizardDriver(MainWindow *w, int clicks)
        : window(w)
        , clicksleft(clicks)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start();
    }

    ZvproxyflowDialog *wizard() const { return window->proxymenu->flowdialog; }

    QStringList texts;
    // Called with the open wizard once nothing is left to click, before
    // the driver closes it.
    std::function<void(ZvproxyflowDialog *)> beforeclose;
    // Called with the wizard whenever a message is shown (while it is up).
    std::function<void(ZvproxyflowDialog *)> onmessage;

private:
    void tick()
    {
        ZvproxyflowDialog *dialog = wizard();
        if (window->msgdialog.isVisible()) {
            texts << window->msgdialog.textlabel->text();
            if (onmessage && dialog)
                onmessage(dialog);
            window->msgdialog.okclicked();
            return;
        }
        if (!dialog || !dialog->isVisible())
            return;
        if (dialog->curpage != dialog->ui->Syndata_groupBox) {
            texts << QStringLiteral("not the synchronisation page");
            dialog->close();
            return;
        }
        if (!dialog->ui->ptn_syndata->isEnabled())
            return;
        if (clicksleft > 0) {
            --clicksleft;
            // Clicked outside this tick: a timer does not fire again while
            // its own slot runs, and the run shows its messages meanwhile.
            QTimer::singleShot(0, dialog->ui->ptn_syndata, &QPushButton::click);
        } else {
            if (beforeclose)
                beforeclose(dialog);
            beforeclose = nullptr;
            dialog->close();
        }
    }

    MainWindow *window;
    int clicksleft;
    QTimer timer;
};

} // namespace

class tst_WholeSync : public QObject
{
    Q_OBJECT

    QTemporaryDir centraldata;
    ZvCentralProcess central;
    std::unique_ptr<ZvAppTestEnv> env;
    std::unique_ptr<MainWindow> window;

    QString centralFile(const QString &relative) const { return centraldata.path() + "/" + relative; }
    QString schoolFile() const { return centralFile(QString("document/config/%1/100001.db").arg(kAdmin)); }

    QByteArray control(const QString &path, const QString &body = QString())
    {
        return zvHttpCall(central.url(path), body, true, 10000);
    }

    QJsonArray requests() { return QJsonDocument::fromJson(control("zvtest/requests")).array(); }

    QStringList requestPaths()
    {
        QStringList paths;
        for (const QJsonValue &each : requests())
            paths << each.toObject().value("method").toString() + " " + each.toObject().value("path").toString();
        return paths;
    }

    QByteArray get(const QString &path)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(env->httpPort).arg(path), QString(), false, 10000);
    }

    // Candidate 20260001 of the stand-in logs in (once the paper pool has
    // made the batch's papers), gets a paper and hands in.
    void sitTheExam()
    {
        const QString who = "usercode=20260001&userpasswd=123456";
        QByteArray login;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         login = get("/loginuser.ashx?" + who);
                         return login == "+OK/student/studentindex.html";
                     },
                     90000),
                 login.constData());
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QJsonObject paper = QJsonDocument::fromJson(get("/student/getpaperdata.ashx?" + who)).object();
        QCOMPARE(paper.value("result").toString(), QString("true"));
        QVERIFY(!paper.value("data").toObject().value("questionlist").toArray().isEmpty());
        const QJsonObject handed = QJsonDocument::fromJson(get("/student/commitpaper.ashx?" + who)).object();
        QCOMPARE(handed.value("result").toBool(), true);
    }

    // The room of the stand-in in client.xml, proxy.db without candidates,
    // and the program's start-up steps (confirming the room by itself).
    void startRoom()
    {
        prepareRoom();
        if (QTest::currentTestFailed())
            return;
        qputenv("ZV_ROOM_CONFIRM", "1");
        window = std::make_unique<MainWindow>();
        const bool started = window->initui() && window->initdata();
        qunsetenv("ZV_ROOM_CONFIRM");
        QVERIFY(started);
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
    }

    void prepareRoom()
    {
        // The program folder as the build lays it out, with the demo room.
        QVERIFY(copyTree(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath(), env->programDir.path()));
        QVERIFY(env->prepareServerFolder(true));
        commoninstance->init();
        QCOMPARE(appdir, env->programDir.path() + "/");
        TZVProxyBaseNetWorkInfo settings;
        QCOMPARE(settings.Readclientxml(appdir + "client.xml"), QString("+OK"));
        settings.setusername("100001");
        settings.setpasswd("demo301");
        settings.setserverip(central.url(QString()));
        settings.setexamcode("KS2026-0301");
        settings.setadminguid(kAdmin);
        settings.setroomguid(kRoom);
        settings.setroomname("301机房");
        settings.SETdbstate(0); // an online set-up
        QVERIFY(settings.Writeclientxml(appdir + "client.xml"));
        QVERIFY(execOn("proxy.db", "delete from Examination_Student"));
    }

    QAction *syncAction() const
    {
        for (QAction *action : window->ui->menu_data->actions()) {
            if (action->text() == QString("同步数据"))
                return action;
        }
        return nullptr;
    }

    // 同步数据, then the clicks; the messages shown.
    QStringList synchronise(int clicks, WizardDriver **driverOut = nullptr,
                            std::function<void(ZvproxyflowDialog *)> onmessage = {})
    {
        WizardDriver driver(window.get(), clicks);
        driver.onmessage = std::move(onmessage);
        if (driverOut)
            *driverOut = &driver;
        QAction *action = syncAction();
        if (!action)
            return {"no action"};
        action->trigger();
        return driver.texts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(copyTree(ZvTest::buildDir() + "/tools/central/demo", centraldata.path()));
        QVERIFY(QFile::exists(schoolFile()));
        QVERIFY(central.start({"--data", centraldata.path()}));
    }

    void init()
    {
        env.reset(new ZvAppTestEnv);
        for (const char *reset : {"zvtest/requests/reset", "zvtest/inject/reset", "zvtest/download/reset"})
            QVERIFY(control(reset).startsWith("+OK"));
    }

    void cleanup()
    {
        window.reset();
        env.reset();
        copyTree(ZvTest::buildDir() + "/tools/central/demo", centraldata.path());
    }

    // The same run on the program itself: ZVProxy started from its folder
    // on a private X display, its menu and the wizard's button clicked from
    // outside with the mouse and keyboard.
    void testRunningProgramSyncsFromItsMenu()
    {
        prepareRoom();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ZvTest::query("select count(1) from Examination_Student"), QString("0"));
        // Where 开始同步 sits in the wizard: its form is built here alike.
        QPoint start;
        {
            ZvproxyflowDialog form;
            form.showsyncpage();
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            start = form.ui->ptn_syndata->mapTo(&form, form.ui->ptn_syndata->rect().center());
        }
        ZvClientTest::XDisplay display;
        QVERIFY(!display.start().isEmpty());
        QProcess proxy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ZV_APPDIR");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display.name);
        environment.insert("ZV_ROOM_CONFIRM", "1"); // the room is the one client.xml names
        proxy.setProcessEnvironment(environment);
        proxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proxy.setWorkingDirectory(appdir);
        proxy.start(appdir + "ZVProxy", QStringList());
        QVERIFY(proxy.waitForStarted(10000));
        auto stop = qScopeGuard([&] {
            if (proxy.state() != QProcess::NotRunning) {
                proxy.kill();
                proxy.waitForFinished(10000);
            }
        });
        QVERIFY(QTest::qWaitFor([&] { return get("/networkcheck.ashx") == "OK+"; }, 60000));
        const QString main = display.window("诺维考试代理");
        QVERIFY(!main.isEmpty());
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));

        // 数据管理 (the menu bar's first menu), its first entry 同步数据.
        const QStringList pid = {"search", "--onlyvisible", "--pid", QString::number(proxy.processId())};
        const QStringList before = display.xdo(pid).split('\n');
        QVERIFY(display.click(main, QPoint(30, 10)));
        // The keys go to the menu once it shows.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList now = display.xdo(pid).split('\n');
                return std::any_of(now.cbegin(), now.cend(), [&](const QString &w) { return !before.contains(w); });
            },
            30000));
        QVERIFY(!display.xdo({"key", "--delay", "200", "Down", "Return"}).isNull());
        const QString wizard = display.window("数据同步");
        QVERIFY(!wizard.isEmpty());
        QVERIFY(display.click(wizard, start));
        // The run ends with the room's report of success and the wizard closed.
        QVERIFY2(QTest::qWaitFor(
                     [&] { return requestPaths().contains("POST appcode/Monitor/Success", Qt::CaseInsensitive); },
                     120000),
                 qPrintable(requestPaths().join("; ")));
        QVERIFY(QTest::qWaitFor(
            [&] { return display.xdo({"search", "--onlyvisible", "--name", "^数据同步"}).isEmpty(); }, 30000));
        const QStringList paths = requestPaths();
        for (const QString &asked :
             {QString("POST appcode/DownSchoolDate/Getdbmd5"), QString("POST appcode/Monitor/RoomStart"),
              QString("GET document/config/%1/100001.db").arg(kAdmin), QString("GET document/paper.db")})
            QVERIFY2(paths.contains(asked, Qt::CaseInsensitive), qPrintable(asked + " in " + paths.join("; ")));
        QCOMPARE(ZvTest::query("select Examination_Student_code from Examination_Student order by 1"),
                 QString("20260001|20260002|20260003"));
        const QByteArray photo = fileBytes(centralFile("images/word.jpeg"));
        QVERIFY(!photo.isEmpty());
        QCOMPARE(fileBytes(appdir + "zvproxydata/pic/C0FFEE01-3333-4C44-8D55-2E66F77A8B01.jpg"), photo);
        QVERIFY(QDateTime::fromString(QString::fromUtf8(fileBytes(appdir + "config/clearrecordtime.da")),
                                      "yyyy-MM-dd hh:mm:ss")
                    .isValid());
        const QByteArray softlist = get("/getsoftlist.ashx");
        QVERIFY2(QByteArray::fromBase64(softlist.mid(3)).contains("<doc"), softlist.constData());

        // A candidate of the stand-in sits the exam on the new data.
        sitTheExam();
        if (QTest::currentTestFailed())
            return;

        QVERIFY(ZvTest::stopProxy(proxy));
        QCOMPARE(proxy.exitCode(), 0);
    }

    void testSyncBuildsTheRoomAndACandidateSitsTheExam()
    {
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ZvTest::query("select count(1) from Examination_Student"), QString("0"));
        const QStringList texts = synchronise(1);
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join("; ")));
        QVERIFY(!window->proxymenu->flowdialog->isVisible());
        QVERIFY(window->proxymenu->flowdialog->issuccess);
        QVERIFY(!window->proxymenu->flowdialog->isrunning);

        const QStringList paths = requestPaths();
        for (const QString &asked :
             {QString("POST appcode/DownSchoolDate/Getdbmd5"), QString("POST appcode/Monitor/RoomStart"),
              QString("GET document/config/%1/nginx.xml").arg(kAdmin),
              QString("GET document/config/%1/100001.db").arg(kAdmin), QString("GET document/paper.db"),
              QString("POST appcode/Monitor/Success")})
            QVERIFY2(paths.contains(asked, Qt::CaseInsensitive), qPrintable(asked + " in " + paths.join("; ")));
        QCOMPARE(ZvTest::query("select Examination_Student_code from Examination_Student order by 1"),
                 QString("20260001|20260002|20260003"));
        QCOMPARE(ZvTest::query("select Examination_MachineRoom_roomName from Examination_MachineRoom"),
                 QString("301机房"));
        QCOMPARE(ZvTest::query("select Examination_School_schoolCode from Examination_School"), QString("100001"));
        QCOMPARE(ZvTest::query("select count(1) from CMS_Image", "stuinfo.db"), QString("0"));
        const QByteArray photo = fileBytes(centralFile("images/word.jpeg"));
        QVERIFY(!photo.isEmpty());
        QCOMPARE(fileBytes(appdir + "zvproxydata/pic/C0FFEE01-3333-4C44-8D55-2E66F77A8B01.jpg"), photo);
        QVERIFY(!QFile::exists(appdir + "proxy.db.new"));
        const QDateTime stamp = QDateTime::fromString(QString::fromUtf8(fileBytes(appdir + "config/clearrecordtime.da")),
                                                      "yyyy-MM-dd hh:mm:ss");
        QVERIFY(stamp.isValid());
        QVERIFY(qAbs(stamp.secsTo(window->serverclock())) < 600);
        const QByteArray softlist = get("/getsoftlist.ashx");
        QVERIFY2(softlist.startsWith("+OK"), softlist.constData());
        QVERIFY2(QByteArray::fromBase64(softlist.mid(3)).contains("<doc"), softlist.constData());

        // A candidate of the stand-in sits the exam on the new data, once
        // the paper pool started over has made the batch's papers.
        sitTheExam();
        if (QTest::currentTestFailed())
            return;

        // Both files current: nothing is downloaded the next time.
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
        const QString kept = md5(fileBytes(appdir + "paper.db"));
        // The photo export changed the kept school database: it comes again.
        QCOMPARE(synchronise(1), QStringList());
        QVERIFY(requestPaths().contains(QString("GET document/config/%1/100001.db").arg(kAdmin), Qt::CaseInsensitive));
        QVERIFY(!requestPaths().contains("GET document/paper.db", Qt::CaseInsensitive));
        QCOMPARE(md5(fileBytes(appdir + "paper.db")), kept);

        // Both files current (the service announcing the kept files'
        // digests): nothing is downloaded, proxy.db is built from them.
        QVERIFY(control("zvtest/inject", "path=appcode/DownSchoolDate/Getdbmd5&times=-1&reply=+OKstuinfo.db,"
                                             + md5(fileBytes(appdir + "stuinfo.db")).toUpper() + ",paper.db,"
                                             + kept.toUpper())
                    .startsWith("+OK"));
        QVERIFY(execOn("proxy.db", "delete from Examination_Student"));
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
        QCOMPARE(synchronise(1), QStringList());
        for (const QString &asked : requestPaths())
            QVERIFY2(!asked.contains("document/", Qt::CaseInsensitive), qPrintable(asked));
        QCOMPARE(window->proxymenu->flowdialog->ui->progressBar->value(), 100);
        QCOMPARE(ZvTest::query("select count(1) from Examination_Student"), QString("3"));
    }

    // The start-up's confirmation page decides: closed (button or Esc) the
    // program ends; 重新配置 confirmed clears the data and shows the set-up
    // page with the menus locked; cancelled, the page stays.
    void testConfirmationPageDecidesTheStart_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("started");
        QTest::newRow("close button") << "close" << false;
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("重新配置, 确定") << "config-ok" << true;
        QTest::newRow("重新配置, 取消, then closed") << "config-cancel" << false;
    }

    void testConfirmationPageDecidesTheStart()
    {
        QFETCH(QString, action);
        QFETCH(bool, started);
        prepareRoom();
        if (QTest::currentTestFailed())
            return;
        window = std::make_unique<MainWindow>();
        QVERIFY(window->initui());
        QStringList shown;
        bool asked = false;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, [&] {
            ZvproxyflowDialog *page = window->flowdialog;
            if (window->msgdialog.isVisible()) {
                shown << window->msgdialog.textlabel->text();
                if (action == "config-ok")
                    window->msgdialog.okclicked();
                else
                    window->msgdialog.cancleclicked();
                return;
            }
            if (!page->isVisible())
                return;
            if (action == "close") {
                QTimer::singleShot(0, page->findChild<QPushButton *>("closepushButton"), &QPushButton::click);
            } else if (action == "esc") {
                QTest::keyClick(page, Qt::Key_Escape);
            } else if (!asked) {
                asked = true;
                QTimer::singleShot(0, page->ui->pushButton_10, &QPushButton::click);
            } else if (action == "config-cancel") {
                page->close();
            }
        });
        driver.start();
        QCOMPARE(window->initdata(), started);
        driver.stop();
        QCOMPARE(shown, action.startsWith("config") ? QStringList("重新配置会自动删除原有数据，确定要重新配置吗？")
                                                    : QStringList());
        QCOMPARE(window->flowdialog->flowstate, QString(action == "config-ok" ? "config" : "exit"));
        if (action == "config-ok") {
            QVERIFY(!window->ui->menu_data->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(window->webview->url().toString().endsWith("setroom-step1.html"), 10000);
        }
    }

    void testStalledDownloadResumesWhereItStopped()
    {
        startRoom();
        if (QTest::currentTestFailed())
            return;
        const QByteArray school = fileBytes(schoolFile());
        const int cut = school.size() / 3;
        QVERIFY(control("zvtest/download/settings", QString("cut=%1").arg(cut)).startsWith("+OK"));
        // The first click stalls after the cut and leaves the partial file;
        // the second, in the same opening of the wizard, asks for the rest.
        QCOMPARE(synchronise(2, nullptr, [&](ZvproxyflowDialog *wizard) {
                     QCOMPARE(QFileInfo(appdir + "stuinfodb").size(), qint64(cut));
                     QVERIFY(wizard->isVisible());
                 }),
                 QStringList(kIncomplete));
        QString range;
        for (const QJsonValue &each : requests()) {
            const QJsonObject request = each.toObject();
            if (request.value("path").toString().endsWith("100001.db") && request.value("method") == "GET")
                range = request.value("headers").toObject().value("range").toString();
        }
        QCOMPARE(range, QString("bytes=%1-").arg(cut));
        // The finished file had the announced digest, so it is the stand-in's.
        QVERIFY(window->proxymenu->flowdialog->issuccess);
        QCOMPARE(ZvTest::query("select count(1) from Examination_Student"), QString("3"));
    }

    void testFailureLeavesProxyDbAndTheWizardOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("school digest differs") << "schooldigest" << "学生数据有更新,请联系系统管理员。";
        QTest::newRow("paper digest differs") << "paperdigest" << "试卷数据有更新,请联系系统管理员。";
        QTest::newRow("reply without four fields") << "fields" << "paper.db,abc";
        QTest::newRow("digest request refused") << "refused" << "获取考试数据验证码失败，请重新同步。";
        QTest::newRow("rooms missing") << "rooms" << "导入机房数据失败,请重试。";
        QTest::newRow("student insert fails") << "students" << "导入学生数据失败,请重试。";
        QTest::newRow("no size from the probe") << "nosize" << "网络异常下载文件失败,请重试。";
        QTest::newRow("proxy.db in another process's write") << "occupied" << "{0}被占用,请关闭打开的文件。";
    }

    void testFailureLeavesProxyDbAndTheWizardOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString paperDigest = md5(fileBytes(centralFile("document/paper.db")));
        const QString schoolDigest = md5(fileBytes(schoolFile()));
        auto inject = [&](const QString &reply) {
            QVERIFY(control("zvtest/inject", "path=appcode/DownSchoolDate/Getdbmd5&times=-1&reply=" + reply)
                        .startsWith("+OK"));
        };
        if (kind == "schooldigest")
            inject("+OKpaper.db," + paperDigest + ",100001.db,00000000000000000000000000000000");
        else if (kind == "paperdigest")
            inject("+OKpaper.db,00000000000000000000000000000000,100001.db," + schoolDigest);
        else if (kind == "fields")
            inject("+OKpaper.db,abc");
        else if (kind == "refused")
            inject("-ERR");
        else if (kind == "rooms")
            QVERIFY(execOn(schoolFile(), "drop table Examination_MachineRoom"));
        else if (kind == "students")
            QVERIFY(execOn(schoolFile(), "drop table Examination_Student"));
        else if (kind == "nosize")
            QVERIFY(control("zvtest/download/settings", "nosize=1").startsWith("+OK"));

        startRoom();
        if (QTest::currentTestFailed())
            return;
        const QByteArray before = fileBytes(appdir + "proxy.db");
        QProcess holder;
        if (kind == "occupied") {
            // Another process in a write transaction on proxy.db: it holds
            // SQLite's reserved lock byte, as an open write transaction does.
            holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            holder.start("python3", {"-c", "import fcntl,os,sys\n"
                                           "fd=os.open(sys.argv[1],os.O_RDWR)\n"
                                           "fcntl.lockf(fd,fcntl.LOCK_EX|fcntl.LOCK_NB,1,0x40000001)\n"
                                           "print('held',flush=True)\nsys.stdin.read()\n",
                                     appdir + "proxy.db"});
            QVERIFY(holder.waitForReadyRead(10000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        }
        struct
        {
            bool open = false, success = true, running = true, button = false, label = false;
            QByteArray proxy;
        } after;
        WizardDriver driver(window.get(), 1);
        driver.beforeclose = [&](ZvproxyflowDialog *wizard) {
            after = {wizard->isVisible(), wizard->issuccess, wizard->isrunning, wizard->ui->ptn_syndata->isEnabled(),
                     wizard->ui->label_5->isEnabled(), fileBytes(appdir + "proxy.db")};
        };
        syncAction()->trigger();
        const QStringList texts = driver.texts;
        if (kind == "occupied") {
            holder.closeWriteChannel();
            holder.waitForFinished(10000);
            message.replace("{0}", QFileInfo(appdir + "proxy.db").absoluteFilePath());
        }
        QCOMPARE(texts, QStringList(message));
        // The wizard stayed open, its page usable again, proxy.db as it was.
        QVERIFY(after.open && !after.success && !after.running && after.button && after.label);
        QCOMPARE(after.proxy, before);
        QVERIFY(!QFile::exists(appdir + "proxy.db.new"));
    }

    void testNodeListChoosesAmongNodesAndIgnoresAForeignBackurl()
    {
        startRoom();
        if (QTest::currentTestFailed())
            return;
        // Three nodes: the stand-in by address with a backurl outside the
        // central service's network, and twice by name. Over the runs both
        // spellings are picked (a run's pick is one of three at random: the
        // odds that twenty runs all pick alike are below 1 in 3000), and the
        // foreign backurl never is (it would find no size).
        const QString byName = QString("http://localhost:%1/").arg(central.port);
        const QString nodes = QString("<nodes><node value=\"%1\" backurl=\"http://10.255.255.1:9/\"/>"
                                      "<node value=\"%2\"/><node value=\"%2\"/></nodes>")
                                  .arg(central.url(QString()), byName);
        QVERIFY(control("zvtest/inject",
                        QString("path=document/config/%1/nginx.xml&times=-1&reply=").arg(kAdmin) + nodes)
                    .startsWith("+OK"));
        for (int run = 0; run < 20; ++run)
            QCOMPARE(synchronise(1), QStringList());
        QSet<QString> hosts;
        for (const QJsonValue &each : requests()) {
            const QJsonObject request = each.toObject();
            if (request.value("method") == "GET" && request.value("path").toString().endsWith("100001.db"))
                hosts << request.value("headers").toObject().value("host").toString();
        }
        QCOMPARE(hosts, QSet<QString>({QString("127.0.0.1:%1").arg(central.port), QString("localhost:%1").arg(central.port)}));
    }
};

ZV_TEST(tst_WholeSync)
#include "tst_wholesync.moc"
