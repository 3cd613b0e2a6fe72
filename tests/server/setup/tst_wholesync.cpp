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
#include "tzvgeneraldialog.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "ui_mainwindow.h"
#include "ui_zvproxyflowdialog.h"
#include "zvcentralprocess.h"
#include "zvcommon.h"
#include "zvdemopaper.h"
#include "zvhttpcall.h"
#include "zvkilledwrite.h"
#include "zvproxyflowdialog.h"
#include "zvproxymenu.h"
#include "zvwebview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebView>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <memory>

#include "../../client/zvxdisplay.h"

namespace {

const char kAdmin[] = "7A3F0C11-2B44-4E55-8D66-9E7788AA0B01";
const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
const char kIncomplete[] = "网络异常,数据未下载完整,请继续下载。";
// The demo school's students: three of the first batch, two of the second.
const char kStudents[] = "20260001|20260002|20260003|20260004|20260005";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Another process in a write transaction on the database at path: it
// holds SQLite's reserved lock byte, as an open write transaction does,
// until its standard input closes.
// The locks of a write in another process: the file's read and write
// locks, and the write-ahead log's (its index in use, its write lock held).
bool holdWrite(QProcess &holder, const QString &path)
{
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start("python3", {"-c", "import fcntl,os,sys\n"
                                   "fd=os.open(sys.argv[1],os.O_RDWR)\n"
                                   "fcntl.lockf(fd,fcntl.LOCK_SH|fcntl.LOCK_NB,510,0x40000002)\n"
                                   "fcntl.lockf(fd,fcntl.LOCK_EX|fcntl.LOCK_NB,1,0x40000001)\n"
                                   "shm=os.open(sys.argv[1]+'-shm',os.O_RDWR|os.O_CREAT,0o644)\n"
                                   "fcntl.lockf(shm,fcntl.LOCK_SH|fcntl.LOCK_NB,1,128)\n"
                                   "fcntl.lockf(shm,fcntl.LOCK_EX|fcntl.LOCK_NB,1,120)\n"
                                   "print('held',flush=True)\nsys.stdin.read()\n",
                             path});
    return holder.waitForReadyRead(10000) && holder.readLine().trimmed() == "held";
}

// A message shown by dialog is kept in texts and answered (确定 or 取消).
bool answered(TZVgeneralDialog &dialog, QStringList &texts, bool ok = true)
{
    if (!dialog.isVisible())
        return false;
    texts << dialog.textlabel->text();
    if (ok)
        dialog.okclicked();
    else
        dialog.cancleclicked();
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
    // Called with the wizard before each click of 开始同步.
    std::function<void(ZvproxyflowDialog *)> beforeclick;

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
            if (beforeclick)
                beforeclick(dialog);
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

    // The demo room as laid out for the stand-in, proxy.db without candidates,
    // and the program's start-up steps (confirming the room by itself).
    void startRoom(int dbstate = 0)
    {
        prepareRoom(dbstate);
        if (QTest::currentTestFailed())
            return;
        qputenv("ZV_ROOM_CONFIRM", "1");
        window = std::make_unique<MainWindow>();
        const bool started = window->initui() && window->initdata();
        qunsetenv("ZV_ROOM_CONFIRM");
        QVERIFY(started);
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
    }

    void prepareRoom(int dbstate = 0)
    {
        // The program folder as the build lays it out, with the demo room,
        // whose settings are the stand-in's room 301机房 set up online.
        QVERIFY(ZvAppTestEnv::copyTree(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath(), env->programDir.path()));
        QVERIFY(env->prepareServerFolder(true, central.url(QString())));
        commoninstance->init();
        QCOMPARE(appdir, env->programDir.path() + "/");
        TZVProxyBaseNetWorkInfo settings;
        QCOMPARE(settings.Readclientxml(appdir + "client.xml"), QString("+OK"));
        QCOMPARE(settings.getusername() + "/" + settings.getpasswd() + " " + settings.getexamcode() + " "
                     + settings.getadminguid() + " " + settings.getroomguid() + " " + settings.getroomname() + " "
                     + QString::number(settings.GETdbstate()),
                 QString("100001/demo301 KS2026-0301 %1 %2 301机房 0").arg(kAdmin, kRoom));
        if (dbstate != 0) { // an offline set-up
            settings.SETdbstate(dbstate);
            QVERIFY(settings.Writeclientxml(appdir + "client.xml"));
        }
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
        if (!action->isEnabled())
            return {"同步数据 disabled"};
        action->trigger();
        return driver.texts;
    }

    // Another download into a room that holds data: 同步数据 is off then,
    // so the entry's slot runs as it would.
    QStringList synchroniseAgain()
    {
        WizardDriver driver(window.get(), 1);
        window->proxymenu->downdata();
        return driver.texts;
    }

    // Kills proxy at the end of the scope when it still runs.
    static auto killedAtEnd(QProcess &proxy)
    {
        return qScopeGuard([&proxy] {
            if (proxy.state() != QProcess::NotRunning) {
                proxy.kill();
                proxy.waitForFinished(10000);
            }
        });
    }

    // ZVProxy started from its folder on a private X display (the room
    // confirmed by itself), then 数据管理 → 同步数据 and 开始同步 clicked
    // from outside with the mouse and keyboard; returns once the run has
    // sent the room's report of success to the central service.
    void startAndClickSync(ZvClientTest::XDisplay &display, QProcess &proxy)
    {
        // Where 开始同步 sits in the wizard: its form is built here alike.
        QPoint start;
        {
            ZvproxyflowDialog form;
            form.showsyncpage();
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            start = form.ui->ptn_syndata->mapTo(&form, form.ui->ptn_syndata->rect().center());
        }
        QVERIFY(!display.start().isEmpty());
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
        QVERIFY2(QTest::qWaitFor(
                     [&] { return requestPaths().contains("POST appcode/Monitor/Success", Qt::CaseInsensitive); },
                     120000),
                 qPrintable(requestPaths().join("; ")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ZvAppTestEnv::copyTree(ZvTest::buildDir() + "/tools/central/demo", centraldata.path()));
        QVERIFY(QFile::exists(schoolFile()));
        QVERIFY(central.start({"--data", centraldata.path()}));
    }

    void init()
    {
        env.reset(new ZvAppTestEnv);
        for (const char *reset : {"zvtest/requests/reset", "zvtest/inject/reset", "zvtest/download/reset", "zvtest/examlever"})
            QVERIFY(control(reset).startsWith("+OK"));
    }

    void cleanup()
    {
        window.reset();
        env.reset();
        ZvAppTestEnv::copyTree(ZvTest::buildDir() + "/tools/central/demo", centraldata.path());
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
        // This process lets go of proxy.db, as every program but the room
        // server does: the server replaces the file only while no other
        // process has its write-ahead log open.
        QVERIFY(TzvSqlitectrol::wholeFile(appdir + "proxy.db", [] { return true; }));
        ZvClientTest::XDisplay display;
        QProcess proxy;
        auto stop = killedAtEnd(proxy);
        startAndClickSync(display, proxy);
        if (QTest::currentTestFailed())
            return;
        // The wizard closes after the report.
        QVERIFY(QTest::qWaitFor(
            [&] { return display.xdo({"search", "--onlyvisible", "--name", "^数据同步"}).isEmpty(); }, 30000));
        const QStringList paths = requestPaths();
        for (const QString &asked :
             {QString("POST appcode/DownSchoolDate/Getdbmd5"), QString("POST appcode/Monitor/RoomStart"),
              QString("GET document/config/%1/100001.db").arg(kAdmin), QString("GET document/paper.db")})
            QVERIFY2(paths.contains(asked, Qt::CaseInsensitive), qPrintable(asked + " in " + paths.join("; ")));
        QCOMPARE(ZvTest::query("select Examination_Student_code from Examination_Student order by 1"),
                 QString(kStudents));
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

    // The room's reset time goes in with the new data: the program killed
    // (SIGKILL) after proxy.db was replaced and before the run ended (its
    // report of success to the central service held) serves the new room
    // with a new config/clearrecordtime.da, from which a standby learns to
    // copy it whole.
    void testKilledAfterTheSwapTheRoomHasItsResetTime()
    {
        prepareRoom();
        if (QTest::currentTestFailed())
            return;
        const QByteArray earlier = "2020-01-01 08:00:00";
        QVERIFY(QDir().mkpath(appdir + "config"));
        QFile stamp(appdir + "config/clearrecordtime.da");
        QVERIFY(stamp.open(QIODevice::WriteOnly) && stamp.write(earlier) == earlier.size());
        stamp.close();
        QVERIFY(TzvSqlitectrol::wholeFile(appdir + "proxy.db", [] { return true; }));
        QVERIFY(control("zvtest/inject", "path=appcode/Monitor/Success&stall=1&times=-1").startsWith("+OK"));
        ZvClientTest::XDisplay display;
        QProcess proxy;
        auto stop = killedAtEnd(proxy);
        startAndClickSync(display, proxy);
        if (QTest::currentTestFailed())
            return;
        ::kill(pid_t(proxy.processId()), SIGKILL);
        QVERIFY(proxy.waitForFinished(10000));

        QCOMPARE(ZvTest::onlookerQuery("select Examination_Student_code from Examination_Student order by 1",
                                       appdir + "proxy.db"),
                 QString(kStudents));
        const QByteArray now = fileBytes(appdir + "config/clearrecordtime.da");
        QVERIFY2(now != earlier && QDateTime::fromString(QString::fromUtf8(now), "yyyy-MM-dd hh:mm:ss").isValid(),
                 now.constData());
    }

    void testSyncBuildsTheRoomAndACandidateSitsTheExam()
    {
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ZvTest::query("select count(1) from Examination_Student"), QString("0"));
        QVERIFY(syncAction()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!window->webview->page()->mainFrame()->url().isEmpty(), 20000);
        QSignalSpy reloads(window->webview, &QWebView::loadStarted);
        const QStringList texts = synchronise(1);
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join("; ")));
        QVERIFY(!window->proxymenu->flowdialog->isVisible());
        QVERIFY(window->proxymenu->flowdialog->issuccess);
        QVERIFY(!window->proxymenu->flowdialog->isrunning);
        // The room holds data now: no second download from the menu, and
        // the main page shows the new room.
        QVERIFY(!syncAction()->isEnabled());
        QCOMPARE(reloads.count(), 1);

        const QStringList paths = requestPaths();
        for (const QString &asked :
             {QString("POST appcode/DownSchoolDate/Getdbmd5"), QString("POST appcode/Monitor/RoomStart"),
              QString("GET document/config/%1/nginx.xml").arg(kAdmin),
              QString("GET document/config/%1/100001.db").arg(kAdmin), QString("GET document/paper.db"),
              QString("POST appcode/Monitor/Success")})
            QVERIFY2(paths.contains(asked, Qt::CaseInsensitive), qPrintable(asked + " in " + paths.join("; ")));
        QCOMPARE(ZvTest::query("select Examination_Student_code from Examination_Student order by 1"),
                 QString(kStudents));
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
        QCOMPARE(synchroniseAgain(), QStringList());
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
        QCOMPARE(synchroniseAgain(), QStringList());
        for (const QString &asked : requestPaths())
            QVERIFY2(!asked.contains("document/", Qt::CaseInsensitive), qPrintable(asked));
        QCOMPARE(window->proxymenu->flowdialog->ui->progressBar->value(), 100);
        QCOMPARE(ZvTest::query("select count(1) from Examination_Student"), QString("5"));
    }

