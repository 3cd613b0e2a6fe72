// The main window's commands: every room-menu entry and developer button
// runs its action or says that it is not available, the room menu's state on
// a started main or standby room, its data actions on the running room
// (clearing the data, a standby taking over, the exam-state reset), the
// desktop report writer, the client update package (packed, unpacked,
// repacked only when an entry changed) and the image repair tool on a
// MariaDB fixture.
#include "zvtest.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "tzvaboutdialog.h"
#include "tzvcustomservicedialog.h"
#include "zvdemoroom.h"
#include "zvdirdata.h"
#include "zvhttpcall.h"
#include "zvimagerepair.h"
#include "zvproxyflowdialog.h"
#include "zvproxymenu.h"
#include "zvserverhost.h"
#include "zvupdatepackage.h"
#include "zvwebroom.h"
#include "zvwebview.h"
#include "tzvexamroomstudent.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "ui_zvproxyflowdialog.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTimer>
#include <memory>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Closes whatever modal box comes up next and keeps what it said.
struct ModalCloser
{
    explicit ModalCloser(MainWindow *w)
        : window(w)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (window->msgdialog.isVisible()) {
                texts << window->msgdialog.textlabel->text();
                if (texts.size() - 1 == refuseAt)
                    window->msgdialog.cancleclicked();
                else
                    window->msgdialog.okclicked();
            }
            // Ticks run only inside the box's own loop, so a box found is open.
            for (tzvAboutDialog *about : window->findChildren<tzvAboutDialog *>()) {
                texts << QStringLiteral("about");
                about->done(0);
            }
            // The maintenance tool is a top-level window of its own.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *tool = qobject_cast<TZVCustomServiceDialog *>(top);
                if (tool && tool->isVisible() && tool->mainwindow == window) {
                    texts << QStringLiteral("maintenance");
                    tool->done(0);
                }
            }
        });
        timer.start();
    }
    MainWindow *window;
    QTimer timer;
    QStringList texts;
    int refuseAt = -1; // the message (by order) answered 取消 rather than 确定
};

const char kSecret[] = "room-301-standby";

// A connection of that name to the test database server.
QSqlDatabase testDatabase(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
    db.setHostName(qEnvironmentVariable("ZV_MYSQL_HOST"));
    db.setPort(qEnvironmentVariableIntValue("ZV_MYSQL_PORT"));
    db.setDatabaseName(qEnvironmentVariable("ZV_MYSQL_DB"));
    db.setUserName(qEnvironmentVariable("ZV_MYSQL_USER"));
    db.setPassword(qEnvironmentVariable("ZV_MYSQL_PASSWORD"));
    return db;
}

bool runOn(const QString &database, const QString &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = database;
    return sqlite.exectran(sql.toUtf8());
}

QString readOn(const QString &database, const QString &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = database;
    return sqlite.readquery(sql, ",", "|");
}

// The captions of the room menu's enabled entries, sorted.
QStringList enabledEntries(Zvproxymenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->findChildren<QAction *>()) {
        if (action->isEnabled())
            texts << action->text();
    }
    texts.sort();
    return texts;
}

} // namespace

class tst_MainWindowCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

    bool savedBackserver = false;
    int savedBackdata = 0;

    // The demo room with `students` candidates (a standby of a main server
    // that does not answer when asked), started as the program starts it.
    std::unique_ptr<MainWindow> startRoom(int students, bool standby, const QString &managerip = "http://127.0.0.1:1/",
                                          bool journal = false)
    {
        // The program folder as the build lays it out (its message table
        // read as the program's start reads it), with the demo room.
        if (!ZvAppTestEnv::copyTree(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath(), env->programDir.path())
            || !env->prepareServerFolder(true) || !ZvDemoRoom::writeStandbySecret(env->programDir.path(), kSecret))
            return nullptr;
        commoninstance->init();
        const QString proxy = appdir + "proxy.db";
        bool ready = true;
        if (students == 0)
            ready = runOn(proxy, "delete from Examination_Student");
        for (int n = readOn(proxy, "select count(1) from Examination_Student").toInt() + 1; ready && n <= students; ++n)
            ready = runOn(proxy, QString("insert into Examination_Student(Examination_Student_guid,Examination_Student_code,"
                                         "Examination_Student_pass,Examination_Student_name,Examination_Student_sex,"
                                         "Examination_Student_examBatchGuid) select 'A100000%1-3333-4C44-8D55-2E66F77A8B0%1',"
                                         "'demo0%1','1','考生%1',1,Examination_Student_examBatchGuid from "
                                         "Examination_Student limit 1")
                                     .arg(n));
        if (!ready || readOn(proxy, "select count(1) from Examination_Student") != QString::number(students))
            return nullptr;
        // The room's exam control with the standby journal on.
        if (journal && !runOn(proxy, "update Examination_examrtactics set examstate="
                                     "replace(examstate,'</examstate>','<backdata>1</backdata></examstate>')"))
            return nullptr;
        if (standby) {
            QByteArray settings;
            if (!ZvCommon::getByteFromFile(appdir + "client.xml", settings))
                return nullptr;
            settings.replace("<managerip></managerip>", "<managerip>" + managerip.toUtf8() + "</managerip>");
            if (!writeBytes(appdir + "client.xml", settings))
                return nullptr;
        }
        qputenv("ZV_ROOM_CONFIRM", "1");
        auto w = std::make_unique<MainWindow>();
        const bool started = w->initui() && w->initdata();
        qunsetenv("ZV_ROOM_CONFIRM");
        return started ? std::move(w) : nullptr;
    }

