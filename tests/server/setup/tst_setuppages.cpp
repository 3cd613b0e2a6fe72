// A school sets up its room from an empty program folder: ZVProxy started
// from a copy of its folder as its own process on a private X display, the
// set-up pages typed into and clicked with xdotool, against the central
// stand-in (its room 301机房, account 100001, and the room's standby
// account 100001b).
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvapptestenv.h"

#include "ui_zvproxyflowdialog.h"
#include "zvcentralprocess.h"
#include "zvdemoroom.h"
#include "zvhttpcall.h"
#include "zvproxyflowdialog.h"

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
#include <csignal>
#include <memory>

#include "../../client/zvxdisplay.h"

namespace {

const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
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
struct Server
{
    QTemporaryDir folder;
    QTemporaryDir tmp;
    QProcess process;
    quint16 port = 0;
    QString window;

    QString path(const QString &relative) const { return folder.path() + "/" + relative; }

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
    // shown.
    void start(Server &server, bool confirm = false, const QString &secret = QString())
    {
        if (!QFile::exists(server.path("ZVProxy"))) {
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
        server.process.start(server.path("ZVProxy"), QStringList());
        QVERIFY(server.process.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return server.get("/networkcheck.ashx") == "OK+"; }, 60000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                server.window = display.xdo({"search", "--onlyvisible", "--pid", QString::number(server.process.processId()),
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

    // 数据管理 (the menu bar's first menu) clicked; true when its menu opened.
    bool openDataMenu(const Server &server)
    {
        const QStringList before = windows(server);
        if (!display.click(server.window, QPoint(30, 10)))
            return false;
        return QTest::qWaitFor(
            [&] {
                const QStringList now = windows(server);
                return std::any_of(now.cbegin(), now.cend(), [&](const QString &w) { return !before.contains(w); });
            },
            5000);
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
        QVERIFY(display.click(wizard, syncButton));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return requestPaths().contains("POST appcode/Monitor/Success", Qt::CaseInsensitive); },
                     120000),
                 qPrintable(requestPaths().join("; ")));
        QVERIFY(QTest::qWaitFor(
            [&] { return display.xdo({"search", "--onlyvisible", "--name", "^数据同步"}).isEmpty(); }, 30000));
    }

    // Where a button or field of the wizard's page sits: its form built here alike.
    static QPoint wizardPoint(bool import, const char *name)
    {
        ZvproxyflowDialog form;
        if (import)
            form.showimportpage();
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
        QVERIFY(!openDataMenu(server)); // the menus are off during the set-up
        setUp(server, false, "100001", "demo301", QString(), "wrongpw");
        if (QTest::currentTestFailed())
            return;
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
    // account; step 3 asks for the management machine (the first server,
    // synchronised), which must answer; then client.xml names it and the
    // standby mirrors its data.
    void testStandbySetUp()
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
        setUp(standby, false, "100001b", "demo301b", manager);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([&] { return !clientXml(standby.folder.path()).isEmpty(); }, 30000));
        const QMap<QString, QString> saved = clientXml(standby.folder.path());
        QCOMPARE(saved.value("managerip"), "http://" + manager + "/");
        QCOMPARE(saved.value("roomguid"), QString(kRoom));
        QCOMPARE(saved.value("username"), QString("100001b"));
        // The standby mirrors the management machine's data.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return ZvTest::onlookerQuery("select Examination_Student_code from Examination_Student order by 1",
                                     standby.path("proxy.db"))
                       == "20260001|20260002|20260003";
            },
            60000));
    }
};

ZV_TEST(tst_SetupPages)
#include "tst_setuppages.moc"
