#include "zvtest.h"
#include "zvproxytest.h"
#include "zvtestfiles.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "mytcpserver.h"
#include "systemtrayicon.h"
#include "tzvassessmentitem.h"
#include "tzvexambatch.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "zvroominfo.h"
#include "zvserverhost.h"
#include "zvtablepool.h"
#include "zvwebroom.h"
#include "zvscoringworkers.h"
#include "zvsyncworkers.h"
#include "zvdemoroom.h"
#include "zvpagecache.h"
#include "zvproxydb.h"
#include "zvquestiontypes.h"
#include "zvsqlcipher.h"
#include "zvwebcontent.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>
#include <memory>
#include <sqlite3.h>

namespace {

// A content folder of n files; the one named in exe (if any) is a program.
QString makeContent(const QString &root, int n, const QString &exe = QString())
{
    const QString dir = root + "/zvproxydata";
    QDir().mkpath(dir + "/js");
    for (int i = 0; i < n; ++i) {
        QFile file(dir + QString("/js/Page%1.js").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write("var page = " + QByteArray::number(i) + ";");
    }
    if (!exe.isEmpty()) {
        QFile file(dir + "/" + exe);
        file.open(QIODevice::WriteOnly);
        file.write("MZ");
    }
    return dir;
}

using ZvTest::httpGet;

QByteArray linkExchange(quint16 port, const QByteArray &sent)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(sent);
    if (!socket.waitForReadyRead(5000))
        return "no answer";
    return socket.readAll();
}

// Answers the next modal dialog (the message dialog) with OK or cancel.
void answerNextDialog(MainWindow *w, bool ok)
{
    QTimer::singleShot(200, w, [w, ok] {
        if (ok)
            w->msgdialog.okclicked();
        else
            w->msgdialog.cancleclicked();
    });
}

// The program folder as the build lays it out, copied where a school would
// install it (so that what the start-up writes stays out of the build).
bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

QString shippedFolder()
{
    return QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
}

// The message table as the program reads it: code -> text.
QMap<int, QString> shippedTable()
{
    QMap<int, QString> table;
    QFile file(shippedFolder() + "/protips.txt");
    if (!file.open(QIODevice::ReadOnly))
        return table;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int comma = line.indexOf(',');
        if (comma > 0)
            table.insert(line.left(comma).toInt(), QString::fromUtf8(line.mid(comma + 1)));
    }
    return table;
}

// Every code that a source file of the server passes to showcodemessage:
// literal numbers, or names given a number in the sources.
QMap<int, QString> codesUsedBySources(QStringList *unresolved)
{
    QString all;
    QMap<QString, QString> files;
    QDirIterator it(ZvTest::sourceDir() + "/server", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(file.fileName(), QString::fromUtf8(file.readAll()));
    }
    for (const QString &text : files)
        all += text + '\n';
    QMap<int, QString> codes;
    const QRegularExpression call(QStringLiteral("showcodemessage\\(\\s*([-\\w:]+)\\s*,"));
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        auto match = call.globalMatch(file.value());
        while (match.hasNext()) {
            const QString argument = match.next().captured(1);
            if (argument == "code") // the dialog's own forwarding
                continue;
            bool number = false;
            int code = argument.toInt(&number);
            if (!number) {
                const QString name = argument.section("::", -1);
                const QRegularExpression definition("\\b" + QRegularExpression::escape(name) + "\\s*=\\s*(-?\\d+)");
                const QRegularExpressionMatch defined = definition.match(all);
                if (!defined.hasMatch()) {
                    *unresolved << argument + " in " + file.key();
                    continue;
                }
                code = defined.captured(1).toInt();
            }
            if (code != -1)
                codes.insert(code, QFileInfo(file.key()).fileName());
        }
    }
    return codes;
}

// "pid: command line" of the running processes whose command line holds
// one of the programs' paths.
QStringList processesRunning(const QStringList &programs)
{
    QStringList found;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        const QByteArray command = ZvTest::readFile("/proc/" + pid + "/cmdline").replace('\0', ' ');
        for (const QString &program : programs) {
            if (command.contains(program.toUtf8())) {
                found << pid + ": " + QString::fromUtf8(command);
                break;
            }
        }
    }
    return found;
}

