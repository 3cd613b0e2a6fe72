// A school sets up its room from an empty program folder: ZVProxy started
// from a copy of its folder as its own process on a private X display, the
// set-up pages typed into and clicked with xdotool, against the central
// stand-in (its room 301机房, account 100001, and the room's standby
// account 100001b, under which a standby serves as the room's 100001). What
// the window shows is read as its user copies it: the page's text selected
// with the mouse and copied (ctrl+c), then pasted from the display.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvapptestenv.h"

#include "ui_zvproxyflowdialog.h"
#include "zvcentralprocess.h"
#include "zvdemoroom.h"
#include "zvhttpcall.h"
#include "zvproxydb.h"
#include "zvproxyflowdialog.h"
#include "zvroomrebuild.h"
#include "zvxselection.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <csignal>
#include <memory>
#include <sys/statvfs.h>

#include "../../client/zvxdisplay.h"

namespace {

const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
const char kAdmin[] = "7A3F0C11-2B44-4E55-8D66-9E7788AA0B01";
const char kTitle[] = "诺维考试代理";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The element texts of client.xml by name; empty when it is missing.
QMap<QString, QString> clientXml(const QString &folder, int *count = nullptr)
{
    QMap<QString, QString> values;
    QDomDocument doc;
    if (!doc.setContent(fileBytes(folder + "/client.xml")))
        return values;
    int n = 0;
    for (QDomElement each = doc.documentElement().firstChildElement(); !each.isNull();
         each = each.nextSiblingElement(), ++n)
        values.insert(each.tagName(), each.text());
    if (count)
        *count = n;
    return values;
}

// One room server: a copy of the program folder, its own TMPDIR and ports.
// A program on a disk of its own (a small file system in a mount namespace
// of its own) runs from `mounted`, seen from here through its process.
struct Server
{
    QTemporaryDir folder;
    QTemporaryDir tmp;
    QTemporaryDir mounted;
    bool ownDisk = false;
    QProcess process;
    quint16 port = 0;
    QString window;

    QString path(const QString &relative) const
    {
        if (ownDisk)
            return QString("/proc/%1/root%2/%3").arg(process.processId()).arg(mounted.path(), relative);
        return folder.path() + "/" + relative;
    }

    QByteArray get(const QString &relative, const QString &host = "127.0.0.1") const
    {
        return zvHttpCall(QString("http://%1:%2%3").arg(host).arg(port).arg(relative), QString(), false, 10000);
    }

    ~Server() { stop(); }