private slots:
    void init()
    {
        env.reset(new ZvAppTestEnv);
        qputenv("ZV_DRIVES", (env->programDir.path() + "/drives").toLocal8Bit());
        savedBackserver = isbackserver;
        savedBackdata = backdataflag;
    }
    void cleanup()
    {
        env.reset();
        qunsetenv("ZV_DRIVES");
        isbackserver = savedBackserver;
        backdataflag = savedBackdata;
    }

    // 清空数据 on the running room: only with nobody in the exam and nothing
    // waiting for upload, and after 确定; then the data are reset, client.xml
    // goes, the program ends and its next start shows the set-up page.
    void testClearingTheRoomData_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("shown");
        const QString ask = "确定要清空考试数据？";
        QTest::newRow("nobody in the exam, nothing waiting") << "clear" << QStringList({ask, "清空成功，请重启考试代理！"});
        QTest::newRow("取消") << "refuse" << QStringList(ask);
        QTest::newRow("a candidate in the exam") << "inexam" << QStringList("有学生处于在考中，当前无法清空数据。");
        QTest::newRow("three messages waiting") << "outbox" << QStringList("待处理消息不为0，请稍后重试。");
        QTest::newRow("proxy.db cannot be replaced")
            << "locked" << QStringList({ask, "清空失败，请重启考试代理后重试！"});
    }

    void testClearingTheRoomData()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, shown);
        std::unique_ptr<MainWindow> w = startRoom(3, false);
        QVERIFY(w);
        const QString proxy = appdir + "proxy.db";
        if (kind == "inexam")
            QVERIFY(runOn(proxy, "update Examination_Student set Examination_Student_dbstate=1 where "
                                 "Examination_Student_code='20260002'"));
        if (kind == "outbox")
            QVERIFY(runOn(proxy, "insert into RuRA_Message_Message(RuRA_Message_Message_guid) values ('m1'),('m2'),('m3')"));
        QVERIFY(writeBytes(appdir + "zvproxydata/db/W.db", "answers"));
        ImmutableFile locked;
        if (kind == "locked" && !locked.set(proxy))
            QSKIP("chattr +i is not available on this file system");
        ModalCloser closer(w.get());
        closer.refuseAt = kind == "refuse" ? 0 : -1;
        w->proxymenu->clearaction->trigger();
        QCOMPARE(closer.texts, shown);
        const bool cleared = kind == "clear";
        QCOMPARE(w->quitting, cleared);
        QCOMPARE(QFile::exists(appdir + "client.xml"), !cleared);
        QCOMPARE(readOn(proxy, "select count(1) from Examination_Student"), QString(cleared ? "0" : "3"));
        // The answers stay in place, or go aside whole with the cleared room;
        // a reset that cannot replace proxy.db leaves the room as it was.
        QCOMPARE(QFile::exists(appdir + "zvproxydata/db/W.db"), !cleared);
        const QStringList aside = QDir(appdir + "resetback").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (!cleared)
            return;
        QCOMPARE(aside.size(), 1);
        QByteArray kept;
        QVERIFY(ZvCommon::getByteFromFile(appdir + "resetback/" + aside.first() + "/db/W.db", kept));
        QCOMPARE(kept, QByteArray("answers"));
        QVERIFY(!w->proxymenu->syncaction->isEnabled());
        closer.timer.stop();
        w.reset();
        MainWindow again;
        QVERIFY(again.initui());
        QVERIFY(again.initdata());
        QTRY_VERIFY(again.webview->url().toString().endsWith("zvproxydata/setroom-step1.html"));
        QVERIFY(!again.ui->menu_data->isEnabled());
    }

    // 切换管理机 on a standby: only when its management machine does not
    // answer, after 确定 and with candidates of its own; then client.xml
    // names no management machine, the paper pool goes, the program ends and
    // its next start serves as the room's main server.
    void testStandbyTakesOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("students");
        QTest::addColumn<QStringList>("shown");
        const QString ask = "确定要切换为管理机？";
        QTest::newRow("management machine stopped") << "stopped" << 3 << QStringList({ask, "切换成功,请重新启动考试代理。"});
        QTest::newRow("取消") << "refuse" << 3 << QStringList(ask);
        QTest::newRow("no candidates") << "stopped" << 0 << QStringList({ask, "本地无学生数据,暂时不支持切换。"});
        QTest::newRow("client.xml cannot be written") << "locked" << 3 << QStringList({ask, "保存配置失败，请重试！"});
        QTest::newRow("management machine running") << "running" << 3 << QStringList("主管理机运行正常无需切换。");
    }

    void testStandbyTakesOver()
    {
        QFETCH(QString, kind);
        QFETCH(int, students);
        QFETCH(QStringList, shown);
        // The room's management machine: the program from a folder of its own.
        QTemporaryDir mainDir, mainTmp;
        QProcess main;
        const quint16 mainPort = ZvAppTestEnv::freePort();
        QString managerip = "http://127.0.0.1:1/";
        if (kind == "running") {
            QVERIFY(env->prepareServerFolder(false));
            QVERIFY(ZvDemoRoom::writeDemoRoom(mainDir.path(), mainPort, env->socketDir.path() + "/content.db", nullptr));
            QVERIFY(ZvDemoRoom::writeStandbySecret(mainDir.path(), kSecret));
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            environment.insert("ZV_ROOM_CONFIRM", "1");
            environment.insert("ZV_APPDIR", mainDir.path());
            environment.insert("TMPDIR", mainTmp.path());
            environment.insert("ZV_LINKPORT", QString::number(ZvAppTestEnv::freePort()));
            main.setProcessEnvironment(environment);
            main.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            main.start(ZvTest::built(ZV_PROXY_PROGRAM), QStringList());
            QVERIFY(main.waitForStarted(10000));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return zvHttpCall(QString("http://127.0.0.1:%1/networkcheck.ashx").arg(mainPort), QString(), false,
                                      5000)
                           == "OK+";
                },
                60000));
            managerip = QString("http://127.0.0.1:%1/").arg(mainPort);
        }
        auto stopMain = qScopeGuard([&] {
            if (main.state() != QProcess::NotRunning) {
                main.terminate();
                if (!main.waitForFinished(30000))
                    main.kill();
            }
        });
        std::unique_ptr<MainWindow> w = startRoom(students, true, managerip);
        QVERIFY(w);
        QCOMPARE(w->netinfo->roomstate, 4);
        QVERIFY(isbackserver);
        QVERIFY(writeBytes(appdir + "zvproxydata/dbback/A.bak", "paper"));
        const QByteArray before = readBytes(appdir + "client.xml");
        ImmutableFile locked;
        if (kind == "locked" && !locked.set(appdir + "client.xml"))
            QSKIP("chattr +i is not available on this file system");
        ModalCloser closer(w.get());
        closer.refuseAt = kind == "refuse" ? 0 : -1;
        w->proxymenu->changemainaction->trigger();
        QCOMPARE(closer.texts, shown);
        const bool switched = kind == "stopped" && students > 0;
        QCOMPARE(w->quitting, switched);
        QCOMPARE(bool(isbackserver), !switched);
        QCOMPARE(w->netinfo->getmanagerip(), switched ? QString() : managerip);
        QCOMPARE(QFile::exists(appdir + "zvproxydata/dbback/A.bak"), !switched);
        TZVProxyBaseNetWorkInfo saved;
        QCOMPARE(saved.Readclientxml(appdir + "client.xml"), QString("+OK"));
        QCOMPARE(saved.getmanagerip(), switched ? QString() : managerip);
        if (!switched) {
            QCOMPARE(readBytes(appdir + "client.xml"), before);
            return;
        }
        closer.timer.stop();
        w.reset();
        qputenv("ZV_ROOM_CONFIRM", "1");
        MainWindow again;
        const bool started = again.initui() && again.initdata();
        qunsetenv("ZV_ROOM_CONFIRM");
        QVERIFY(started);
        QCOMPARE(again.netinfo->roomstate, 3);
        QVERIFY(!isbackserver);
        QVERIFY(!again.proxymenu->changemainaction->isEnabled());
    }

    // 初始化考试状态: the candidates whose answer paper was uploaded (state
    // 4) stand as new ones again, in proxy.db, in the standby journal and in
    // the running room, and their answer databases go; a failing update
    // keeps every answer database.
    void testExamStateReset_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("shown");
        const QString ask = "你确定要初始化考试状态吗？";
        QTest::newRow("two uploaded, one other") << "reset" << QStringList({ask, "初始化考试状态成功。"});
        QTest::newRow("none uploaded") << "none" << QStringList({ask, "初始化考试状态成功。"});
        QTest::newRow("取消") << "refuse" << QStringList(ask);
        QTest::newRow("the update fails") << "fails" << QStringList({ask, "初始化考试状态失败请重试。"});
    }

    void testExamStateReset()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, shown);
        std::unique_ptr<MainWindow> w = startRoom(3, false, QString(), true);
        QVERIFY(w);
        QCOMPARE(int(backdataflag), 1);
        const QString proxy = appdir + "proxy.db";
        // 20260001 and 20260003 handed in and uploaded, 20260002 scored only.
        const QString uploaded = kind == "none" ? "" : "'20260001','20260003'";
        if (!uploaded.isEmpty())
            QVERIFY(runOn(proxy, "update Examination_Student set Examination_Student_dbstate=4,Examination_Student_score=80,"
                                 "Examination_Student_loginip='10.0.0.5' where Examination_Student_code in (" + uploaded + ")"));
        QVERIFY(runOn(proxy, "update Examination_Student set Examination_Student_dbstate=3 where "
                             "Examination_Student_code='20260002'"));
        QStringList answerFiles;
        const QStringList guids =
            readOn(proxy, "select Examination_Student_guid from Examination_Student order by Examination_Student_code")
                .split('|');
        QCOMPARE(guids.size(), 3);
        for (const QString &guid : guids) {
            answerFiles << appdir + "zvproxydata/db/" + guid + ".db";
            QVERIFY(writeBytes(answerFiles.last(), "answers"));
        }
        // The running room holds the candidates as the room load left them.
        const ZvRoomStudent first = ZvWebRoom::room()->student("20260001");
        QVERIFY(first);
        first->Setstate(4);
        if (kind == "fails")
            QVERIFY(runOn(proxy, "create trigger keep before update on Examination_Student begin "
                                 "select raise(abort,'kept'); end"));
        QDir(appdir + "back").removeRecursively();
        QVERIFY(QDir().mkpath(appdir + "back"));
        QVERIFY(w->proxymenu->initstateaction);
        ModalCloser closer(w.get());
        closer.refuseAt = kind == "refuse" ? 0 : -1;
        w->proxymenu->initstateaction->trigger();
        QCOMPARE(closer.texts, shown);
        const bool reset = kind == "reset";
        QCOMPARE(readOn(proxy, "select Examination_Student_code||':'||Examination_Student_dbstate||':'||"
                               "Examination_Student_score||':'||Examination_Student_loginip from Examination_Student "
                               "order by Examination_Student_code"),
                 QString(reset ? "20260001:0:0:|20260002:3:0:|20260003:0:0:"
                               : uploaded.isEmpty() ? "20260001:0:0:|20260002:3:0:|20260003:0:0:"
                                                    : "20260001:4:80:10.0.0.5|20260002:3:0:|20260003:4:80:10.0.0.5"));
        QCOMPARE(QFile::exists(answerFiles.at(0)), !reset);
        QCOMPARE(QFile::exists(answerFiles.at(1)), true);
        QCOMPARE(QFile::exists(answerFiles.at(2)), !reset);
        QCOMPARE(first->Getstate(), reset ? 0 : 4);
        // The standby's journal carries the reset, and only it.
        QStringList journal;
        for (const QFileInfo &entry : QDir(appdir + "back").entryInfoList(QDir::Files))
            journal << QString::fromUtf8(readBytes(entry.filePath()));
        QCOMPARE(journal.size(), reset ? 1 : 0);
        if (reset)
            QVERIFY2(journal.first().contains("'20260001','20260003'"), qPrintable(journal.first()));
    }

    // The entries a started room allows: the main server with no
    // candidates yet, with candidates, and a standby.
    void testMenuStateFollowsTheRoom_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<bool>("standby");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("enabled");
        // Never governed: usable in every room (初始化考试状态 too, once shown).
        const QStringList always = {"关于", "异常处理", "检查更新"};
        QStringList main = always + QStringList({"切换考务中心节点", "标准版", "清空数据", "精简版"});
        QStringList empty = main + QStringList("同步数据");
        QStringList backup = always + QStringList({"切换管理机", "重设管理机IP"});
        main.sort();
        empty.sort();
        backup.sort();
        QTest::newRow("main server, no candidates") << 0 << false << 3 << empty;
        QTest::newRow("main server, five candidates") << 5 << false << 3 << main;
        QTest::newRow("standby") << 0 << true << 4 << backup;
    }

    void testMenuStateFollowsTheRoom()
    {
        QFETCH(int, students);
        QFETCH(bool, standby);
        QFETCH(int, role);
        QFETCH(QStringList, enabled);
        std::unique_ptr<MainWindow> w = startRoom(students, standby);
        QVERIFY(w);
        QCOMPARE(w->netinfo->roomstate, role);
        QCOMPARE(enabledEntries(w->proxymenu), enabled);
        // Shown only after a central login that allows it.
        QVERIFY(!w->proxymenu->initstateaction->isVisible());
        for (QMenu *menu : {w->ui->menu_data, w->ui->menu_tools, w->ui->menu_make, w->ui->menu_help})
            QVERIFY(menu->isEnabled());
    }

    // 重设管理机IP while the download's wizard is open brings it up as it
    // is; with the wizard idle it opens the address page, not modal.
    void testManagementAddressLeavesARunningWizard()
    {
        std::unique_ptr<MainWindow> w = startRoom(0, false);
        QVERIFY(w);
        // An offline room: its download is the import page, which waits.
        w->settingsrecord()->SETdbstate(3);
        ZvproxyflowDialog *wizard = w->proxymenu->flowdialog;
        QVERIFY(wizard);
        struct
        {
            bool seen = false, visible = false, running = false;
            QWidget *page = nullptr;
            QString title;
        } during;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, [&] {
            if (!wizard->isVisible() || during.seen)
                return;
            during.seen = true;
            // The room's entry is off on a main server; its slot is what the
            // entry runs.
            w->proxymenu->setmainip();
            during = {true, wizard->isVisible(), wizard->isrunning, wizard->curpage, wizard->windowTitle()};
            wizard->close();
        });
        driver.start();
        w->proxymenu->syncaction->trigger();
        driver.stop();
        QVERIFY(during.seen);
        QVERIFY(during.visible && during.running);
        QCOMPARE(during.page, static_cast<QWidget *>(wizard->ui->Import_groupBox));
        QCOMPARE(during.title, QString("数据导入"));
        QVERIFY(!wizard->isrunning);

        w->proxymenu->setmainip();
        QVERIFY(wizard->isVisible() && !wizard->isModal());
        QCOMPARE(static_cast<QWidget *>(wizard->curpage), static_cast<QWidget *>(wizard->ui->groupBox_mainip));
        QCOMPARE(wizard->windowTitle(), QString());
        wizard->close();
    }

    void testMenusHoldTheRoomEntriesEachWithASeparator()
    {
        MainWindow w;
        w.initmenu();
        auto entries = [](QMenu *menu) {
            QStringList texts;
            const QList<QAction *> actions = menu->actions();
            for (int i = 0; i < actions.size(); i += 2) {
                texts << actions.at(i)->text();
                if (i + 1 >= actions.size() || !actions.at(i + 1)->isSeparator())
                    texts << QStringLiteral("(no separator)");
            }
            return texts;
        };
        QCOMPARE(entries(w.ui->menu_tools), QStringList({"切换管理机", "重设管理机IP", "切换考务中心节点", "初始化考试状态",
                                                          "异常处理", "生成客户端升级包", "管理员专用"}));
        QCOMPARE(entries(w.ui->menu_data), QStringList({"同步数据", "清空数据"}));
        QCOMPARE(entries(w.ui->menu_make), QStringList({"精简版", "标准版"}));
        QCOMPARE(entries(w.ui->menu_help), QStringList({"检查更新", "关于"}));
        QVERIFY(!w.proxymenu->initstateaction->isVisible());
        QVERIFY(w.ui->menu_help->actions().last()->isSeparator());
    }

    void testEveryMenuEntryActsOrSaysItIsNotAvailable()
    {
        // Coded messages read the shipped message table.
        const QMap<int, QString> savedTips = commoninstance->tipsmap;
        auto restoreTips = qScopeGuard([&] { commoninstance->tipsmap = savedTips; });
        commoninstance->loadTips(QString::fromUtf8(readBytes(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).path()
                                                             + "/protips.txt"))
                                     .split('\n', Qt::SkipEmptyParts));
        MainWindow w;
        w.initmenu();
        // The message table as far as this process read one.
        auto tip = [](int code) { return commoninstance->tipsmap.value(code, "操作成功"); };
        // Texts shown one after the other are joined by a line end.
        const QMap<QString, QString> expected = {
            // No room here: nothing to take over.
            {"切换管理机", tip(6) + "\n" + tip(7)},
            // Opens the wizard's management-address page (not modal).
            {"重设管理机IP", ""},
            // A new node choice: success when a node of the list answers.
            {"切换考务中心节点", "操作成功|网络异常，连接代理服务器失败，请稍后重试！"},
            {"初始化考试状态", tip(20) + "\n" + tip(18)},
            // Without a central address nothing is asked; the page reloads.
            {"异常处理", ""},
            {"清空数据", tip(10)},
            {"同步数据", "考试代理尚未启动。"},
            // No students in this folder yet.
            {"精简版", "请先同步学生数据！"},
            {"标准版", "请先同步学生数据！"},
            {"检查更新", "请配置好考试服务器后再进行版本检测。"},
            {"关于", "about"},
            {"生成客户端升级包", ""},
            {"管理员专用", "maintenance"},
        };
        int clicked = 0;
        for (QMenu *menu : {w.ui->menu_data, w.ui->menu_tools, w.ui->menu_make, w.ui->menu_help}) {
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                QVERIFY2(expected.contains(action->text()), qPrintable(action->text()));
                ModalCloser closer(&w);
                action->trigger();
                const QString want = expected.value(action->text());
                if (want.contains('|')) {
                    QCOMPARE(closer.texts.size(), 1);
                    QVERIFY2(want.split('|').contains(closer.texts.first()), qPrintable(closer.texts.first()));
                } else {
                    QCOMPARE(closer.texts.join('\n'), want);
                }
                if (action->text() == "重设管理机IP") {
                    QVERIFY(w.proxymenu->flowdialog && w.proxymenu->flowdialog->isVisible());
                    w.proxymenu->flowdialog->close();
                }
                ++clicked;
            }
        }
        QCOMPARE(clicked, expected.size());
        // The update package had no file list: it says so in the text log.
        QVERIFY(w.ui->textEdit->toPlainText().contains("开始生成"));
    }

    void testEveryDeveloperButtonRuns()
    {
        MainWindow w;
        const QString outside = Zvproxymenu::noprogramtext("该工具使用的外部数据库");
        const QMap<QString, QString> messages = {{"pushButton_2", "maintenance"},
                                                 {"pushButton_32", outside},
                                                 {"pushButton_9", outside}};
        const auto buttons = w.findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 14);
        for (QPushButton *button : buttons) {
            w.ui->textEdit->setPlainText("abc");
            w.ui->lineEdit_2->clear();
            ModalCloser closer(&w);
            button->click();
            const QString name = button->objectName();
            QCOMPARE(closer.texts, messages.contains(name) ? QStringList(messages.value(name)) : QStringList());
            if (name == "pushButton_31")
                QCOMPARE(w.ui->textEdit->toPlainText(), QString("YWJj"));
            if (name == "pushButton_5")
                QVERIFY(w.serverport == 80 && w.username == "649407" && w.passwd.isEmpty());
            if (name == "pushButton_11") {
                QCOMPARE(w.ui->lineEdit_2->text(), QString("保存成功"));
                QVERIFY(QFile::exists(env->programDir.path() + "/drives/e/test_html.pdf"));
            }
            if (name == "pushButton_13")
                QVERIFY(w.ui->textEdit->toPlainText().endsWith("图片数量:0\n更新结束"));
        }
    }

    void testEncryptButtonsShowTheCipherAnswer()
    {
        MainWindow w;
        w.ui->textEdit->setPlainText("考生 data");
        w.ui->pushButton_3->click();
        const QString cipher = w.ui->textEdit->toPlainText();
        QVERIFY(cipher != "考生 data");
        w.ui->pushButton_6->click();
        QCOMPARE(w.ui->textEdit->toPlainText(), ZvCommon::Decrydata(cipher));
    }

    void testSaveFileandOpenWritesAndReplaces()
    {
        MainWindow w;
        QVERIFY(w.SaveFileandOpen("a", "<p>一</p>"));
        QVERIFY(w.SaveFileandOpen("a", "<p>二</p>"));
        const QString desktop = ZvServerHost::instance()->desktopFolder();
        QCOMPARE(QString::fromUtf8(readBytes(desktop + "/a.html")), QString("<p>二</p>"));
        QFile::remove(desktop + "/a.html");
    }

    void testShowmsgAppendsTheTextsAsTheyAre()
    {
        MainWindow w;
        w.showmsg(QString());
        QVERIFY(!QFile::exists(appdir + "log.txt"));
        w.showmsg("x");
        w.showmsg("考场y");
        QCOMPARE(QString::fromUtf8(readBytes(appdir + "log.txt")), QString("x考场y"));
    }

    void testUpdatePackageUnpacksToIdenticalFiles()
    {
        const QString app = appdir;
        QVERIFY(QFile::copy(ZvTest::built(ZV_ASSESSMENT_LIBRARY), app + "libProjectzvass.so"));
        QByteArray big;
        for (int i = 0; i < 50000; ++i)
            big += char(i * 7 % 251);
        QVERIFY(writeBytes(app + "JQ.exe", big));
        QVERIFY(writeBytes(app + "web/main.html", "<html>考试</html>"));
        QVERIFY(writeBytes(app + "img/a.png", "PNG\0bytes"));
        QVERIFY(writeBytes(app + "img/sub/b.jpg", QByteArray(3000, 'j')));
        QVERIFY(QDir().mkpath(app + "document/jqupdate"));
        const QByteArray list = "<root><file name=\"JQ\" type=\".exe\" version=\"1.0\" place=\"\\\" update=\"1\"/>"
                                "<file name=\"main\" type=\".html\" version=\"1.0\" place=\"\\web\\\" update=\"0\"/>"
                                "<file name=\"imgdata\" type=\".da\" version=\"1\" place=\"\\\" update=\"1\"/></root>";
        QVERIFY(writeBytes(app + "config/files.xml", list));

        MainWindow w;
        w.checkfilezipdata();
        QCOMPARE(w.ui->textEdit->toPlainText(), QString("开始生成\n生成成功"));
        const QMap<QString, QString> sources = {{"JQ", "JQ.exe"}, {"main", "web/main.html"}, {"imgdata", "imgdata.da"}};
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            QByteArray unpacked;
            QVERIFY2(ZvUpdatePackage::unpack(readBytes(app + "document/jqupdate/" + it.key() + ".txt"), &unpacked),
                     qPrintable(it.key()));
            QCOMPARE(unpacked, readBytes(app + it.value()));
        }
        QTemporaryDir images;
        QVERIFY(ZvDirData::unpackFolder(readBytes(app + "imgdata.da"), images.path()));
        QCOMPARE(readBytes(images.path() + "/a.png"), readBytes(app + "img/a.png"));
        QCOMPARE(readBytes(images.path() + "/sub/b.jpg"), readBytes(app + "img/sub/b.jpg"));
        const QString manifest = QString::fromUtf8(readBytes(app + "document/jqupdate/version.xml"));
        QVERIFY(manifest.contains("name=\"main\"") && manifest.contains("\n    <file"));

        // Unchanged entries are not packed again; a raised version is.
        QFile::remove(app + "document/jqupdate/JQ.txt");
        QFile::remove(app + "document/jqupdate/main.txt");
        QVERIFY(writeBytes(app + "config/files.xml", QByteArray(list).replace("version=\"1.0\" place=\"\\web", "version=\"1.1\" place=\"\\web")));
        w.checkfilezipdata();
        QVERIFY(!QFile::exists(app + "document/jqupdate/JQ.txt"));
        QVERIFY(QFile::exists(app + "document/jqupdate/main.txt"));

        // A mandatory file that cannot be packed ends the run; the manifest stays.
        const QByteArray before = readBytes(app + "document/jqupdate/version.xml");
        QVERIFY(QFile::remove(app + "JQ.exe"));
        QVERIFY(writeBytes(app + "config/files.xml", QByteArray(list).replace("version=\"1.0\" place=\"\\\"", "version=\"2.0\" place=\"\\\"")));
        w.ui->textEdit->clear();
        w.checkfilezipdata();
        QCOMPARE(w.ui->textEdit->toPlainText(), QString("开始生成\n压缩文件出错"));
        QCOMPARE(w.errmsg, QString("压缩文件出错"));
        QCOMPARE(readBytes(app + "document/jqupdate/version.xml"), before);
    }

    void testImageRepairFixesBrokenRowsOnly()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server");
        const QString connection = "server=" + qEnvironmentVariable("ZV_MYSQL_HOST") + ";port="
                                   + qEnvironmentVariable("ZV_MYSQL_PORT") + ";database=" + qEnvironmentVariable("ZV_MYSQL_DB")
                                   + ";user=" + qEnvironmentVariable("ZV_MYSQL_USER") + ";password="
                                   + qEnvironmentVariable("ZV_MYSQL_PASSWORD");
        {
            QSqlDatabase db = testDatabase("imagefixture");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("drop table if exists CMS_Image"));
            QVERIFY(q.exec("create table CMS_Image(CMS_Image_guid varchar(40) primary key, CMS_Image_content longblob)"));
            QVERIFY(q.prepare("insert into CMS_Image values(?,?)"));
            const QList<QPair<QString, QByteArray>> rows = {{"BROKEN1", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
                                                            {"GOOD1", QByteArray("iVBORw0KGgo=")},
                                                            {"BROKEN2", QByteArray("GIF89a\x01\0")}};
            for (const auto &row : rows) {
                q.addBindValue(row.first);
                q.addBindValue(row.second);
                QVERIFY(q.exec());
            }
        }
        QSqlDatabase::removeDatabase("imagefixture");
        QVERIFY(writeBytes(appdir + "config/security.ini",
                           ("[imagerepair]\ndbtype=MYSQL\nconnection=\"" + connection + "\"\n").toUtf8()));
        QCOMPARE(MainWindow::imagerepairkind(), QString("MYSQL"));
        MainWindow w;
        w.ui->pushButton_13->click();
        w.ui->pushButton_13->click(); // a second run changes nothing more
        const QStringList lines = w.ui->textEdit->toPlainText().split('\n');
        QCOMPARE(lines.mid(0, 9), QStringList({"图片数量:3", "-----------------", "BROKEN1更新成功", "-----------------",
                                               "BROKEN2更新成功", "-----------------", "GOOD1无需更新", "更新结束",
                                               "图片数量:3"}));
        QCOMPARE(lines.count("更新结束"), 2);
        QVERIFY(!lines.mid(8).join('|').contains("更新成功"));

        QSqlDatabase db = testDatabase("imagecheck");
        QVERIFY(db.open());
        {
            QSqlQuery q("select CMS_Image_guid,CMS_Image_content from CMS_Image order by 1", db);
            QMap<QString, QByteArray> content;
            while (q.next())
                content.insert(q.value(0).toString(), q.value(1).toByteArray());
            QCOMPARE(QByteArray::fromBase64(content.value("BROKEN1")), QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
            QCOMPARE(QByteArray::fromBase64(content.value("BROKEN2")), QByteArray("GIF89a\x01\0"));
            QCOMPARE(content.value("GOOD1"), QByteArray("iVBORw0KGgo="));
            QSqlQuery drop("drop table CMS_Image", db);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("imagecheck");
    }

    void testBase64TextIsRecognised_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("base64");
        QTest::newRow("jpeg bytes") << QByteArray("\xFF\xD8\xFF\xE0", 4) << false;
        QTest::newRow("text of a png") << QByteArray("iVBORw0KGgo=") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("length not a multiple of four") << QByteArray("abcde") << false;
        QTest::newRow("padding inside") << QByteArray("ab=c") << false;
        QTest::newRow("blank") << QByteArray("ab c") << false;
    }

    void testBase64TextIsRecognised()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, base64);
        QCOMPARE(ZvImageRepair::isBase64Text(content), base64);
    }
};

ZV_TEST(tst_MainWindowCommands)
#include "tst_mainwindowcommands.moc"