// Kills each of "pid: ..." (a left progress window would hold the test's output open).
void killListed(const QStringList &processes)
{
    for (const QString &line : processes)
        ::kill(pid_t(line.section(':', 0, 0).toInt()), SIGKILL);
}

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

    // A candidate hands in, then the program ends: "stop" (SIGTERM), "kill"
    // (kill -9, then a start again), "locked" (SIGTERM with proxy.db not
    // writable), "read" (SIGTERM while another program reads proxy.db, which
    // it closes a second later), "read, held" (the same, the file held open
    // until the program has ended, then a start again).
    void handInThenEnd(const QString &end)
    {
        const bool killed = end == "kill";
        const bool startsAgain = killed || end == "read, held";
        const QString unfolded = QString("停止时proxy.db的日志未能并入");
        const auto logText = [] { return QString::fromUtf8(ZvTest::readFile(appdir + "log.txt")); };
        QVERIFY(env->prepareServerFolder(true));
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString account = "usercode=" + candidate.code + "&userpasswd=" + candidate.password;
        QProcess server;
        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM)));
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(env->httpPort, "/loginuser.ashx?" + account),
                                  QByteArray("+OK/student/studentindex.html"), 20000);
        QCOMPARE(httpGet(env->httpPort, "/student/createpaper.ashx?" + account), QByteArray("+OK"));
        const QJsonObject handedIn =
            QJsonDocument::fromJson(httpGet(env->httpPort, "/student/commitpaper.ashx?" + account)).object();
        QCOMPARE(handedIn.value("result").toBool(), true);
        QProcess again;
        if (killed) {
            QVERIFY(::kill(pid_t(server.processId()), SIGKILL) == 0);
            QVERIFY(server.waitForFinished(10000));
            // What the kill leaves: the hand-in only in the log.
            QVERIFY(QFileInfo(appdir + "proxy.db-wal").size() > 0);
            QVERIFY(ZvTest::startProxy(again, ZvTest::built(ZV_PROXY_PROGRAM)));
            QTRY_COMPARE_WITH_TIMEOUT(httpGet(env->httpPort, "/networkcheck.ashx"), QByteArray("OK+"), 20000);
        } else if (end == "locked") {
            ImmutableFile locked;
            if (!locked.set(appdir + "proxy.db")) {
                ZvTest::stopProxy(server);
                QSKIP("chattr +i is not available on this file system");
            }
            QVERIFY(ZvTest::stopProxy(server));
            QCOMPARE(server.exitCode(), 0);
            locked.release();
            QVERIFY(QFileInfo(appdir + "proxy.db-wal").size() > 0);
            QVERIFY(logText().contains(unfolded));
            QCOMPARE(ZvTest::query("select Examination_Student_dbstate from Examination_Student where "
                                   "Examination_Student_code='" + candidate.code + "'"),
                     QString("2"));
            return;
        } else if (end.startsWith("read")) {
            // Read-only, as a backup reads: its own close never folds the log.
            std::unique_ptr<sqlite3, int (*)(sqlite3 *)> reader(
                ZvSqlCipher::openKeyed(appdir + "proxy.db", SQLITE_OPEN_READONLY, 0), sqlite3_close);
            QVERIFY(reader);
            QVERIFY(::kill(pid_t(server.processId()), SIGTERM) == 0);
            if (startsAgain) {
                QVERIFY(server.waitForFinished(30000));
                QCOMPARE(server.exitCode(), 0);
                QVERIFY(logText().contains(unfolded));
                reader.reset();
                QVERIFY(QFileInfo(appdir + "proxy.db-wal").size() > 0);
                QVERIFY(ZvTest::startProxy(again, ZvTest::built(ZV_PROXY_PROGRAM)));
                QTRY_COMPARE_WITH_TIMEOUT(httpGet(env->httpPort, "/networkcheck.ashx"), QByteArray("OK+"), 20000);
            } else {
                QTest::qWait(1000);
                QCOMPARE(server.state(), QProcess::Running);
                reader.reset();
                QVERIFY(server.waitForFinished(30000));
                QCOMPARE(server.exitCode(), 0);
                QVERIFY(!QFile::exists(appdir + "proxy.db-wal"));
                QVERIFY(!logText().contains(unfolded));
            }
        } else {
            QVERIFY(ZvTest::stopProxy(server));
            QCOMPARE(server.exitCode(), 0);
            QVERIFY(!QFile::exists(appdir + "proxy.db-wal"));
        }
        QVERIFY(QDir().mkpath(appdir + "alone"));
        QVERIFY(QFile::copy(appdir + "proxy.db", appdir + "alone/proxy.db"));
        QCOMPARE(ZvTest::query("select Examination_Student_dbstate from Examination_Student where "
                               "Examination_Student_code='" + candidate.code + "'",
                               "alone/proxy.db"),
                 QString("2"));
        if (startsAgain) {
            QVERIFY(ZvTest::stopProxy(again));
            QCOMPARE(again.exitCode(), 0);
        }
    }

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup()
    {
        env.reset();
        ZvPageCache::clear();
    }

    void testServerPortText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("8080") << "8080" << 8080;
        QTest::newRow("with line end") << "8081\r\n" << 8081;
        QTest::newRow("empty") << "" << 80;
        QTest::newRow("zero") << "0" << 80;
        QTest::newRow("not a number") << "abc" << 80;
        QTest::newRow("negative") << "-8080" << 80;
        QTest::newRow("beyond 65535") << "70000" << 80;
    }

    void testServerPortText()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(MainWindow::portFromText(text), port);
    }

    void testPackageNeedsTenFileRows_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("entries");
        QTest::newRow("9 rows") << 9 << QString() << false << 0;
        QTest::newRow("10 rows") << 10 << QString() << true << 11;
        QTest::newRow("10 rows, one a program") << 9 << QString("zvproxy.exe") << true << 10;
        QTest::newRow("upper-case EXE is a file") << 9 << QString("setup.EXE") << true << 11;
    }

    void testPackageNeedsTenFileRows()
    {
        QFETCH(int, files);
        QFETCH(QString, exe);
        QFETCH(bool, loaded);
        QFETCH(int, entries);
        const QString content = makeContent(env->socketDir.path(), files, exe);
        QVERIFY(ZvDemoRoom::packContent(content, appdir + "data.db", nullptr));
        ZvPageCache::insert("stale", "x");
        QCOMPARE(ZvWebContent::loadPackage(appdir), loaded);
        QCOMPARE(ZvPageCache::count(), entries);
        if (!loaded)
            return;
        QByteArray bytes;
        QVERIFY(ZvPageCache::lookup(ZvPageCache::key(appdir + "zvproxydata/js/page3.js"), &bytes));
        QCOMPARE(bytes, QByteArray("var page = 3;"));
        QVERIFY(ZvPageCache::lookup("proxybasedb", &bytes));
        QVERIFY(bytes.size() > 0);
    }

    void testMissingPackageStopsTheStartWithMessage101()
    {
        ZvPageCache::insert("kept", "x");
        MainWindow w;
        answerNextDialog(&w, true);
        QVERIFY(!w.LoadHtmlFromdb());
        QCOMPARE(w.msgdialog.retstr, QString("ok")); // the message was shown
        QCOMPARE(ZvPageCache::count(), 1);            // the cache is untouched
    }

    void testTakenPortEndsTheStart()
    {
        QVERIFY(env->prepareServerFolder(false));
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::Any, env->httpPort));
        MainWindow w;
        answerNextDialog(&w, true);
        QVERIFY(!w.initui());
        QCOMPARE(w.errmsg, QString::number(env->httpPort) + "端口被占用,请关闭占用端口的应用程序。");
    }

    void testFirstRunResetsOnlyWithoutClientXml_data()
    {
        QTest::addColumn<QByteArray>("clientxml");
        QTest::addColumn<bool>("reset");
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("malformed") << QByteArray("<doc><username>x</user") << false;
        QTest::newRow("eight elements") << QByteArray("<doc><a/><b/><c/><d/><e/><f/><g/><h/></doc>") << false;
    }

    void testFirstRunResetsOnlyWithoutClientXml()
    {
        QFETCH(QByteArray, clientxml);
        QFETCH(bool, reset);
        QVERIFY(env->prepareServerFolder(false));
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/db"));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "zvproxydata/db/A.db", QByteArray("answers")));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "proxy.db", QByteArray("room data")));
        if (!clientxml.isNull())
            QVERIFY(ZvCommon::WriteStrFromFile(appdir + "client.xml", clientxml));
        MainWindow w;
        QVERIFY(w.initui());
        QVERIFY(w.initdata());
        QCOMPARE(QFile::exists(appdir + "zvproxydata/db/A.db"), !reset);
        QByteArray proxy;
        QVERIFY(ZvCommon::getByteFromFile(appdir + "proxy.db", proxy));
        QCOMPARE(proxy == "room data", !reset);
    }

    // What the start-up wires for the libraries below it: the table-object
    // pool of every record kind, the room-info reader and the host of the
    // main window; the room it publishes carries the client version.
    void testStartupWiresTheLibraries()
    {
        QVERIFY(env->prepareServerFolder(true));
        QVERIFY(QDir().mkpath(appdir + "config"));
        QVERIFY(ZvCommon::WriteStrFromFile(appdir + "config/config.xml",
                                           QByteArray("<config><lastversion>2.29.7</lastversion></config>")));
        qputenv("ZV_ROOM_CONFIRM", "1");
        auto w = std::make_unique<MainWindow>();
        const bool started = w->initui() && w->initdata();
        qunsetenv("ZV_ROOM_CONFIRM");
        QVERIFY(started);

        const struct
        {
            const char *kind;
            const QMetaObject *meta;
        } kinds[] = {{"2", &tzvExamBatch::staticMetaObject},      {"100", &tzvRUDMaterial::staticMetaObject},
                     {"101", &tzvRUDRuleItem::staticMetaObject},  {"102", &tzvAssessmentItem::staticMetaObject},
                     {"0", &tzvStudent::staticMetaObject},        {"1", &tzvStudent::staticMetaObject},
                     {"abc", &tzvStudent::staticMetaObject}};
        for (const auto &k : kinds) {
            tzvmodelparent *record = ZvTablePool::GetObj(QString::fromLatin1(k.kind));
            QCOMPARE(QString::fromLatin1(record->metaObject()->className()),
                     QString::fromLatin1(k.meta->className()));
            ZvTablePool::InsertObj(QString::fromLatin1(k.kind), record);
        }

        const ZvRoomInfo info = ZvRoomInfo::of(w.get());
        QCOMPARE(info.schoolname, QString("示范实验中学"));
        QCOMPARE(info.roomname, QString("301机房"));
        QVERIFY(!info.roomguid.isEmpty());
        QVERIFY(info.examstate);
        QCOMPARE(ZvWebRoom::room()->clientversion, QString("2.29.7"));
        QVERIFY(httpGet(env->httpPort, "/login.html").contains("客户端版本 2.29.7"));

        // The question-type names and the rule items' value converter.
        QCOMPARE(questiontypemap.value(25), QString("打字操作题"));
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/db"));
        QVERIFY(ZvProxyDb::create(appdir + "zvproxydata/db/RULES.db"));
        tzvRUDRuleItem rules;
        rules.databasename = "zvproxydata/db/RULES.db";
        QString insert = "insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid) values ('R1')";
        QVERIFY(rules.addsql(insert));
        QVERIFY(rules.Updateargv("<a><kp guid='R1' value='7' pseudoevaluation='大于;5'/></a>"));
        QCOMPARE(rules.Getobjliststr("select Zizezizidi_RUDRuleItem_argv from Zizezizidi_RUDRuleItem", 1), QString("1"));

        // The room summary reaches the window on its own thread.
        QTRY_COMPARE(w->schoolname, QString("示范实验中学"));
        QCOMPARE(w->machinecount, 40);
        // The start-up shows the window with the teacher page.
        QVERIFY(ZvServerHost::instance()->windowVisible());
        w->hide();
        QVERIFY(!ZvServerHost::instance()->windowVisible());
        w->show();
        QVERIFY(ZvServerHost::instance()->windowVisible());
        QCOMPARE(tzvsyndata::serverinstance(), w->syndata);
        w.reset();
        QVERIFY(!tzvsyndata::serverinstance());
        QVERIFY(!ZvServerHost::instance()->windowVisible());
        QCOMPARE(ZvRoomInfo::of(reinterpret_cast<MainWindow *>(this)).schoolname, QString());
    }

    void testTrayQuitAsksThenEndsEveryThread()
    {
        QVERIFY(env->prepareServerFolder(true));
        auto w = std::make_unique<MainWindow>();
        QVERIFY(w->initui());
        QVERIFY(w->trayicon);
        QCOMPARE(httpGet(env->httpPort, "/networkcheck.ashx"), QByteArray("OK+"));

        const QList<QThread *> threads = {(QThread *)w->uploadscorethread, w->reexamthread, w->sumscorethread,
                                          w->uploadlogthread, w->filebackthread, w->commitrulethread};
        int finished = 0;
        for (QThread *thread : threads) {
            QVERIFY(thread->isRunning());
            connect(thread, &QThread::finished, this, [&finished] { ++finished; }, Qt::DirectConnection);
        }

        w->showMaximized();
        answerNextDialog(w.get(), false);
        w->trayicon->exitaction->trigger();
        QVERIFY(!w->quitting);
        QVERIFY(w->isVisible());

        // Closing the window only minimises it.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());

        answerNextDialog(w.get(), true);
        w->trayicon->exitaction->trigger();
        QVERIFY(w->quitting);
        QVERIFY(!w->isVisible());

        w.reset(); // teardown
        QCOMPARE(finished, threads.size());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, env->httpPort);
        QVERIFY(!probe.waitForConnected(1000));
    }

    void testEveryCodeOfTheSourcesIsInTheMessageTable()
    {
        const QMap<int, QString> table = shippedTable();
        QVERIFY(table.size() > 40);
        QStringList unresolved;
        const QMap<int, QString> codes = codesUsedBySources(&unresolved);
        QVERIFY2(unresolved.isEmpty(), qPrintable(unresolved.join("; ")));
        QVERIFY(codes.contains(4) && codes.contains(101)); // the scan finds the calls
        for (auto code = codes.cbegin(); code != codes.cend(); ++code)
            QVERIFY2(table.contains(code.key()) && !table.value(code.key()).isEmpty(),
                     qPrintable(QString("code %1 of %2").arg(code.key()).arg(code.value())));
    }

    void testProgramFolderShowsTableTextsAndIcons()
    {
        // The start-up's first step on a copy of the program folder.
        QVERIFY(copyFolder(shippedFolder(), env->programDir.path()));
        const QMap<int, QString> savedTips = commoninstance->tipsmap;
        commoninstance->tipsmap.clear();
        commoninstance->init();
        QCOMPARE(appdir, env->programDir.path() + "/");
        const quint16 linkPort = env->freePort();
        qputenv("ZV_LINKPORT", QByteArray::number(linkPort));
        {
            QFile port(appdir + "serverport.txt");
            QVERIFY(port.open(QIODevice::WriteOnly));
            port.write(QByteArray::number(env->freePort()));
        }
        auto w = std::make_unique<MainWindow>();
        QVERIFY(w->initui()); // the shipped data.db holds the web content

        // The tray's quit asks with the table's text and the confirmation icon.
        QString shown;
        bool iconShown = false;
        QTimer::singleShot(200, w.get(), [&] {
            shown = w->msgdialog.textlabel->text();
            iconShown = !w->msgdialog.iconlabel->pixmap(Qt::ReturnByValue).isNull();
            w->msgdialog.cancleclicked();
        });
        w->trayicon->exitaction->trigger();
        QCOMPARE(shown, QStringLiteral("确定要退出考试代理？"));
        QVERIFY(iconShown);
        // Kinds 1 and 2 have their pictures too.
        QVERIFY(!QPixmap(TZVgeneralDialog::iconpath(1)).isNull());
        QVERIFY(!QPixmap(TZVgeneralDialog::iconpath(2)).isNull());

        // The program icon (tray, window) has visible pixels at tray sizes.
        const QIcon logo(appdir + "logo.ico");
        for (int size : {16, 32}) {
            const QImage image = logo.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.width(), size);
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
            QVERIFY2(opaque > size * size / 2, qPrintable(QString::number(opaque)));
        }

        // The stock photos: copied from img/ and written from the resource.
        for (const char *photo : {"man.jpg", "woman.jpg", "default.jpg"}) {
            QImage image(appdir + "zvproxydata/pic/" + photo);
            QVERIFY2(!image.isNull(), photo);
        }
        QByteArray shipped;
        QVERIFY(ZvCommon::getByteFromFile(appdir + "img/man.jpg", shipped));
        QByteArray copied;
        QVERIFY(ZvCommon::getByteFromFile(appdir + "zvproxydata/pic/man.jpg", copied));
        QCOMPARE(copied, shipped);

        w.reset();
        commoninstance->tipsmap = savedTips;
    }

    void testProgramServesTheDemoRoom()
    {
        QVERIFY(env->prepareServerFolder(true));
        const quint16 linkPort = quint16(qgetenv("ZV_LINKPORT").toUInt());
        QProcess server;
        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM)));
        // Login over HTTP (the room is served once the start-up has read
        // client.xml); a web file of data.db is served from memory.
        const QList<ZvDemoRoom::Candidate> candidates = ZvDemoRoom::candidates();
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(env->httpPort, "/loginuser.ashx?usercode=20260001&userpasswd="
                                                             + candidates.at(0).password),
                                  QByteArray("+OK/student/studentindex.html"), 20000);
        // Each candidate has a password of its own.
        QCOMPARE(QString::fromUtf8(httpGet(env->httpPort, "/loginuser.ashx?usercode=20260002&userpasswd="
                                                              + candidates.at(0).password)),
                 QString("ERR密码错误。"));
        // The login copied a pool paper into the candidate's answer database;
        // the exam page gets it as JSON with choice, typing and operation questions
        // and the lab and oral-English items.
        QCOMPARE(QDir(appdir + "zvproxydata/db").entryList({"*.db"}, QDir::Files).size(), 1);
        const QString account = "usercode=20260001&userpasswd=" + candidates.at(0).password;
        QCOMPARE(httpGet(env->httpPort, "/student/createpaper.ashx?" + account), QByteArray("+OK"));
        const QJsonObject paper =
            QJsonDocument::fromJson(httpGet(env->httpPort, "/student/getpaperdata.ashx?" + account)).object();
        QCOMPARE(paper.value("result").toString(), QString("true"));
        QStringList types;
        for (const QJsonValue &question : paper.value("data").toObject().value("questionlist").toArray())
            types << question.toObject().value("interactionType").toString();
        QCOMPARE(types, (QStringList{"1", "2", "3", "15", "25", "26", "30", "31"}));
        QCOMPARE(QString::fromUtf8(httpGet(env->httpPort, "/loginuser.ashx?usercode=20260001&userpasswd=x")),
                 QString("ERR密码错误。"));
        QVERIFY(!QFile::exists(appdir + "zvproxydata/css/main.css"));
        QFile css(ZvTest::sourceDir() + "/server/web/content/zvproxydata/css/main.css");
        QVERIFY(css.open(QIODevice::ReadOnly));
        QCOMPARE(httpGet(env->httpPort, "/css/main.css"), css.readAll());

        // The client link.
        QCOMPARE(linkExchange(linkPort, "heartbeat|6F1C"), QByteArray("status=100,command=OK+"));
        QCOMPARE(linkExchange(linkPort, "heartbeat|6F1CBackServerurl|6F1C"), QByteArray("status=104,command="));

        // A browser page (the engine the exam client uses) logs in.
        QWebPage page;
        QSignalSpy loaded(&page, &QWebPage::loadFinished);
        page.mainFrame()->load(QUrl(QString("http://127.0.0.1:%1/login.html").arg(env->httpPort)));
        QVERIFY(loaded.wait(10000));
        QCOMPARE(page.mainFrame()->title(), QString("信息技术考试（演示）"));
        page.mainFrame()->evaluateJavaScript("document.getElementById('usercode').value='20260002';"
                                             "document.getElementById('userpasswd').value='"
                                             + candidates.at(1).password + "';"
                                             "document.getElementById('loginbutton').click();");
        QTRY_VERIFY_WITH_TIMEOUT(page.mainFrame()->url().path() == "/student/studentindex.html", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(page.mainFrame()->toPlainText().contains(candidates.at(1).name), 10000);

        // SIGTERM ends it as the tray's quit does, with the teardown.
        QVERIFY(ZvTest::stopProxy(server, 15000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
    }

    // Until the start-up has loaded the candidates a valid login is told to
    // wait, never that the account does not exist: held at the room
    // confirmation page, and asked again and again through a start.
    void testLoginWaitsForTheRoom()
    {
        QVERIFY(env->prepareServerFolder(true));
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString login = "/loginuser.ashx?usercode=" + candidate.code + "&userpasswd=" + candidate.password;
        const QByteArray wait = QString("ERR试卷正在生成请稍后。").toUtf8();
        QProcess held;
        QVERIFY(ZvTest::startProxy(held, ZvTest::built(ZV_PROXY_PROGRAM), {{"ZV_ROOM_CONFIRM", "0"}}));
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(env->httpPort, "/networkcheck.ashx"), QByteArray("OK+"), 20000);
        QCOMPARE(QString::fromUtf8(httpGet(env->httpPort, login)), QString::fromUtf8(wait));
        QCOMPARE(QString::fromUtf8(httpGet(env->httpPort, "/loginuser.ashx?usercode=nobody&userpasswd=x")),
                 QString::fromUtf8(wait));
        QVERIFY(ZvTest::stopProxy(held));
        QCOMPARE(held.exitCode(), 0);

        QProcess server;
        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM)));
        QStringList replies;
        QByteArray reply;
        QElapsedTimer bound;
        bound.start();
        while (reply != "+OK/student/studentindex.html" && bound.elapsed() < 30000) {
            reply = httpGet(env->httpPort, login, 2000);
            if (!reply.isEmpty() && !replies.contains(QString::fromUtf8(reply)))
                replies << QString::fromUtf8(reply);
        }
        QVERIFY2(QSet<QString>(replies.begin(), replies.end())
                         .subtract({QString::fromUtf8(wait), "+OK/student/studentindex.html"})
                         .isEmpty(),
                 qPrintable(replies.join(" | ")));
        QCOMPARE(reply, QByteArray("+OK/student/studentindex.html"));
        QCOMPARE(QString::fromUtf8(httpGet(env->httpPort, "/loginuser.ashx?usercode=nobody&userpasswd=x")),
                 QString("ERR帐号不存在。"));
        QVERIFY(ZvTest::stopProxy(server));
    }

    // proxy.db copied alone holds the run's hand-in: after a stop (SIGTERM,
    // as the tray's quit), and after a kill -9 once the program has started
    // again (the log the kill left is folded in at the start).
    void testProxyDbAloneHoldsTheRun_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("stopped") << false;
        QTest::newRow("killed, started again") << true;
    }

    void testProxyDbAloneHoldsTheRun()
    {
        QFETCH(bool, killed);
        handInThenEnd(killed ? "kill" : "stop");
    }

    // proxy.db cannot be written when the program stops: its log, which
    // holds the hand-in, stays beside it.
    void testLogThatCannotBeFoldedInStays()
    {
        handInThenEnd("locked");
    }

    // Another program reads proxy.db when the program stops (a backup): the
    // stop waits a few seconds for it and folds the log in once it has
    // closed the file; a log it still holds stays beside proxy.db, log.txt
    // says so, and the next start folds it in.
    void testStopWhileAnotherProgramReads_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("reader closes during the stop") << QString("read");
        QTest::newRow("reader holds it past the end") << QString("read, held");
    }

    void testStopWhileAnotherProgramReads()
    {
        QFETCH(QString, end);
        handInThenEnd(end);
    }

    // The progress window is gone once the start-up has ended, also when it
    // started too late for the close by its title (a busy machine: here the
    // folder's zvprocess waits 4 s before it runs).
    void testProgressWindowIsGoneAfterTheStart_data()
    {
        QTest::addColumn<bool>("late");
        QTest::newRow("on time") << false;
        QTest::newRow("started after the close") << true;
    }

    void testProgressWindowIsGoneAfterTheStart()
    {
        QFETCH(bool, late);
        QVERIFY(env->prepareServerFolder(true));
        const QString folder = env->programDir.path();
        const QString shipped = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        if (late) {
            QFile wrapper(folder + "/zvprocess");
            QVERIFY(wrapper.open(QIODevice::WriteOnly));
            wrapper.write(("#!/bin/sh\nsleep 4\nexec '" + shipped + "/zvprocess'\n").toUtf8());
            wrapper.close();
            QVERIFY(wrapper.setPermissions(wrapper.permissions() | QFile::ExeOwner));
        }
        // Processes running this folder's zvprocess, or the shipped one it runs.
        const auto progressWindows = [&] {
            return processesRunning(late ? QStringList{folder + "/zvprocess", shipped + "/zvprocess"}
                                         : QStringList{folder + "/zvprocess"});
        };
        // None outlives a failed check: it would hold the test's output open.
        const auto reap = qScopeGuard([&] { killListed(progressWindows()); });
        QElapsedTimer started;
        started.start();
        QProcess server;
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), folder));
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(env->httpPort, "/networkcheck.ashx"), QByteArray("OK+"), 20000);
        if (late)
            QTest::qWait(int(qMax<qint64>(0, 6000 - started.elapsed())));
        QTRY_VERIFY2_WITH_TIMEOUT(progressWindows().isEmpty(), qPrintable(progressWindows().join('\n')), 20000);
        QTest::qWait(1000);
        QVERIFY2(progressWindows().isEmpty(), qPrintable(progressWindows().join('\n')));
        QCOMPARE(httpGet(env->httpPort, "/networkcheck.ashx"), QByteArray("OK+"));
        QVERIFY(ZvTest::stopProxy(server));
        QCOMPARE(server.exitCode(), 0);
    }

    // However the start ends, the progress window it opened goes with it: a
    // stop (SIGTERM, SIGINT) at any moment of the start, also before the
    // quit handling would be in place, a kill -9 and an abort. A stop ends
    // the program as its quit does.
    void testProgressWindowEndsWithTheStart_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("when");
        QTest::newRow("SIGTERM at once") << int(SIGTERM) << "at once";
        QTest::newRow("SIGTERM as the window appears") << int(SIGTERM) << "window";
        QTest::newRow("SIGINT as the window appears") << int(SIGINT) << "window";
        QTest::newRow("SIGTERM while the window starts") << int(SIGTERM) << "window+200";
        QTest::newRow("SIGTERM while the room loads") << int(SIGTERM) << "serving";
        QTest::newRow("kill -9 as the window appears") << int(SIGKILL) << "window";
        QTest::newRow("abort as the window appears") << int(SIGABRT) << "window";
    }

    void testProgressWindowEndsWithTheStart()
    {
        QFETCH(int, signal);
        QFETCH(QString, when);
        QVERIFY(env->prepareServerFolder(true));
        const QString folder = env->programDir.path();
        const auto progressWindows = [&] { return processesRunning({folder + "/zvprocess"}); };
        const auto reap = qScopeGuard([&] { killListed(progressWindows()); });
        QProcess server;
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), folder));
        if (when != "at once") {
            // Looked for without pause: the signal meets the first moments of the window.
            QElapsedTimer bound;
            bound.start();
            while (progressWindows().isEmpty() && server.state() == QProcess::Running && bound.elapsed() < 30000) {
            }
            QVERIFY2(!progressWindows().isEmpty(), "no progress window came");
            if (when == "window+200")
                QTest::qWait(200);
            if (when == "serving")
                QTRY_COMPARE_WITH_TIMEOUT(httpGet(env->httpPort, "/networkcheck.ashx", 2000), QByteArray("OK+"), 20000);
        }
        QVERIFY(::kill(pid_t(server.processId()), signal) == 0);
        QVERIFY(server.waitForFinished(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(progressWindows().isEmpty(), qPrintable(progressWindows().join('\n')), 20000);
        QTest::qWait(1000);
        QVERIFY2(progressWindows().isEmpty(), qPrintable(progressWindows().join('\n')));
        if (signal == SIGKILL || signal == SIGABRT) {
            QCOMPARE(server.exitStatus(), QProcess::CrashExit);
            QCOMPARE(server.exitCode(), signal);
        } else if (when != "at once") {
            // Once the window runs, a stop is the program's own quit.
            QCOMPARE(server.exitStatus(), QProcess::NormalExit);
            QCOMPARE(server.exitCode(), 0);
        }
    }

    // A crash or an abort ("pure virtual method called" ends in one) leaves
    // the call stack in log.txt, and the program still ends by the signal.
    void testFatalSignalLeavesTheCallStackInTheLog_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("abort") << int(SIGABRT);
        QTest::newRow("segmentation fault") << int(SIGSEGV);
    }

    void testFatalSignalLeavesTheCallStackInTheLog()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("a sanitizer build keeps the sanitizer's own report");
