// The room menu's program downloads on the running room (the main window
// started on a demo room folder whose central service is the stand-in,
// itself a process): 检查更新 with the versions and tool downloads the
// service gives, the start-up check (a failed one still serves the room, a
// newer version updates the folder through the update tool and the server
// answers again), 异常处理 with the fix-up program lookups, and the
// admission cards (精简版 / 标准版) from the service's templates.
#include "zvtest.h"
#include "zvapptestenv.h"
#include "zvpackagetooltest.h"
#include "zvproxytest.h"
#include "zvtestfiles.h"

#include "mainwindow.h"
#include "tzvsqlitectrol.h"
#include "mainzipwindow.h"
#include "tzvproxybasenetworkinfo.h"
#include "zvcentralprocess.h"
#include "zvdemoroom.h"
#include "zvhttpcall.h"
#include "zvadmissioncard.h"
#include "zvproxymenu.h"
#include "zvserverhost.h"
#include "zvwebview.h"

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <memory>

namespace {

using ZvTest::readFile;

// A shell script of exactly size bytes (a comment pads it) that writes its
// working folder and arguments into the file marker.
QByteArray script(const QByteArray &marker, int size)
{
    QByteArray text = "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > " + marker + "\n#";
    text += QByteArray(size - text.size() - 1, 'x') + '\n';
    return text;
}

// Ends the programs whose executable lies in folder (the tool and the
// server that the test's update started there), by their ids.
void endProgramsIn(const QString &folder)
{
    const QString base = QDir(folder).canonicalPath() + '/';
    for (int round = 0; round < 2; ++round) {
        QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString dir = it.next();
            bool number = false;
            const int pid = QFileInfo(dir).fileName().toInt(&number);
            if (number && QFileInfo(dir + "/exe").symLinkTarget().startsWith(base))
                ::kill(pid, round == 0 ? SIGTERM : SIGKILL);
        }
        QTest::qWait(round == 0 ? 3000 : 0);
    }
}

// Answers every box of the main window's message dialog and keeps its text.
struct BoxCloser
{
    explicit BoxCloser(std::unique_ptr<MainWindow> *w)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, w] {
            if (*w && (*w)->msgdialog.isVisible()) {
                texts << (*w)->msgdialog.textlabel->text();
                (*w)->msgdialog.okclicked();
            }
        });
        timer.start(20);
    }
    QTimer timer;
    QStringList texts;
};

const char kAdvanced[] = "考试代理已升级至1.77现在开始下载。";
const char kFailed[] = "下载升级文件超时请重试。";

} // namespace

class tst_ServerUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir centralFolder;
    ZvCentralProcess central;
    std::unique_ptr<ZvAppTestEnv> env;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<BoxCloser> boxes;
    QMap<int, QString> savedTips;

    void control(const QString &path, const QByteArray &form)
    {
        QCOMPARE(zvHttpCall(central.url(path), QString::fromUtf8(form), true, 10000).left(3), QByteArray("+OK"));
    }

    QString toolPath() const { return centralFolder.path() + "/document/zvproxy/ZVProxyZip"; }

    // The paths of the stand-in's requests since the last reset.
    QStringList requestPaths()
    {
        QStringList paths;
        const QJsonArray all =
            QJsonDocument::fromJson(zvHttpCall(central.url("zvtest/requests"), QString(), false, 10000)).array();
        for (const QJsonValue &one : all)
            paths << one.toObject().value("path").toString() + '?' + one.toObject().value("query").toString();
        return paths;
    }

    // The demo room served from its program folder, the stand-in as its
    // central service; the start-up's boxes answered and kept.
    void startRoom(const QByteArray &sql = QByteArray())
    {
        QVERIFY(env->prepareServerFolder(true));
        if (!sql.isEmpty()) {
            TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
            sqlite.databasename = QStringLiteral("proxy.db");
            QVERIFY(sqlite.exectran(sql));
        }
        TZVProxyBaseNetWorkInfo settings;
        QCOMPARE(settings.Readclientxml(appdir + "client.xml"), QString("+OK"));
        settings.setserverip(central.url(QString()));
        QVERIFY(settings.Writeclientxml(appdir + "client.xml"));
        qputenv("ZV_ROOM_CONFIRM", "1");
        boxes.reset(new BoxCloser(&w));
        w.reset(new MainWindow);
        const bool started = w->initui() && w->initdata();
        QVERIFY(started);
    }

    QByteArray login(const ZvDemoRoom::Candidate &candidate)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1/loginuser.ashx?usercode=%2&userpasswd=%3")
                              .arg(env->httpPort)
                              .arg(candidate.code, candidate.password),
                          QString(), false, 10000);
    }

    // The template document: page, card, cards per page, query.
    static QByteArray cardTemplate(const QString &card, const QString &perpage, const QString &query)
    {
        return "<doc><a>" + QString("<html>学生模版</html>").toUtf8().toBase64() + "</a><b>" + card.toUtf8().toBase64()
               + "</b><c>" + perpage.toUtf8() + "</c><d>" + query.toUtf8().toBase64() + "</d></doc>";
    }

    static QString studentCount()
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = QStringLiteral("proxy.db");
        return sqlite.readquery("select count(1) from Examination_Student", ",", "|");
    }