    void stop()
    {
        if (process.state() != QProcess::NotRunning && !ZvTest::stopProxy(process)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

} // namespace

class tst_SetupPages : public QObject
{
    Q_OBJECT

    QTemporaryDir centraldata;
    ZvCentralProcess central;
    ZvClientTest::XDisplay display;

    QByteArray control(const QString &path, const QString &body = QString())
    {
        return zvHttpCall(central.url(path), body, true, 10000);
    }

    QStringList requestPaths()
    {
        QStringList paths;
        for (const QJsonValue &each : QJsonDocument::fromJson(control("zvtest/requests")).array())
            paths << each.toObject().value("method").toString() + " " + each.toObject().value("path").toString();
        return paths;
    }

    int signOns() { return control("zvtest/time/requests").mid(3).toInt(); }

    bool keys(const QStringList &names)
    {
        return !display.xdo(QStringList{"key", "--delay", "120"} + names).isNull();
    }

    bool type(const QString &text) { return !display.xdo({"type", "--delay", "20", text}).isNull(); }

    // Lets the page that the last key opened load (the pages show no sign
    // outside the window).
    static void settle() { QTest::qWait(1500); }

    // A copy of the program folder with a free HTTP port (and the room's
    // standby secret when given), the program started from it; its window
    // shown. With diskBytes the folder lies on a file system of that size
    // of its own (a tmpfs in a mount namespace of the program's own).
    void start(Server &server, bool confirm = false, const QString &secret = QString(), qint64 diskBytes = 0)
    {
        if (!QFile::exists(server.folder.path() + "/ZVProxy")) {
            QVERIFY(ZvAppTestEnv::copyTree(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath(),
                                           server.folder.path()));
            server.port = ZvAppTestEnv::freePort();
            QFile port(server.path("serverport.txt"));
            QVERIFY(port.open(QIODevice::WriteOnly) && port.write(QByteArray::number(server.port)) > 0);
            if (!secret.isEmpty())
                QVERIFY(ZvDemoRoom::writeStandbySecret(server.folder.path(), secret));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ZV_APPDIR");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display.name);
        environment.insert("TMPDIR", server.tmp.path());
        environment.insert("ZV_LINKPORT", QString::number(ZvAppTestEnv::freePort()));
        if (confirm)
            environment.insert("ZV_ROOM_CONFIRM", "1"); // the saved room confirmed as it is
        server.process.setProcessEnvironment(environment);
        server.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.process.setWorkingDirectory(server.folder.path());
        if (diskBytes > 0) {
            server.ownDisk = true;
            server.process.start("unshare",
                                 {"-rm", "sh", "-c",
                                  "mount -t tmpfs -o size=$2 tmpfs \"$0\" && cp -a \"$1/.\" \"$0/\" && cd \"$0\" "
                                  "&& exec ./ZVProxy",
                                  server.mounted.path(), server.folder.path(), QString::number(diskBytes)});
        } else {
            server.process.start(server.path("ZVProxy"), QStringList());
        }
        QVERIFY(server.process.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return server.get("/networkcheck.ashx") == "OK+"; }, 60000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                server.window = display.xdo({"search", "--all", "--onlyvisible", "--pid", QString::number(server.process.processId()),
                                             "--name", QString("^") + kTitle});
                return !server.window.isEmpty();
            },
            30000));
        server.window = server.window.split('\n').last();
        settle();
    }

    // Windows of the server's process now on screen.
    QStringList windows(const Server &server)
    {
        return display.xdo({"search", "--onlyvisible", "--pid", QString::number(server.process.processId())})
            .split('\n', Qt::SkipEmptyParts);
    }

    // The text of the page the window shows, as its user copies it: the
    // page selected with the mouse from its top left down past its foot
    // (held there while the page scrolls to its end), ctrl+c, and pasted.
    // (A click first clears an earlier selection: a press on selected text
    // would drag that text away instead.)
    QString pageText(const Server &server)
    {
        const QSize size = display.size(server.window);
        if (size.isEmpty())
            return QString();
        const QString x = QString::number(size.width() - 40);
        const QString y = QString::number(size.height() - 4);
        display.xdo({"mousemove", "--window", server.window, "20", "45", "click", "1"});
        QTest::qWait(300);
        display.xdo({"mousedown", "1", "mousemove", "--window", server.window, "300", "200", "mousemove", "--window",
                     server.window, x, y});
        QTest::qWait(1500);
        display.xdo({"mouseup", "1"});
        keys({"ctrl+c"});
        return ZvXSelection::clipboard(display.name);
    }

    // The page of the window holds every text of want, waited for.
    bool pageShows(const Server &server, const QStringList &want, QString *seen = nullptr)
    {
        QString text;
        const bool shown = QTest::qWaitFor(
            [&] {
                text = pageText(server);
                return std::all_of(want.cbegin(), want.cend(), [&](const QString &w) { return text.contains(w); });
            },
            30000);
        if (seen)
            *seen = text;
        return shown;
    }

    // A click along the menu bar, item after item; true when one opened its
    // menu (which is closed again).
    bool anyMenuOpens(const Server &server)
    {
        for (int x = 8; x < 330; x += 14) {
            const QStringList before = windows(server);
            if (!display.click(server.window, QPoint(x, 10)))
                return false;
            const bool opened = QTest::qWaitFor(
                [&] {
                    const QStringList now = windows(server);
                    return std::any_of(now.cbegin(), now.cend(), [&](const QString &w) { return !before.contains(w); });
                },
                600);
            if (opened) {
                keys({"Escape"});
                return true;
            }
        }
        return false;
    }