#endif
        QFETCH(int, signal);
        QVERIFY(env->prepareServerFolder(true));
        const QString folder = env->programDir.path();
        QProcess server;
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), folder));
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(env->httpPort, "/networkcheck.ashx"), QByteArray("OK+"), 20000);
        // To the main thread, whose stack has a named root (a worker's ends
        // in a libc frame that backtrace cannot name).
        const pid_t pid = pid_t(server.processId());
        QVERIFY(::syscall(SYS_tgkill, pid, pid, signal) == 0);
        QVERIFY(server.waitForFinished(20000));
        QCOMPARE(server.exitStatus(), QProcess::CrashExit);
        QCOMPARE(server.exitCode(), signal);

        const QStringList lines = QString::fromUtf8(ZvTest::readFile(folder + "/log.txt")).split('\n');
        const QRegularExpression head(QString("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 考试代理异常终止\\(信号%1\\),调用栈:$")
                                          .arg(signal));
        int at = -1;
        for (int i = 0; i < lines.size() && at < 0; ++i) {
            if (head.match(lines.at(i)).hasMatch())
                at = i;
        }
        QVERIFY2(at >= 0, qPrintable(lines.join('\n')));
        // Stamped in local time, as the log's other lines.
        const QDateTime stamp = QDateTime::fromString(lines.at(at).left(19), "yyyy-MM-dd hh:mm:ss");
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 300);
        // The frames: the program's own, down to the start of the thread
        // the signal came on (the program's entry or a thread's start), or
        // down to code the web engine's script compiler made (the signal
        // came while a page's script ran), which no unwinder can pass.
        const QStringList frames = lines.mid(at + 1);
        QVERIFY(!frames.filter(QRegularExpression("/ZVProxy\\(\\+0x[0-9a-f]+\\)\\[0x[0-9a-f]+\\]$")).isEmpty());
        const QRegularExpression frame("^(\\S+\\(\\S*\\))?\\[0x[0-9a-f]+\\]$");
        int last = 0;
        while (last + 1 < frames.size() && frame.match(frames.at(last + 1)).hasMatch())
            ++last;
        const bool inScript = frames.at(last).contains("libQt5WebKit.so.5(") || frames.at(last).startsWith('[');
        QVERIFY2(inScript || !frames.filter(QRegularExpression("libc\\.so\\.6\\((__libc_start_main|__clone|clone3)")).isEmpty(),
                 qPrintable(frames.join('\n')));
    }
};

ZV_TEST(tst_Startup)
#include "tst_startup.moc"