private slots:
    void initTestCase()
    {
        // The message table as the program folder ships it.
        savedTips = commoninstance->tipsmap;
        const QByteArray table = readFile(QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).path() + "/protips.txt");
        commoninstance->loadTips(QString::fromUtf8(table).split('\n', Qt::SkipEmptyParts));
        QVERIFY(QFile::copy(ZvTest::sourceDir() + "/tools/central/demo/school.json",
                            centralFolder.path() + "/school.json"));
        QVERIFY(central.start({"--data", centralFolder.path()}));
    }

    void cleanupTestCase() { commoninstance->tipsmap = savedTips; }

    void init()
    {
        env.reset(new ZvAppTestEnv);
        for (const char *reset : {"zvtest/update/reset", "zvtest/download/reset", "zvtest/requests/reset"})
            control(reset, QByteArray());
        QFile::remove(toolPath());
    }

    void cleanup()
    {
        w.reset();
        boxes.reset();
        qunsetenv("ZV_ROOM_CONFIRM");
        qunsetenv("ZV_UPDATE_TOOL_MS");
        if (env)
            endProgramsIn(env->programDir.path());
        env.reset();
    }

    void testUpdateCheck_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("toolBytes");
        QTest::addColumn<QByteArray>("settings"); // further zvtest/update fields
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("started");
        const QString current = "当前已是最新版本。";
        QTest::newRow("same version") << QByteArray("1.76") << 102400 << QByteArray() << false
                                      << QStringList{current} << false;
        QTest::newRow("1.100 is older") << QByteArray("1.100") << 102400 << QByteArray() << false
                                        << QStringList{current} << false;
        QTest::newRow("one character") << QByteArray("2") << 102400 << QByteArray() << false
                                       << QStringList{current} << false;
        QTest::newRow("ten characters") << QByteArray("10.0000001") << 102400 << QByteArray() << false
                                        << QStringList{current} << false;
        QTest::newRow("newer, tool of 102400 bytes")
            << QByteArray("1.77") << 102400 << QByteArray() << false << QStringList{kAdvanced} << true;
        QTest::newRow("newer, service without digest")
            << QByteArray("1.77") << 102400 << QByteArray("md5=-ERRnone") << false << QStringList{kAdvanced} << true;
        QTest::newRow("tool of 102399 bytes")
            << QByteArray("1.77") << 102399 << QByteArray() << false << QStringList{kAdvanced, kFailed} << false;
        QTest::newRow("digest mismatch") << QByteArray("1.77") << 102400
                                         << "md5=%2BOK" + QByteArray(32, '0') << false
                                         << QStringList{kAdvanced, kFailed} << false;
        QTest::newRow("stalled download")
            << QByteArray("1.77") << 200000 << QByteArray() << true << QStringList{kAdvanced, kFailed} << false;
    }

    void testUpdateCheck()
    {
        QFETCH(QByteArray, version);
        QFETCH(int, toolBytes);
        QFETCH(QByteArray, settings);
        QFETCH(bool, stall);
        QFETCH(QStringList, shown);
        QFETCH(bool, started);
        QVERIFY(ZvTest::writeFileAndFolder(toolPath(), script("tool-args.txt", toolBytes)));
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes->texts, QStringList());
        // The tool the folder had before.
        QVERIFY(ZvTest::writeFileAndFolder(appdir + "ZVProxyZip", "old tool"));
        control("zvtest/update", "version=" + QUrl::toPercentEncoding(version) + (settings.isEmpty() ? "" : "&")
                                     + settings);
        if (stall) {
            control("zvtest/download/settings", "cut=5000");
            qputenv("ZV_UPDATE_TOOL_MS", "3000");
        }
        w->proxymenu->updateaction->trigger();
        QCOMPARE(boxes->texts, shown);
        if (!started) {
            QCOMPARE(readFile(appdir + "ZVProxyZip"), QByteArray("old tool"));
            QVERIFY(!QFile::exists(appdir + "tool-args.txt"));
            return;
        }
        QCOMPARE(readFile(appdir + "ZVProxyZip"), readFile(toolPath()));
        QVERIFY(QFileInfo(appdir + "ZVProxyZip").isExecutable());
        const QString expected = QDir(appdir).canonicalPath() + "\nunzip\n" + central.url(QString()) + "\n1.76\n";
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readFile(appdir + "tool-args.txt")), expected, 20000);
    }

    void testFailedStartupCheckStillServesTheRoom()
    {
        QVERIFY(ZvTest::writeFileAndFolder(toolPath(), QByteArray(102399, 'z')));
        control("zvtest/update", "version=1.77");
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes->texts, QStringList({kAdvanced, "获取考试代理版本号出错。"}));
        // The published room knows the candidate: admitted, or asked to
        // wait while the paper pool makes the batch's papers.
        const QByteArray answer = login(ZvDemoRoom::candidates().first());
        QVERIFY2(answer == "+OK/student/studentindex.html" || answer == QString("ERR试卷正在生成请稍后。").toUtf8(),
                 answer.constData());
        QVERIFY(login({"nobody", "x", "", 0}) != answer);
    }

    // The start-up of a room whose service announces 1.77: the tool comes
    // from the service, updates the program folder from the service's
    // package and starts the new server, which serves the room.
    void testUpdateReplacesTheFolderAndTheServerAnswersAgain()
    {
        // The package: the web content and the built server, packed by the
        // package tool in a folder of its own.
        const QString shipped = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        const QString packing = env->socketDir.path() + "/packing/";
        const QString source = env->socketDir.path() + "/server/";
        QVERIFY(ZvPackageToolTest::writeServerSource(source, {"zvproxydata/login.html"}, "\n<!-- updated -->\n"));
        QVERIFY(QDir().mkpath(packing));
        QVERIFY(ZvDemoRoom::packContent(ZvTest::sourceDir() + "/server/web/content/zvproxydata", packing + "data.db",
                                        nullptr));
        QVERIFY(QFile::copy(shipped + "/libVornatik.so", packing + "libVornatik.so"));
        QCOMPARE(ZvPackageToolTest::packWithTool(source, packing), QStringList{"更新完成"});
        QVERIFY(ZvTest::writeFileAndFolder(centralFolder.path() + "/document/zvproxy/ZVUpproxydata.txt", readFile(packing + "data.db")));
        // The service's update tool is the built one; the program folder
        // holds the tool's library beside it.
        QVERIFY(QFile::copy(ZvTest::built(ZV_ZIP_PROGRAM), toolPath()));
        // Time for this window to end before the tool swaps the files.
        control("zvtest/update", "version=1.77&packagedelay=5000");

        QVERIFY(QFile::copy(shipped + "/libVornatik.so", appdir + "libVornatik.so"));
        startRoom();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes->texts, QStringList{kAdvanced});
        QCOMPARE(readFile(appdir + "ZVProxyZip"), readFile(toolPath()));
        // The new server finds the version it has.
        control("zvtest/update", "version=1.76");
        // The tool ends the server programs of the folder; this window is
        // not one of them, so it goes here.
        w.reset();
        const bool served = QTest::qWaitFor(
            [&] { return ZvTest::httpGet(env->httpPort, "/login.html").contains("<!-- updated -->"); }, 60000);
        QVERIFY2(served, QFile::exists(appdir + "ZVProxy") ? "the new server does not answer" : "the folder was not updated");
        QCOMPARE(readFile(appdir + "ZVProxy"), readFile(shipped + "/ZVProxy"));
        QCOMPARE(readFile(appdir + "data.db"), readFile(packing + "data.db"));
        QByteArray answer;
        const bool admitted = QTest::qWaitFor(
            [&] {
                answer = login(ZvDemoRoom::candidates().first());
                return answer == "+OK/student/studentindex.html";
            },
            60000);
        QVERIFY2(admitted, answer.constData());
    }

    // The server started from a program folder whose update swap a kill
    // cut short, as the update tool leaves it after its second move: the
    // help page moved aside and the new one in, a file in a folder the old
    // installation lacked in, the package still staged. The start puts the
    // old version back before it serves and says so in log.txt; a file that
    // cannot go back stops the start with a message, in log.txt too, and
    // nothing is served.
    void testStartPutsBackACutShortUpdate_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("put back") << false;
        QTest::newRow("a file cannot go back") << true;
    }
    void testStartPutsBackACutShortUpdate()
    {
        QFETCH(bool, blocked);
        QVERIFY(env->prepareServerFolder(true));
        const QByteArray package = readFile(appdir + "data.db");
        const QString stage = appdir + "zvupdate-k7Qx2P/";
        QVERIFY(ZvTest::writeFileAndFolder(stage + "zvupdate-swap",
                                           R"([{"local":"zvproxydata/help/readme.txt","old":true},)"
                                           R"({"local":"extra/tool.txt","old":false,"made":"extra"},)"
                                           R"({"local":"data.db","old":true}])"));
        QVERIFY(ZvTest::writeFileAndFolder(stage + ".old/zvproxydata/help/readme.txt", "old readme"));
        QVERIFY(ZvTest::writeFileAndFolder(appdir + "zvproxydata/help/readme.txt", "new readme"));
        QVERIFY(ZvTest::writeFileAndFolder(appdir + "extra/tool.txt", "new tool"));
        QVERIFY(ZvTest::writeFileAndFolder(stage + "data.db", "new package"));
        ImmutableFile held;
        if (blocked && !held.set(appdir + "zvproxydata/help"))
            QSKIP("chattr +i is not available on this file system");
        const auto logText = [] { return QString::fromUtf8(readFile(appdir + "log.txt")); };

        QProcess server;
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), env->programDir.path()));
        auto end = qScopeGuard([&] {
            server.kill();
            server.waitForFinished(10000);
        });
        if (blocked) {
            QTRY_VERIFY_WITH_TIMEOUT(logText().contains("上次升级未完成,程序文件未能恢复("), 20000);
            QVERIFY2(logText().contains("zvproxydata/help/readme.txt被占用),请关闭占用的程序后重新启动考试代理。"),
                     qPrintable(logText()));
            QCOMPARE(server.state(), QProcess::Running); // its message waits for the operator
            QCOMPARE(ZvTest::httpGet(env->httpPort, "/networkcheck.ashx", 2000), QByteArray());
            // The stage keeps the old file for the next start.
            QCOMPARE(readFile(stage + ".old/zvproxydata/help/readme.txt"), QByteArray("old readme"));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(ZvTest::httpGet(env->httpPort, "/networkcheck.ashx"), QByteArray("OK+"), 30000);
        QCOMPARE(readFile(appdir + "zvproxydata/help/readme.txt"), QByteArray("old readme"));
        QVERIFY(!QFileInfo::exists(appdir + "extra"));
        QCOMPARE(readFile(appdir + "data.db"), package);
        QCOMPARE(QDir(appdir).entryList({"zvupdate-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        QVERIFY2(logText().contains("上次升级未完成,程序文件已恢复为升级前的版本。"), qPrintable(logText()));
        end.dismiss();
        QVERIFY(ZvTest::stopProxy(server));
        QCOMPARE(server.exitCode(), 0);
    }

    void testFixupProgram_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("bytes"); // of the file fix/chuli of the service
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<bool>("ran");
        QTest::newRow("no program") << QByteArray() << 1025 << QStringList() << false << false;
        QTest::newRow("no program, a blank first") << QByteArray("fixupreply=%2BOK%20NOFILE") << 1025
                                                   << QStringList() << false << false;
        QTest::newRow("lookup fails") << QByteArray("fixupreply=ERR") << 1025 << QStringList() << false << false;
        QTest::newRow("1025 bytes") << QByteArray("fixup=document/fix/chuli") << 1025 << QStringList() << true
                                    << true;
        QTest::newRow("1024 bytes") << QByteArray("fixup=document/fix/chuli") << 1024
                                    << QStringList{"网络异常下载更新文件失败，请重新操作。"} << true << false;
        QTest::newRow("dot-dot") << QByteArray("fixup=document/x/../fix/chuli") << 1025 << QStringList() << false
                                 << false;
        QTest::newRow("encoded dot-dot") << QByteArray("fixup=document/x/%252e%252e/fix/chuli") << 1025
                                         << QStringList() << false << false;
        QTest::newRow("other host") << QByteArray("fixup=//127.0.0.2/document/fix/chuli") << 1025 << QStringList()
                                    << false << false;
        QTest::newRow("with scheme") << "fixup=" + QUrl::toPercentEncoding(central.url("document/fix/chuli")) << 1025
                                     << QStringList() << false << false;
        QTest::newRow("backslash") << QByteArray("fixup=document%5Cfix%5Cchuli") << 1025 << QStringList() << false
                                   << false;
    }

    void testFixupProgram()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, bytes);
        QFETCH(QStringList, shown);
        QFETCH(bool, fetched);
        QFETCH(bool, ran);
        QVERIFY(ZvTest::writeFileAndFolder(centralFolder.path() + "/document/fix/chuli", script("chuli-ran.txt", bytes)));
        startRoom();
        if (QTest::currentTestFailed())
            return;
        if (!settings.isEmpty())
            control("zvtest/update", settings);
        control("zvtest/requests/reset", QByteArray());
        QSignalSpy reloads(w->webview, &QWebView::loadStarted);
        w->proxymenu->exceptionaction->trigger();
        QCOMPARE(boxes->texts, shown);
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(requestPaths().filter("fix/chuli").size(), fetched ? 1 : 0);
        QCOMPARE(requestPaths().filter("GetFileFromxml").size(), 1);
        if (!ran) {
            QVERIFY(!QFile::exists(appdir + "chuli"));
            QVERIFY(!QFile::exists(appdir + "chuli-ran.txt"));
            return;
        }
        QVERIFY(QFileInfo(appdir + "chuli").isExecutable());
        // Its working folder, then the empty line of no arguments.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readFile(appdir + "chuli-ran.txt")),
                                  QDir(appdir).canonicalPath() + "\n\n", 20000);
    }

    void testAdmissionCards_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("perpage");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("cards");  // the students, in order; -1 a page break
        QTest::addColumn<QStringList>("shown");
        const QString all = "select Examination_Student_code,Examination_Student_name,Examination_Student_sex,"
                            "Examination_Student_pictureGuid from Examination_Student order by Examination_Student_code";
        const QString six = all + " limit 6";
        const QStringList none;
        const QStringList broken{"网络连接异常下载打印文件失败，请重新操作。"};
        QTest::newRow("3 a page, seven") << false << "3" << all << QList<int>{1, 2, 3, -1, 4, 5, 6, -1, 7} << none;
        QTest::newRow("3 a page, six") << true << "3" << six << QList<int>{1, 2, 3, -1, 4, 5, 6} << none;
        QTest::newRow("1 a page") << false << "1" << six << QList<int>{1, -1, 2, -1, 3, -1, 4, -1, 5, -1, 6} << none;
        QTest::newRow("0 a page") << true << "0" << all << QList<int>{1, 2, 3, 4, 5, 6, 7} << none;
        QTest::newRow("text a page") << false << "x" << six << QList<int>{1, 2, 3, 4, 5, 6} << none;
        QTest::newRow("three parts") << true << "" << all << QList<int>() << broken;
        QTest::newRow("a writing query") << false << "3" << "delete from Examination_Student" << QList<int>()
                                         << broken;
        QTest::newRow("two statements") << true << "3" << all + "; delete from Examination_Student" << QList<int>()
                                        << broken;
        QTest::newRow("no students") << false << "3" << all << QList<int>()
                                     << QStringList{"请先同步学生数据！"};
    }

    void testAdmissionCards()
    {
        QFETCH(bool, standard);
        QFETCH(QString, perpage);
        QFETCH(QString, query);
        QFETCH(QList<int>, cards);
        QFETCH(QStringList, shown);
        QTemporaryDir home;
        const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
        auto restore = qScopeGuard([&] {
            qputenv("HOME", savedHome);
            qputenv("XDG_CONFIG_HOME", savedConfig);
        });
        // Seven students: an own photo, a missing one (man.jpg), an empty
        // name (default.jpg), a name that is a path (woman.jpg), an empty
        // photo file (nothing); names that are markup or placeholders.
        const bool empty = QTest::currentDataTag() == QLatin1String("no students");
        QByteArray sql = "delete from Examination_Student;";
        if (!empty) {
            sql += "insert into Examination_Student(Examination_Student_guid,Examination_Student_code,"
                   "Examination_Student_name,Examination_Student_sex,Examination_Student_pictureGuid) values "
                   "('g1','s1','<b>甲</b>',0,'P1'),('g2','s2','code',1,'none'),('g3','s3','pictureGuid',2,''),"
                   "('g4','s4','丁',0,'../pic/P1'),('g5','s5','schoolname',1,'P5'),('g6','s6','己',0,'P1'),"
                   "('g7','s7','庚',1,'P1');";
        }
        startRoom(sql);
        if (QTest::currentTestFailed())
            return;
        const QMap<QString, QByteArray> photos = {
            {"P1.jpg", "own photo"}, {"P5.jpg", ""}, {"man.jpg", "man"}, {"woman.jpg", "woman"}, {"default.jpg", "default"}};
        for (auto it = photos.cbegin(); it != photos.cend(); ++it)
            QVERIFY(ZvTest::writeFileAndFolder(appdir + "zvproxydata/pic/" + it.key(), it.value()));
        const QString card = "[machinename|schoolname|code|name|sex|pictureGuid]";
        QByteArray document = cardTemplate(card, perpage, query);
        if (perpage.isEmpty())
            document.replace("<c></c>", "");
        control("zvtest/update", (standard ? "standard=" : "simple=") + QUrl::toPercentEncoding(document));
        const QString before = studentCount();

        (standard ? w->proxymenu->standardcardaction : w->proxymenu->simplecardaction)->trigger();
        QCOMPARE(boxes->texts, shown);
        QCOMPARE(studentCount(), before);
        const QString desktop = ZvServerHost::instance()->desktopFolder();
        QVERIFY(desktop.startsWith(home.path()));
        const QString file = desktop + "/示范实验中学-考生准考证.html";
        if (!shown.isEmpty()) {
            QVERIFY(!QFile::exists(file));
            return;
        }
        const auto b64 = [](const char *text) { return QString::fromLatin1(QByteArray(text).toBase64()); };
        const QStringList expected = {
            "[301机房|示范实验中学|s1|&lt;b&gt;甲&lt;/b&gt;|0|" + b64("own photo") + "]",
            "[301机房|示范实验中学|s2|code|1|" + b64("man") + "]",
            "[301机房|示范实验中学|s3|pictureGuid|2|" + b64("default") + "]",
            "[301机房|示范实验中学|s4|丁|0|" + b64("woman") + "]",
            "[301机房|示范实验中学|s5|schoolname|1|pictureGuid]",
            "[301机房|示范实验中学|s6|己|0|" + b64("own photo") + "]",
            "[301机房|示范实验中学|s7|庚|1|" + b64("own photo") + "]",
        };
        QString page = "<html>";
        for (int one : cards)
            page += one < 0 ? QString::fromLatin1(ZvAdmissionCard::PageBreak) : expected.at(one - 1);
        QCOMPARE(QString::fromUtf8(readFile(file)), page + "</html>");
        QCOMPARE(int(QFile(file).permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
    }
};

ZV_TEST(tst_ServerUpdate)
#include "tst_serverupdate.moc"
