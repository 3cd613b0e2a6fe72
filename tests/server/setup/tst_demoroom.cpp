// The demo room as scripts/demo.sh lays it out: the room server's folder
// with the demo school's room, its data brought by the whole-database
// synchronisation from the central stand-in (zvdemosync, no window), the
// stand-in and ZVProxy each started from its own folder as its own process.
// The teacher page, opened in a browser at the room server, shows the
// scores of handed-in candidates and prints the batch's score sheet; a
// re-exam requested on it completes and the candidate sits 重考.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvapptestenv.h"

#include "zvcentralprocess.h"
#include "zvhttpcall.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebPage>

namespace {

const char kRetake[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09";
const char kFirst[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02";

} // namespace

class tst_DemoRoom : public QObject
{
    Q_OBJECT

    QTemporaryDir centraldata;
    ZvCentralProcess central;
    QTemporaryDir room;
    QTemporaryDir home;
    QTemporaryDir tmp;
    QProcess server;
    quint16 port = 0;

    QByteArray get(const QString &path)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(port).arg(path), QString(), false, 10000);
    }

    static QString tool(const QString &name) { return ZvTest::buildDir() + "/tools/demoroom/" + name; }

    // A candidate logs in (once the paper pool has a paper for it), starts
    // as the start page does, gets a paper (its page checks the exam time)
    // and hands in.
    void sitTheExam(const QString &code, const QString &password)
    {
        const QString who = "usercode=" + code + "&userpasswd=" + password;
        QByteArray login;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         login = get("/loginuser.ashx?" + who);
                         return login == "+OK/student/studentindex.html";
                     },
                     150000),
                 login.constData());
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QByteArray time = get("/student/Getstudenttime.ashx?" + who);
        QVERIFY2(time.startsWith("+OK"), time.constData());
        const QJsonObject paper = QJsonDocument::fromJson(get("/student/getpaperdata.ashx?" + who)).object();
        QVERIFY(!paper.value("data").toObject().value("questionlist").toArray().isEmpty());
        const QJsonObject handed = QJsonDocument::fromJson(get("/student/commitpaper.ashx?" + who)).object();
        QCOMPARE(handed.value("result").toBool(), true);
    }

    // The teacher page opened afresh; false when it did not load.
    static bool open(QWebPage &page, const QUrl &url)
    {
        QSignalSpy loaded(&page, &QWebPage::loadFinished);
        page.mainFrame()->load(url);
        return loaded.wait(30000) && loaded.first().first().toBool();
    }

    static QString js(QWebPage &page, const QString &script)
    {
        return page.mainFrame()->evaluateJavaScript(script).toString();
    }

    // A cell of a candidate's row on the page ("" while the row is not shown).
    static QString cell(QWebPage &page, const QString &code, const QString &name)
    {
        return js(page, QString("(function(){var c=document.querySelector('#student-%1 td.%2');"
                                "return c?c.textContent:'';})()")
                            .arg(code, name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ZvAppTestEnv::copyTree(ZvTest::buildDir() + "/tools/central/demo", centraldata.path()));
        QVERIFY(central.start({"--data", centraldata.path()}));
        // Laid out as scripts/demo.sh does: the program folder, the demo room
        // for the stand-in, then its data from the stand-in.
        const QString programs = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        QVERIFY(ZvAppTestEnv::copyTree(programs, room.path()));
        port = ZvAppTestEnv::freePort();
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(tool("zvdemoroom"), {"room", room.path(), QString::number(port), programs + "/data.db",
                                          central.url(QString())});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
        QProcess sync;
        sync.setProcessChannelMode(QProcess::ForwardedChannels);
        sync.start(tool("zvdemosync"), {room.path()});
        QVERIFY(sync.waitForFinished(120000));
        QCOMPARE(sync.exitCode(), 0);
        // The stand-in's batches, 重考 among them, in the room's database.
        QCOMPARE(ZvTest::onlookerQuery("select Examination_ExamBatch_name from Examination_ExamBatch order by "
                                       "Examination_ExamBatch_number",
                                       room.path() + "/proxy.db"),
                 QString("第一场|第二场|重考"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ZV_APPDIR");
        environment.remove("XDG_CONFIG_HOME");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("ZV_ROOM_CONFIRM", "1");
        environment.insert("TMPDIR", tmp.path());
        environment.insert("HOME", home.path());
        environment.insert("ZV_LINKPORT", QString::number(ZvAppTestEnv::freePort()));
        // The re-exam worker's pass every 2 seconds (120 in a school).
        environment.insert("ZV_REEXAM_CYCLE_MS", "2000");
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.setWorkingDirectory(room.path());
        server.start(room.path() + "/ZVProxy", QStringList());
        QVERIFY(server.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return get("/networkcheck.ashx") == "OK+"; }, 60000));
    }

    void cleanupTestCase()
    {
        if (server.state() != QProcess::NotRunning && !ZvTest::stopProxy(server)) {
            server.kill();
            server.waitForFinished(10000);
        }
    }

    // A handed-in candidate's score shows once it is summed, nothing for the
    // others; the batch's score sheet goes to the server's desktop.
    void testTeacherPageShowsScoresAndPrintsTheSheet()
    {
        sitTheExam("20260001", "123456");
        if (QTest::currentTestFailed())
            return;
        QWebPage page;
        const QUrl teacher(QString("http://127.0.0.1:%1/teacher/teacher.html?usercode=100001&userpasswd=demo301").arg(port));
        QVERIFY(open(page, teacher));
        QVERIFY(QTest::qWaitFor([&] { return !cell(page, "20260002", "state").isEmpty(); }, 30000));
        QCOMPARE(js(page, "document.querySelector('#studenttable thead').textContent"), QString("考号姓名状态成绩操作"));
        QTRY_VERIFY_WITH_TIMEOUT(!cell(page, "20260001", "score").isEmpty(), 30000);
        bool number = false;
        cell(page, "20260001", "score").toDouble(&number);
        QVERIFY2(number, qPrintable(cell(page, "20260001", "score")));
        QCOMPARE(cell(page, "20260002", "score"), QString());
        QCOMPARE(cell(page, "20260003", "score"), QString());

        // 打印成绩表 on the running batch's row.
        QVERIFY(QTest::qWaitFor(
            [&] { return js(page, "String(document.querySelectorAll('#batchrows button[name=printscore]').length)") == "1"; },
            30000));
        js(page, "document.querySelector('#batchrows button[name=printscore]').click()");
        QTRY_COMPARE_WITH_TIMEOUT(js(page, "document.getElementById('teachermsg').textContent"),
                                  QString("成绩确认表已放到桌面"), 30000);
        const QStringList sheets = QDir(home.path() + "/Desktop").entryList({"*.html"}, QDir::Files);
        QCOMPARE(sheets.size(), 1);
        QFile sheet(home.path() + "/Desktop/" + sheets.first());
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(sheet.readAll()).contains("20260001"));
    }

    // Once its answer paper is uploaded, 重考 on the candidate's row asks
    // the stand-in, which approves; the re-exam worker moves the candidate
    // into the batch 重考, who logs in again and sits it.
    void testReexamFromTheTeacherPageCompletes()
    {
        QWebPage page;
        const QUrl teacher(QString("http://127.0.0.1:%1/teacher/teacher.html?usercode=100001&userpasswd=demo301").arg(port));
        // The uploads (a cycle a minute) bring the candidate to 答卷已上传.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!open(page, teacher))
                    return false;
                // An empty cell after the wait is looked at again next round.
                (void)QTest::qWaitFor([&] { return !cell(page, "20260001", "state").isEmpty(); }, 10000);
                return cell(page, "20260001", "state") == "答卷已上传";
            },
            240000));
        js(page, "document.querySelector('#student-20260001 button[name=reexam]').click()");
        QTRY_COMPARE_WITH_TIMEOUT(js(page, "document.getElementById('teachermsg').textContent"),
                                  QString("20260001 +OK"), 30000);
        // The worker tells the stand-in last, once the candidate is moved
        // and loaded again; a login before that may lose its paper to the load.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return QJsonDocument::fromJson(zvHttpCall(central.url("zvtest/reexam/received"), QString(), false, 10000))
                    .object()
                    .value("acked")
                    .toArray()
                    .contains("20260001");
            },
            120000));
        QCOMPARE(ZvTest::onlookerQuery("select Examination_Student_examBatchGuid||','||Examination_Student_dbstate "
                                       "from Examination_Student where Examination_Student_code='20260001'",
                                       room.path() + "/proxy.db"),
                 QString(kRetake) + ",0");
        sitTheExam("20260001", "123456");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ZvTest::onlookerQuery("select Examination_Student_examBatchGuid||','||Examination_Student_dbstate from "
                                       "Examination_Student where Examination_Student_code='20260001'",
                                       room.path() + "/proxy.db"),
                 QString(kRetake) + ",2");
        // The others stay in the first batch.
        QCOMPARE(ZvTest::onlookerQuery("select count(1) from Examination_Student where "
                                       "Examination_Student_examBatchGuid='" + QString(kFirst) + "'",
                                       room.path() + "/proxy.db"),
                 QString("2"));
    }
};

ZV_TEST(tst_DemoRoom)
#include "tst_demoroom.moc"