    // A window of the server's process that was not there before and that
    // `is` takes, waited for; empty when none came.
    QString newWindow(const Server &server, const QStringList &before, const std::function<bool(const QString &)> &is,
                      int msecs = 30000)
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString &w : windows(server)) {
                    if (!before.contains(w) && is(w))
                        found = w;
                }
                return !found.isEmpty();
            },
            msecs);
        return found;
    }

    // The set-up wizard newly shown (whatever page: it has the wizard's size).
    QString newWizard(const Server &server, const QStringList &before)
    {
        return newWindow(server, before, [&](const QString &w) { return display.size(w) == QSize(370, 200); });
    }

    // A message of the server newly shown.
    QString newMessage(const Server &server, const QStringList &before, int msecs = 30000)
    {
        return newWindow(server, before, [&](const QString &w) { return display.xdo({"getwindowname", w}) == "Dialog"; },
                         msecs);
    }

    // 确定 of the message the server shows (its button keeps its place at
    // the message's foot whatever the text); false when no message shows.
    bool answerMessage(const Server &server, const QStringList &before)
    {
        const QString message = newMessage(server, before);
        if (message.isEmpty())
            return false;
        const QSize size = display.size(message);
        return display.click(message, QPoint(size.width() - 39, size.height() - 28));
    }

    // An entry of the tools menu (工具箱, beside 数据管理) chosen with the
    // keyboard: the data menu opened, Right (which opens the tools menu on
    // its first enabled entry), then Down as often as given.
    bool chooseTool(const Server &server, int downs)
    {
        if (!openDataMenu(server))
            return false;
        QStringList names{"Right"};
        for (int i = 0; i < downs; ++i)
            names << "Down";
        return keys(names + QStringList{"Return"});
    }

    // 数据管理 (the menu bar's first menu) clicked; true when its menu opened.
    // (A click that opened nothing is given again, at most twice: a click
    // can fall while the window takes the focus back.)
    bool openDataMenu(const Server &server, int tries = 3)
    {
        const QStringList before = windows(server);
        for (int i = 0; i < tries; ++i) {
            // Without --sync: the pointer may already stand there.
            if (display.xdo({"mousemove", "--window", server.window, QString::number(30 + i), "10", "click", "1"}).isNull())
                return false;
            if (QTest::qWaitFor(
                    [&] {
                        const QStringList now = windows(server);
                        return std::any_of(now.cbegin(), now.cend(), [&](const QString &w) { return !before.contains(w); });
                    },
                    5000))
                return true;
        }
        return false;
    }

    // A room set up online for the stand-in's room without its data yet
    // (proxy.db fresh, 同步数据 on), confirmed at the start; on a disk of
    // diskBytes of its own when given.
    void startRoomWithoutData(Server &server, qint64 diskBytes = 0)
    {
        QVERIFY(ZvAppTestEnv::copyTree(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath(),
                                       server.folder.path()));
        server.port = ZvAppTestEnv::freePort();
        QVERIFY(ZvDemoRoom::writeDemoRoom(server.folder.path(), server.port,
                                          QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath() + "/data.db",
                                          nullptr, central.url(QString())));
        QVERIFY(ZvProxyDb::create(server.folder.path() + "/proxy.db"));
        start(server, true, QString(), diskBytes);
    }

    // Steps 1 to 3 typed: the data source, the account (a wrong password
    // first when asked), the last room and address of the lists, and the
    // management address when given.
    void setUp(Server &server, bool offline, const QString &account, const QString &password,
               const QString &manager = QString(), const QString &wrong = QString())
    {
        // Step 1: a click on the page, the choice, 下一步.
        QVERIFY(display.click(server.window, QPoint(30, 120)));
        QVERIFY(keys(offline ? QStringList{"Tab", "Down", "Tab", "Return"} : QStringList{"Tab", "Tab", "Return"}));
        settle();
        // Step 2: the account field has the focus.
        const int before = signOns();
        QVERIFY(type(account) && keys({"Tab"}));
        QVERIFY(type(wrong.isEmpty() ? password : wrong) && keys({"Tab"}));
        QVERIFY(type(central.url(QString()).mid(7)) && keys({"Return"}));
        QVERIFY(QTest::qWaitFor([&] { return signOns() == before + 1; }, 30000));
        if (!wrong.isEmpty()) {
            // Refused: the page stays, nothing saved; the right password then.
            settle();
            QVERIFY(!QFile::exists(server.path("client.xml")));
            QVERIFY(keys({"shift+Tab", "ctrl+a"}) && type(password) && keys({"Return"}));
            QVERIFY(QTest::qWaitFor([&] { return signOns() == before + 2; }, 30000));
        }
        settle();
        // Step 3: the room list has the focus; the last room and address.
        QVERIFY(keys({"End", "Tab", "End", "Tab"}));
        if (!manager.isEmpty())
            QVERIFY(type(manager) && keys({"Tab"}));
        QVERIFY(keys({"Return"}));
    }

    // Candidate 20260001 of the stand-in logs in, gets a paper and hands in.
    void sitTheExam(const Server &server)
    {
        const QString who = "usercode=20260001&userpasswd=123456";
        QByteArray login;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         login = server.get("/loginuser.ashx?" + who);
                         return login == "+OK/student/studentindex.html";
                     },
                     90000),
                 login.constData());
        QCOMPARE(server.get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QJsonObject paper = QJsonDocument::fromJson(server.get("/student/getpaperdata.ashx?" + who)).object();
        QVERIFY(!paper.value("data").toObject().value("questionlist").toArray().isEmpty());
        const QJsonObject handed =
            QJsonDocument::fromJson(server.get("/student/commitpaper.ashx?" + who)).object();
        QCOMPARE(handed.value("result").toBool(), true);
    }

    // 数据管理 → 同步数据 → 开始同步 clicked; the run reports its success
    // to the stand-in and the wizard closes.
    void synchronise(const Server &server)
    {
        const QPoint syncButton = wizardPoint(false, "ptn_syndata");
        QVERIFY(!syncButton.isNull());
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
        QVERIFY(openDataMenu(server));
        QVERIFY(keys({"Down", "Return"}));
        const QString wizard = display.window("数据同步");
        QVERIFY(!wizard.isEmpty());
        QCOMPARE(display.size(wizard), QSize(370, 200));
        QVERIFY(display.click(wizard, syncButton));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return requestPaths().contains("POST appcode/Monitor/Success", Qt::CaseInsensitive); },
                     120000),
                 qPrintable(requestPaths().join("; ")));
        QVERIFY(QTest::qWaitFor(
            [&] { return display.xdo({"search", "--onlyvisible", "--name", "^数据同步"}).isEmpty(); }, 30000));
    }

    enum class Page { Sync, Import, ManagerAddress };

    // Where a button or field of the wizard's page sits: its form built here alike.
    static QPoint wizardPoint(bool import, const char *name)
    {
        return wizardPoint(import ? Page::Import : Page::Sync, name);
    }

    static QPoint wizardPoint(Page page, const char *name)
    {
        ZvproxyflowDialog form;
        if (page == Page::Import)
            form.showimportpage();
        else if (page == Page::ManagerAddress)
            form.showmainippage();
        else
            form.showsyncpage();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return QPoint();
        auto *widget = form.findChild<QWidget *>(name);
        return widget ? widget->mapTo(&form, widget->rect().center()) : QPoint();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ZvAppTestEnv::copyTree(ZvTest::buildDir() + "/tools/central/demo", centraldata.path()));
        QVERIFY(central.start({"--data", centraldata.path()}));
        QVERIFY(!display.start().isEmpty());
    }

    // Online: step 1 with the menus off, a wrong password refused, the
    // room saved; 同步数据 → 开始同步, a candidate sits the exam and the
    // score reaches the stand-in; restarted, the room is confirmed and served.
    void testOnlineSetUpSyncAndExam()
    {
        Server server;
        start(server);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFile::exists(server.path("client.xml")));
        QVERIFY(!anyMenuOpens(server)); // every menu is off during the set-up, 帮助 too
        setUp(server, false, "100001", "demo301", QString(), "wrongpw");
        if (QTest::currentTestFailed())
            return;
        // 完成 shows the room's teacher page, signed on with the room's account.
        QString seen;
        QVERIFY2(pageShows(server, {"监考管理", "考试场次"}, &seen), qPrintable(seen));
        QVERIFY2(!seen.contains("考号\n"), qPrintable(seen));
        int count = 0;
        QVERIFY(QTest::qWaitFor([&] { return !clientXml(server.folder.path(), &count).isEmpty(); }, 30000));
        const QMap<QString, QString> saved = clientXml(server.folder.path(), &count);
        QCOMPARE(count, 25);
        QCOMPARE(saved.value("roomname"), QString("301机房"));
        QCOMPARE(saved.value("roomguid"), QString(kRoom));
        QCOMPARE(saved.value("dbstate"), QString("0"));
        QCOMPARE(saved.value("managerip"), QString());
        QVERIFY2(QRegularExpression(QString("^http://[0-9.]+:%1/$").arg(server.port)).match(saved.value("localip")).hasMatch(),
                 qPrintable(saved.value("localip")));

        // The menus are on: 同步数据 → 开始同步.
        synchronise(server);
        if (QTest::currentTestFailed())
            return;
        sitTheExam(server);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return requestPaths().contains("POST AppCode/UploadData/Uploadscore", Qt::CaseInsensitive);
                     },
                     120000),
                 qPrintable(requestPaths().join("; ")));

        // Restarted: the saved room is confirmed with the stand-in and served.
        server.stop();
        QCOMPARE(server.process.exitCode(), 0);
        const int before = signOns();
        start(server, true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(signOns() > before);
        QCOMPARE(server.get("/loginuser.ashx?usercode=20260002&userpasswd=234567"),
                 QByteArray("+OK/student/studentindex.html"));
    }

    // Offline: the same steps; 同步数据 opens 数据导入, the import file
    // goes in and a candidate sits the exam.
    void testOfflineSetUpImportAndExam()
    {
        QTemporaryDir work;
        const QString file = work.path() + "/exam.db";
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(ZvTest::built(ZV_SCHOOLDB_PROGRAM), {centraldata.path(), "--import", file});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);

        Server server;
        start(server);
        if (QTest::currentTestFailed())
            return;
        setUp(server, true, "100001", "demo301");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([&] { return !clientXml(server.folder.path()).isEmpty(); }, 30000));
        QCOMPARE(clientXml(server.folder.path()).value("dbstate"), QString("1"));

        const QPoint field = wizardPoint(true, "lineEdit_File");
        const QPoint go = wizardPoint(true, "pushButton_6");
        QVERIFY(!field.isNull() && !go.isNull());
        QVERIFY(openDataMenu(server));
        QVERIFY(keys({"Down", "Return"}));
        const QString wizard = display.window("数据导入");
        QVERIFY(!wizard.isEmpty());
        QVERIFY(display.typeInto(wizard, field, file));
        QVERIFY(display.click(wizard, go));
        QVERIFY(QTest::qWaitFor(
            [&] { return display.xdo({"search", "--onlyvisible", "--name", "^数据导入"}).isEmpty(); }, 60000));
        sitTheExam(server);
    }

    // Standby: a second server on 127.0.0.2 signs on with the standby
    // account and serves as the room's account; step 3 refuses its own
    // address as the management machine, then takes the first server's
    // (synchronised), whose teacher page then shows in its window; client.xml
    // names it and the standby mirrors its data. SIGTERM with the
    // management-address page open ends it; 重设管理机IP shows that teacher
    // page again. With the main server stopped, 切换管理机 makes it the
    // room's server: restarted, it admits a candidate whose score reaches
    // the stand-in.
    void testStandbySetUpAndTakeOver()
    {
        const QString secret = "room-301-standby"; // the same on both machines
        Server main;
        start(main, false, secret);
        if (QTest::currentTestFailed())
            return;
        setUp(main, false, "100001", "demo301");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([&] { return !clientXml(main.folder.path()).isEmpty(); }, 30000));
        synchronise(main);
        if (QTest::currentTestFailed())
            return;
        const QString manager = QString("127.0.0.2:%1").arg(main.port);
        Server standby;
        start(standby, false, secret);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
        // Its own address first: refused on the page, nothing saved.
        setUp(standby, false, "100001b", "demo301b", QString("127.0.0.1:%1").arg(standby.port));
        if (QTest::currentTestFailed())
            return;
        // The page tells why, for 3 s: 完成 again (a click on the page puts
        // the keyboard before its first list), and the page selected and
        // copied by events queued behind it, which the page takes only once
        // it has answered 完成, however slow the machine.
        QString seen;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QSize size = display.size(standby.window);
                         display.xdo({"mousemove", "--window", standby.window, "20", "45", "click", "1",
                                      "key", "--delay", "120", "Tab", "Tab", "Tab", "Tab", "Return",
                                      "mousedown", "1", "mousemove", "--window", standby.window, "300", "200",
                                      "mousemove", "--window", standby.window, QString::number(size.width() - 40),
                                      QString::number(size.height() - 4), "sleep", "1", "mouseup", "1",
                                      "key", "ctrl+c"});
                         seen = ZvXSelection::clipboard(display.name);
                         return seen.contains("管理机地址不能是本机地址。");
                     },
                     30000),
                 qPrintable(seen));
        QVERIFY(!QFile::exists(standby.path("client.xml")));
        // The management machine's address instead (the lists, then its field).
        QVERIFY(keys({"Tab", "Tab", "Tab", "ctrl+a"}) && type(manager) && keys({"Tab", "Return"}));
        QVERIFY(QTest::qWaitFor([&] { return !clientXml(standby.folder.path()).isEmpty(); }, 30000));
        const QMap<QString, QString> saved = clientXml(standby.folder.path());
        QCOMPARE(saved.value("managerip"), "http://" + manager + "/");
        QCOMPARE(saved.value("roomguid"), QString(kRoom));
        QCOMPARE(saved.value("username"), QString("100001"));
        // The management machine's teacher page, its batch listed: it took
        // the account the standby presents as its teacher.
        QVERIFY2(pageShows(standby, {"监考管理", "第一场", "301机房"}, &seen), qPrintable(seen));
        // The standby mirrors the management machine's data.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return ZvTest::onlookerQuery("select Examination_Student_code from Examination_Student order by 1",
                                     standby.path("proxy.db"))
                       == "20260001|20260002|20260003|20260004|20260005";
            },
            60000));

        // 工具箱 → 重设管理机IP: the page opens on its own; SIGTERM ends the program.
        QStringList before = windows(standby);
        QVERIFY(chooseTool(standby, 1));
        QVERIFY(!newWizard(standby, before).isEmpty());
        QVERIFY(ZvTest::stopProxy(standby.process));
        QCOMPARE(standby.process.exitStatus(), QProcess::NormalExit);

        // Restarted, still the standby: 重设管理机IP → the address → 设置.
        start(standby, true);
        if (QTest::currentTestFailed())
            return;
        const QPoint field = wizardPoint(Page::ManagerAddress, "lineEdit_mainip");
        const QPoint set = wizardPoint(Page::ManagerAddress, "pushButton_setmainip");
        QVERIFY(!field.isNull() && !set.isNull());
        before = windows(standby);
        QVERIFY(chooseTool(standby, 1));
        const QString page = newWizard(standby, before);
        QVERIFY(!page.isEmpty());
        QVERIFY(display.typeInto(page, field, manager));
        QVERIFY(display.click(page, set));
        QVERIFY(QTest::qWaitFor([&] { return !windows(standby).contains(page); }, 30000));
        QVERIFY2(pageShows(standby, {"监考管理", "第一场"}, &seen), qPrintable(seen));

        // The main server goes; 切换管理机, confirmed, and the program ends.
        main.stop();
        before = windows(standby);
        QVERIFY(chooseTool(standby, 0));
        QVERIFY(answerMessage(standby, before)); // 确定要切换为管理机？
        // Saved without the management machine, then the second message.
        QVERIFY(QTest::qWaitFor([&] { return clientXml(standby.folder.path()).value("managerip").isEmpty(); }, 30000));
        QVERIFY(answerMessage(standby, before)); // 切换成功,请重新启动考试代理。
        QVERIFY(standby.process.waitForFinished(30000));

        // Restarted as the room's server: a candidate sits the exam and the
        // score reaches the stand-in.
        QVERIFY(control("zvtest/upload/reset").startsWith("+OK"));
        start(standby, true);
        if (QTest::currentTestFailed())
            return;
        sitTheExam(standby);
        if (QTest::currentTestFailed())
            return;
        QByteArray received;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         received = zvHttpCall(central.url("zvtest/upload/received"), QString(), false, 10000);
                         const QJsonArray scores = QJsonDocument::fromJson(received).object().value("scores").toArray();
                         return std::any_of(scores.cbegin(), scores.cend(), [](const QJsonValue &each) {
                             return each.toObject().value("score").toString().startsWith(
                                 "A1000001-3333-4C44-8D55-2E66F77A8B01,");
                         });
                     },
                     150000),
                 received.constData());
    }

    // A stalled download's run, with 开始同步 clicked again and the menu's
    // 同步数据 chosen meanwhile (the keys reach the wizard while it runs):
    // the wizard stays, and when the run ends its message shows and stays
    // until it is answered with the mouse.
    void testStalledRunReportsWhateverWasClicked()
    {
        Server server;
        startRoomWithoutData(server);
        if (QTest::currentTestFailed())
            return;
        const QPoint syncButton = wizardPoint(false, "ptn_syndata");
        QVERIFY(openDataMenu(server));
        QVERIFY(keys({"Down", "Return"}));
        const QString wizard = display.window("数据同步");
        QVERIFY(!wizard.isEmpty());
        QVERIFY(control("zvtest/download/settings", "cut=100").startsWith("+OK"));
        const auto reset = qScopeGuard([this] { control("zvtest/download/reset"); });
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
        QVERIFY(display.click(wizard, syncButton));
        QVERIFY(QTest::qWaitFor([&] { return requestPaths().contains("GET document/config/" + QString(kAdmin) + "/100001.db"); },
                                30000));
        // Again, by the mouse elsewhere first; then the menu and its keys.
        QVERIFY(display.click(wizard, QPoint(20, 100)));
        QVERIFY(display.click(wizard, syncButton));
        const QStringList before = windows(server);
        display.click(server.window, QPoint(30, 10));
        QVERIFY(keys({"Down", "Return", "Escape", "Return", "space"}));
        QVERIFY(windows(server).contains(wizard));
        // The stall ends the run within two watchdog periods; its message
        // shows and stays.
        const QString message = newMessage(server, before, 60000);
        QVERIFY(!message.isEmpty());
        QVERIFY(keys({"Return", "space", "Escape"}));
        QTest::qWait(1000);
        QVERIFY(windows(server).contains(message));
        QCOMPARE(requestPaths().count("POST appcode/DownSchoolDate/Getdbmd5"), 1); // one run
        QVERIFY(answerMessage(server, before));
        QVERIFY(QTest::qWaitFor([&] { return !windows(server).contains(message); }, 10000));
        QVERIFY(windows(server).contains(wizard));
    }

    // A disk too full for the school database: the run ends at once with a
    // message, nothing is downloaded and proxy.db stays. With room for the
    // downloads but not for the new room database beside proxy.db, the run
    // ends with a message after the downloads, proxy.db as it was. With the
    // disk cleared, the next 开始同步 takes the kept files and the room is
    // served. The program folder lies on a small file system of its own.
    void testFullDiskIsReportedAndProxyDbStays()
    {
        QProcess probe;
        probe.start("unshare", {"-rm", "true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("no user and mount namespaces here: a small file system cannot be made");
        Server server;
        startRoomWithoutData(server, 64 * 1024 * 1024);
        if (QTest::currentTestFailed())
            return;
        const QByteArray empty = fileBytes(server.path("proxy.db"));
        QVERIFY(!empty.isEmpty());
        const qint64 school = QFileInfo(centraldata.path() + "/document/config/" + kAdmin + "/100001.db").size();
        const qint64 paper = QFileInfo(centraldata.path() + "/document/paper.db").size();
        QVERIFY(school > 0 && paper > 0);

        // Fills the disk, leaving `left` bytes (to a page of 4 KiB).
        const QString filler = server.path("filler");
        auto fillLeaving = [&](qint64 left) {
            QFile::remove(filler);
            QFile file(filler);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return false;
            const QByteArray block(64 * 1024, 'x');
            for (;;) {
                // statvfs of the path itself: the mount table read here is not the program's.
                struct statvfs disk;
                if (::statvfs(QFile::encodeName(server.path("")).constData(), &disk) != 0)
                    return false;
                const qint64 spare = (qint64(disk.f_bavail) * qint64(disk.f_frsize) - left) / 4096 * 4096;
                if (spare <= 0)
                    return true;
                if (file.write(block.constData(), qMin<qint64>(spare, block.size())) <= 0)
                    return left == 0;
            }
        };
        const QPoint syncButton = wizardPoint(false, "ptn_syndata");
        auto runSync = [&](const QString &wizard) {
            QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
            const QStringList before = windows(server);
            QVERIFY(display.click(wizard, syncButton));
            QVERIFY(answerMessage(server, before));
        };

        QVERIFY(fillLeaving(0));
        QVERIFY(openDataMenu(server));
        QVERIFY(keys({"Down", "Return"}));
        const QString wizard = display.window("数据同步");
        QVERIFY(!wizard.isEmpty());
        runSync(wizard);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!requestPaths().contains("GET document/config/" + QString(kAdmin) + "/100001.db"));
        QVERIFY(!QFile::exists(server.path("stuinfodb")) || QFileInfo(server.path("stuinfodb")).size() == 0);
        QCOMPARE(fileBytes(server.path("proxy.db")), empty);

        // Room for both downloads, not for the room database made of them.
        QVERIFY(fillLeaving(school + paper + (school + paper) / 2));
        runSync(wizard);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(requestPaths().contains("GET document/paper.db"));
        QCOMPARE(QFileInfo(server.path("stuinfo.db")).size(), school);
        QCOMPARE(QFileInfo(server.path("paper.db")).size(), paper);
        QVERIFY(!QFile::exists(server.path(ZvRoomRebuild::workingName())));
        QCOMPARE(fileBytes(server.path("proxy.db")), empty);

        // Cleared: the kept files make the room.
        QVERIFY(QFile::remove(filler));
        QVERIFY(control("zvtest/requests/reset").startsWith("+OK"));
        QVERIFY(display.click(wizard, syncButton));
        QVERIFY(QTest::qWaitFor([&] { return !windows(server).contains(wizard); }, 60000));
        QVERIFY(!requestPaths().contains("GET document/paper.db"));
        QVERIFY(QTest::qWaitFor(
            [&] { return server.get("/loginuser.ashx?usercode=20260002&userpasswd=234567") == "+OK/student/studentindex.html"; },
            30000));
        server.stop();
    }
};

ZV_TEST(tst_SetupPages)
#include "tst_setuppages.moc"