    // A student of the central data whose guid is no guid (it would name a
    // file outside zvproxydata/db) stays out of the room; the others come,
    // and the wizard and log.txt name the one left out.
    void testSyncLeavesOutAStudentWhoseGuidIsNoGuid()
    {
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(execOn(schoolFile(), "update Examination_Student set Examination_Student_guid='../../../evil_guid_outside' "
                                     "where Examination_Student_code='20260002'"));
        const QString refused = "考生20260002的guid不合法,未同步,请联系系统管理员。";
        QCOMPARE(synchronise(1), QStringList(refused));
        QVERIFY(window->proxymenu->flowdialog->issuccess);
        QCOMPARE(ZvTest::query("select Examination_Student_code from Examination_Student order by 1"),
                 QString("20260001|20260003|20260004|20260005"));
        QVERIFY(QString::fromUtf8(fileBytes(appdir + "log.txt")).contains(refused));
        QVERIFY(!QFile::exists(QDir::cleanPath(appdir + "zvproxydata/db/../../../evil_guid_outside.db")));
    }

    // A run killed in its photo step leaves the school database changed, with
    // a journal to play back: the next run fetches the school database again
    // (no journal of the old file meets the new one) and builds the room.
    void testSchoolDatabaseLeftByAKillIsFetchedAgain()
    {
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(ZvTest::leaveKilledWrite(appdir + "stuinfo.db"));
        const QStringList texts = synchronise(1);
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join("; ")));
        QVERIFY(window->proxymenu->flowdialog->issuccess);
        QVERIFY(requestPaths().contains(QString("GET document/config/%1/100001.db").arg(kAdmin), Qt::CaseInsensitive));
        QCOMPARE(ZvTest::query("pragma integrity_check", "stuinfo.db"), QString("ok"));
        QCOMPARE(ZvTest::query("select Examination_Student_code from Examination_Student order by 1"),
                 QString(kStudents));
        QCOMPARE(ZvTest::query("select count(1) from CMS_Image", "stuinfo.db"), QString("0"));
        QCOMPARE(fileBytes(appdir + "zvproxydata/pic/C0FFEE01-3333-4C44-8D55-2E66F77A8B01.jpg"),
                 fileBytes(centralFile("images/word.jpeg")));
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
            if (answered(window->msgdialog, shown, action == "config-ok"))
                return;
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

    // 确认 on the start-up's confirmation page, twice when the first fails:
    // the stand-in's own text or 202 keep the page (account locked, the
    // rest usable, nothing confirmed); the second confirm runs the time
    // exchange and the node probe again and starts the room.
    void testConfirmationLogin_data()
    {
        QTest::addColumn<QString>("firstPassword");
        QTest::addColumn<QString>("firstNodes");
        QTest::addColumn<bool>("bareAddress");
        QTest::addColumn<QStringList>("shown");
        // After 202 the whole page is enabled again, the account too.
        QTest::addColumn<bool>("accountLocked");
        QTest::newRow("right password") << "demo301" << "self" << false << QStringList() << true;
        QTest::newRow("address without scheme") << " demo301 " << "self" << true << QStringList() << true;
        QTest::newRow("wrong password, then right")
            << "wrong" << "self" << false << QStringList("帐号或密码错误") << true;
        QTest::newRow("silent nodes, then answering")
            << "demo301" << "http://127.0.0.1:1/,http://127.0.0.1:9/" << false
            << QStringList("连接考务中心节点失败，请稍后重试！") << false;
    }

    void testConfirmationLogin()
    {
        QFETCH(QString, firstPassword);
        QFETCH(QString, firstNodes);
        QFETCH(bool, bareAddress);
        QFETCH(QStringList, shown);
        QFETCH(bool, accountLocked);
        prepareRoom();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(control("zvtest/nodes", "list=" + firstNodes).startsWith("+OK"));
        const int exchanges = control("zvtest/time/requests").mid(3).toInt();
        window = std::make_unique<MainWindow>();
        QVERIFY(window->initui());
        QStringList texts;
        int confirms = 0;
        struct
        {
            bool open = false, account = true, password = false, button = false;
            QString loginstate, flowstate;
        } afterfirst;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, [&] {
            ZvproxyflowDialog *page = window->flowdialog;
            if (answered(page->msgdialog, texts))
                return;
            if (!page->isVisible() || !page->ui->pushButton_2->isEnabled())
                return;
            if (confirms == 1) {
                afterfirst = {page->isVisible(),
                              page->ui->username_lineEdit->isEnabled(),
                              page->ui->passwd_lineEdit->isEnabled(),
                              page->ui->pushButton_2->isEnabled(),
                              page->loginstate,
                              page->flowstate};
                control("zvtest/nodes", "list=self");
                page->ui->passwd_lineEdit->setText("demo301");
            } else if (confirms == 0) {
                page->ui->passwd_lineEdit->setText(firstPassword);
                if (bareAddress)
                    page->ui->Url_lineEdit->setText(QString(" 127.0.0.1:%1 ").arg(central.port));
            } else {
                page->close();
                return;
            }
            ++confirms;
            QTimer::singleShot(0, page->ui->pushButton_2, &QPushButton::click);
        });
        driver.start();
        const bool started = window->initdata();
        driver.stop();
        control("zvtest/nodes", "list=self");
        QCOMPARE(texts, shown);
        QVERIFY(started);
        QCOMPARE(window->flowdialog->flowstate, QString("loginsuccess"));
        QCOMPARE(window->flowdialog->loginstate, QString("1"));
        QCOMPARE(window->flowdialog->serverip, central.url(QString()));
        QCOMPARE(control("zvtest/time/requests").mid(3).toInt() - exchanges, shown.isEmpty() ? 1 : 2);
        QVERIFY(requestPaths().filter("ConnectTest", Qt::CaseInsensitive).size() == 1);
        if (!shown.isEmpty()) {
            QCOMPARE(confirms, 2);
            QVERIFY(afterfirst.open && afterfirst.password && afterfirst.button);
            QCOMPARE(afterfirst.account, !accountLocked);
            QCOMPARE(afterfirst.loginstate, QString("0"));
            QCOMPARE(afterfirst.flowstate, QString("exit"));
        }
        // The room is served.
        QVERIFY(!get("/loginuser.ashx?usercode=20260001&userpasswd=123456").isEmpty());
    }

    // The offline room's 同步数据 opens 数据导入; the import file written
    // from a school.json replaces proxy.db (twice in a row), or the import
    // fails with its message, leaving proxy.db as it was and the page open.
    void testOfflineImport_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("the room's file, twice") << "twice" << QString();
        QTest::newRow("another school's file") << "school" << "数据文件与当前用户不符合";
        QTest::newRow("not a database") << "garbage" << "数据文件不是考试数据库(本系统的密钥读不出),请重新选择。";
        QTest::newRow("empty file") << "empty" << "数据文件是空文件,请重新选择。";
        QTest::newRow("one damaged page") << "page" << "数据文件已损坏(";
        QTest::newRow("cut short") << "truncated" << "数据文件已损坏(";
        QTest::newRow("a table missing") << "table"
                                         << "数据文件不是考试数据文件(缺少数据表Zizezizidi_RUDRuleItem),请重新选择。";
        QTest::newRow("a student guid naming a path")
            << "guid" << "数据文件中考生20260002的guid不合法,请重新导出数据文件。";
        QTest::newRow("no machine rooms") << "rooms" << "考试数据中未找到考场信息";
        QTest::newRow("missing file") << "missing" << "{1}文件不存在,请重新选择。";
        QTest::newRow("proxy.db in another process's write") << "occupied" << "{0}被占用,请关闭打开的文件。";
    }

    void testOfflineImport()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        startRoom(1);
        if (QTest::currentTestFailed())
            return;
        // The import file from a school.json: the stand-in's, or another school's.
        QTemporaryDir work;
        const QString file = work.path() + "/考试数据.db";
        QString source = centraldata.path();
        if (kind == "school") {
            source = work.path() + "/other";
            QDir().mkpath(source);
            QVERIFY(ZvAppTestEnv::copyTree(centraldata.path(), source));
            QFile json(source + "/school.json");
            QVERIFY(json.open(QIODevice::ReadWrite));
            QByteArray text = json.readAll();
            text.replace("\"100001\"", "\"100002\"");
            json.resize(0);
            json.write(text);
        }
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(ZvTest::built(ZV_SCHOOLDB_PROGRAM), {source, "--import", file});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
        if (kind == "rooms")
            QVERIFY(execOn(file, "delete from Examination_MachineRoom"));
        if (kind == "garbage") {
            QFile garbage(file);
            QVERIFY(garbage.open(QIODevice::WriteOnly) && garbage.write(QByteArray(4096, 'x')) == 4096);
        }
        if (kind == "table")
            QVERIFY(execOn(file, "drop table Zizezizidi_RUDRuleItem"));
        if (kind == "guid")
            QVERIFY(execOn(file, "update Examination_Student set Examination_Student_guid='../../proxy' "
                                 "where Examination_Student_code='20260002'"));
        if (kind == "empty" || kind == "page" || kind == "truncated") {
            // A page of the questions, which the account, school and room
            // checks do not read; or the file's second half.
            const int page = ZvTest::onlookerQuery("select rootpage from sqlite_master where name='Zizezizidi_AssessmentItem'",
                                           file)
                                 .toInt();
            QVERIFY(page > 1);
            QFile cut(file);
            QVERIFY(cut.open(QIODevice::ReadWrite));
            if (kind == "empty")
                QVERIFY(cut.resize(0));
            if (kind == "truncated")
                QVERIFY(cut.resize(cut.size() / 2));
            if (kind == "page") {
                QVERIFY(cut.seek(qint64(page - 1) * 1024 + 200)); // the cipher's page size
                QCOMPARE(cut.write(QByteArray(64, '\x5a')), qint64(64));
            }
        }
        const QString chosen = kind == "missing" ? work.path() + "/none.db" : file;
        message.replace("{1}", chosen);
        const QByteArray before = fileBytes(appdir + "proxy.db");
        QProcess holder;
        if (kind == "occupied") {
            QVERIFY(holdWrite(holder, appdir + "proxy.db"));
            message.replace("{0}", QFileInfo(appdir + "proxy.db").absoluteFilePath());
        }

        // 同步数据, 文件, 开始导入; every message answered and kept; a wizard
        // left open after a message is looked at and closed.
        QStringList texts;
        QStringList pages;
        bool clicked = false;
        struct
        {
            bool open = false, usable = false, running = true;
            QByteArray proxy;
        } after;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *shown = qobject_cast<TZVgeneralDialog *>(top);
                if (shown && shown->isVisible()) {
                    texts << shown->textlabel->text();
                    shown->okclicked();
                    return;
                }
            }
            ZvproxyflowDialog *wizard = window->proxymenu->flowdialog;
            if (!wizard || !wizard->isVisible() || !wizard->ui->pushButton_6->isEnabled())
                return;
            if (!clicked) {
                clicked = true;
                pages << (wizard->curpage == wizard->ui->Import_groupBox ? "import" : "other");
                wizard->ui->lineEdit_File->setText(" " + chosen + " ");
                QTimer::singleShot(0, wizard->ui->pushButton_6, &QPushButton::click);
                return;
            }
            after = {wizard->isVisible(), wizard->ui->lineEdit_File->isEnabled(), wizard->isrunning,
                     fileBytes(appdir + "proxy.db")};
            wizard->close();
        });
        driver.start();
        const int runs = kind == "twice" ? 2 : 1;
        for (int run = 0; run < runs; ++run) {
            clicked = false;
            // After a successful import 同步数据 is off: its slot runs again.
            if (run == 0)
                syncAction()->trigger();
            else
                window->proxymenu->downdata();
        }
        driver.stop();
        if (kind == "occupied") {
            holder.closeWriteChannel();
            holder.waitForFinished(10000);
        }
        QCOMPARE(pages, QStringList(QVector<QString>(runs, "import").toList()));
        // Nothing of the import is left beside the files.
        QCOMPARE(QDir(appdir).entryList({"proxytmp.db*", "proxy.db.new"}, QDir::Files), QStringList());
        if (!message.isEmpty()) {
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts.first() == message || (message.endsWith('(') && texts.first().startsWith(message)),
                     qPrintable(texts.first()));
            QVERIFY(after.open && after.usable && !after.running);
            QCOMPARE(after.proxy, before);
            QVERIFY(!window->proxymenu->flowdialog->issuccess);
            return;
        }
        QCOMPARE(texts, QStringList());
        QVERIFY(window->proxymenu->flowdialog->issuccess);
        QVERIFY(!window->proxymenu->flowdialog->isrunning);
        QVERIFY(!syncAction()->isEnabled());
        QCOMPARE(ZvTest::query("select Examination_Student_code from Examination_Student order by 1"),
                 QString(kStudents));
        QCOMPARE(ZvTest::query("select Examination_MachineRoom_roomName from Examination_MachineRoom"),
                 QString("301机房"));
        QCOMPARE(ZvTest::query("select count(1) from CMS_Image"), QString("0"));
        QCOMPARE(fileBytes(appdir + "zvproxydata/pic/C0FFEE01-3333-4C44-8D55-2E66F77A8B01.jpg"),
                 fileBytes(centralFile("images/word.jpeg")));
        const QString who = "usercode=20260001&userpasswd=123456";
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 30000);
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QJsonObject paper = QJsonDocument::fromJson(get("/student/getpaperdata.ashx?" + who)).object();
        QCOMPARE(paper.value("result").toString(), QString("true"));
        QVERIFY(!paper.value("data").toObject().value("questionlist").toArray().isEmpty());
    }

    // With the stand-in announcing three modules (the first always
    // included), 同步数据 shows the module page; 选择模块 keeps the chosen
    // modules in papermodule.xml and synchronises, so that the served paper
    // holds only their items. "打字" is part of "打字与操作"'s name and goes
    // all the same when only "打字与操作" is ticked.
    void testModuleChoice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one elective chosen")
            << "choose" << QStringList("你选择的模块有理论题,打字与操作,你确定要同步吗？");
        QTest::newRow("no elective, page shown twice")
            << "none" << QStringList({"至少选择一个选修模块", "至少选择一个选修模块"});
        QTest::newRow("取消 on the question")
            << "cancel" << QStringList("你选择的模块有理论题,打字与操作,你确定要同步吗？");
        QTest::newRow("papermodule.xml not writable")
            << "unwritable"
            << QStringList({"你选择的模块有理论题,打字与操作,你确定要同步吗？", "保存选修模块文件失败，请关闭代理后重试。"});
    }

    void testModuleChoice()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, shown);
        const QString list = "<modules>"
                             "<module><name>理论题</name><must>1</must><types>1,2,3</types><keys>"
                             + ZvDemoRoom::knowledgePoint()
                             + "</keys></module>"
                               "<module><name>打字</name><must>0</must><types>25</types><keys>[]</keys></module>"
                               "<module><name>打字与操作</name><must>0</must><types>15,26</types><keys>[]</keys></module>"
                               "</modules>";
        QVERIFY(control("zvtest/modules", "list=" + QString::fromLatin1(QUrl::toPercentEncoding(list))).startsWith("+OK"));
        startRoom();
        control("zvtest/modules");
        if (QTest::currentTestFailed())
            return;
        if (kind == "unwritable")
            QVERIFY(QDir().mkpath(appdir + "papermodule.xml"));
        QStringList texts;
        QStringList boxes; // per showing: caption, ticked, locked
        int showings = kind == "none" ? 2 : 1;
        bool clicked = false;
        bool stayed = false;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, [&] {
            ZvproxyflowDialog *wizard = window->proxymenu->flowdialog;
            if (answered(window->msgdialog, texts))
                return;
            if (!wizard || !wizard->isVisible())
                return;
            if (answered(wizard->msgdialog, texts, kind != "cancel"))
                return;
            if (wizard->curpage != wizard->ui->module_groupBox)
                return; // the synchronisation runs
            if (!clicked) {
                clicked = true;
                QStringList seen;
                for (QCheckBox *box : wizard->ui->module_groupBox->findChildren<QCheckBox *>())
                    seen << QString("%1 %2 %3").arg(box->text()).arg(box->isChecked()).arg(!box->isEnabled());
                boxes << seen.join("; ");
                for (QCheckBox *box : wizard->ui->module_groupBox->findChildren<QCheckBox *>()) {
                    if (box->text() == "打字与操作" && kind != "none")
                        box->setChecked(true);
                }
                QTimer::singleShot(0, wizard->ui->ptn_paper, &QPushButton::click);
                return;
            }
            stayed = true;
            wizard->close();
        });
        driver.start();
        for (int run = 0; run < showings; ++run) {
            clicked = false;
            syncAction()->trigger();
        }
        driver.stop();
        QCOMPARE(texts, shown);
        const QString first = "理论题 1 1; 打字 0 0; 打字与操作 0 0";
        QCOMPARE(boxes, kind == "none" ? QStringList({first, first}) : QStringList(first));
        if (kind != "choose") {
            // The page stayed; nothing written, nothing synchronised.
            QVERIFY(stayed);
            QVERIFY(!QFileInfo(appdir + "papermodule.xml").isFile());
            QVERIFY(!window->proxymenu->flowdialog->issuccess);
            QCOMPARE(ZvTest::query("select count(1) from Examination_Student"), QString("0"));
            return;
        }
        QVERIFY(window->proxymenu->flowdialog->issuccess);
        QDomDocument chosen;
        QVERIFY(chosen.setContent(fileBytes(appdir + "papermodule.xml")));
        QStringList names;
        for (QDomElement module = chosen.documentElement().firstChildElement(); !module.isNull();
             module = module.nextSiblingElement())
            names << module.firstChildElement().text();
        QCOMPARE(names, QStringList({"理论题", "打字与操作"}));
        const QString who = "usercode=20260001&userpasswd=123456";
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 30000);
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QJsonObject paper = QJsonDocument::fromJson(get("/student/getpaperdata.ashx?" + who)).object();
        QSet<QString> types;
        for (const QJsonValue &item : paper.value("data").toObject().value("questionlist").toArray())
            types << item.toObject().value("interactionType").toVariant().toString();
        QCOMPARE(types, QSet<QString>({"1", "2", "3", "15", "26"}));
    }

    // 重设管理机IP: an address naming this server (its own address, or a
    // loopback address or localhost with its port) is refused before any
    // request; a silent server or one that is no room server after the
    // check; a second room server on 127.0.0.2 is taken into client.xml and
    // its teacher page shown.
    void testManagementAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("this server by loopback") << "127.0.0.1:{port}" << "管理机地址不能是本机地址。";
        QTest::newRow("this server by name") << " http://localhost:{port}/ " << "管理机地址不能是本机地址。";
        QTest::newRow("own address, bare") << "{own}" << "管理机地址不能是本机地址。";
        QTest::newRow("silent server") << "127.0.0.1:{silent}" << "请输入正确的管理机IP地址。";
        QTest::newRow("not a room server") << "127.0.0.1:{central}" << "请输入正确的管理机IP地址。";
        QTest::newRow("the other room server") << "127.0.0.2:{main}" << QString();
    }

    void testManagementAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QTcpServer silent; // listens, never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The management machine: a room server of its own on 127.0.0.2.
        QTemporaryDir mainFolder, mainTmp;
        QProcess mainServer;
        auto stopMain = qScopeGuard([&] {
            if (mainServer.state() != QProcess::NotRunning) {
                ::kill(pid_t(mainServer.processId()), SIGTERM);
                if (!mainServer.waitForFinished(15000))
                    mainServer.kill();
            }
        });
        const quint16 mainPort = ZvAppTestEnv::freePort();
        if (typed.contains("{main}")) {
            QVERIFY(ZvDemoRoom::writeDemoRoom(mainFolder.path(), mainPort, env->socketDir.path() + "/content.db", nullptr));
            QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
            vars.insert("QT_QPA_PLATFORM", "offscreen");
            vars.insert("ZV_ROOM_CONFIRM", "1");
            vars.insert("ZV_APPDIR", mainFolder.path());
            vars.insert("TMPDIR", mainTmp.path());
            vars.insert("ZV_LINKPORT", QString::number(ZvAppTestEnv::freePort()));
            mainServer.setProcessEnvironment(vars);
            mainServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            mainServer.start(ZvTest::built(ZV_PROXY_PROGRAM), QStringList());
            QVERIFY(mainServer.waitForStarted(10000));
            QTRY_COMPARE_WITH_TIMEOUT(zvHttpCall(QString("http://127.0.0.2:%1/networkcheck.ashx").arg(mainPort), QString(),
                                                 false, 2000),
                                      QByteArray("OK+"), 60000);
        }
        ZvproxyflowDialog probe;
        probe.getlocaliplist();
        if (typed == "{own}" && probe.localiplist.isEmpty())
            QSKIP("this machine has no address of its own besides loopback");
        typed.replace("{port}", QString::number(env->httpPort))
            .replace("{own}", probe.localiplist.value(0))
            .replace("{silent}", QString::number(silent.serverPort()))
            .replace("{central}", QString::number(central.port))
            .replace("{main}", QString::number(mainPort));
        const QByteArray before = fileBytes(appdir + "client.xml");
        const QString managerBefore = window->settingsrecord()->getmanagerip();

        QStringList texts;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, [&] {
            if (window->msgdialog.isVisible()) {
                texts << window->msgdialog.textlabel->text();
                window->msgdialog.okclicked();
            }
        });
        answer.start();
        QAction *reset = nullptr;
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->text() == QString("重设管理机IP"))
                reset = action;
        }
        QVERIFY(reset);
        reset->trigger();
        ZvproxyflowDialog *wizard = window->proxymenu->flowdialog;
        QVERIFY(wizard->isVisible() && wizard->curpage == wizard->ui->groupBox_mainip);
        wizard->ui->lineEdit_mainip->setText(typed);
        wizard->ui->pushButton_setmainip->click();
        answer.stop();
        if (!shown.isEmpty()) {
            QCOMPARE(texts, QStringList(shown));
            QVERIFY(wizard->isVisible() && wizard->ui->lineEdit_mainip->isEnabled()
                    && wizard->ui->pushButton_setmainip->isEnabled());
            QVERIFY(!wizard->issuccess);
            QCOMPARE(fileBytes(appdir + "client.xml"), before);
            QCOMPARE(window->settingsrecord()->getmanagerip(), managerBefore);
            return;
        }
        QCOMPARE(texts, QStringList());
        QVERIFY(!wizard->isVisible() && wizard->issuccess);
        const QString address = QString("http://127.0.0.2:%1/").arg(mainPort);
        QDomDocument saved;
        QVERIFY(saved.setContent(fileBytes(appdir + "client.xml")));
        QStringList names;
        for (QDomElement each = saved.documentElement().firstChildElement(); !each.isNull();
             each = each.nextSiblingElement())
            names << each.tagName();
        QCOMPARE(names, QString("guid dbstate username passwd proxyuuid servertime machineinfo agenturl errdata "
                                "readsign examcode servertype encrymachine schoolstucount online serverip localip "
                                "roomname roomguid managerip adminguid overridefile selectmodule papermodule examlever")
                            .split(' '));
        QCOMPARE(saved.documentElement().firstChildElement("managerip").text(), address);
        // Owner-only: the user's bits (the owner's), none for group and others.
        QCOMPARE(QFileInfo(appdir + "client.xml").permissions() & 0x0FFF,
                 QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser));
        TZVProxyBaseNetWorkInfo reread;
        QCOMPARE(reread.Readclientxml(appdir + "client.xml"), QString("+OK"));
        QCOMPARE(reread.getmanagerip(), address);
        QTRY_COMPARE_WITH_TIMEOUT(window->webview->url().toString(QUrl::FullyEncoded),
                                  address + "teacher/teacher.html?usercode=100001&userpasswd=demo301", 20000);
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
        QCOMPARE(ZvTest::query("select count(1) from Examination_Student"), QString("5"));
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
        // The partial school database on a device that takes no byte.
        QTest::newRow("download onto a full disk") << "fulldisk" << "磁盘空间不足,{1}所在磁盘已满,请清理磁盘后重试。";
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
        if (kind == "occupied")
            QVERIFY(holdWrite(holder, appdir + "proxy.db"));
        struct
        {
            bool open = false, success = true, running = true, button = false, label = false;
            QByteArray proxy;
        } after;
        QTRY_VERIFY_WITH_TIMEOUT(!window->webview->page()->mainFrame()->url().isEmpty(), 20000);
        QSignalSpy reloads(window->webview, &QWebView::loadStarted);
        WizardDriver driver(window.get(), 1);
        if (kind == "fulldisk") // after the opening of the wizard, which removes a partial file
            driver.beforeclick = [](ZvproxyflowDialog *) { QFile::link("/dev/full", appdir + "stuinfodb"); };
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
        message.replace("{1}", QDir::cleanPath(appdir));
        QCOMPARE(texts, QStringList(message));
        // The wizard stayed open, its page usable again, proxy.db as it was.
        QVERIFY(after.open && !after.success && !after.running && after.button && after.label);
        QCOMPARE(after.proxy, before);
        QVERIFY(!QFile::exists(appdir + "proxy.db.new"));
        // The download may be tried again; the page was not reloaded.
        QVERIFY(syncAction()->isEnabled());
        QVERIFY(!window->proxymenu->flowdialog->isrunning);
        QCOMPARE(reloads.count(), 0);
    }

    // 初始化考试状态 shows only after a central login whose examlever is "0".
    void testExamStateResetEntryFollowsTheLogin_data()
    {
        QTest::addColumn<QString>("examlever");
        QTest::addColumn<bool>("shown");
        QTest::newRow("examlever 0") << "0" << true;
        QTest::newRow("examlever 1") << "1" << false;
    }

    void testExamStateResetEntryFollowsTheLogin()
    {
        QFETCH(QString, examlever);
        QFETCH(bool, shown);
        QVERIFY(control("zvtest/examlever", "set=" + examlever).startsWith("+OK"));
        const int exchanges = control("zvtest/time/requests").mid(3).toInt();
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(control("zvtest/time/requests").mid(3).toInt() - exchanges, 1);
        QCOMPARE(window->netinfo->getexamlever(), examlever);
        QCOMPARE(window->proxymenu->initstateaction->isVisible(), shown);
        QVERIFY(window->ui->menu_tools->actions().contains(window->proxymenu->initstateaction));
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
            QCOMPARE(run == 0 ? synchronise(1) : synchroniseAgain(), QStringList());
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
