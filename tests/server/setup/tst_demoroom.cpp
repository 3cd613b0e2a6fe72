// The demo room as scripts/demo.sh lays it out: the room server's folder
// with the demo school's room, its data brought by the whole-database
// synchronisation from the central stand-in (zvdemosync, no window), the
// stand-in and ZVProxy each started from its own folder as its own process.
// The teacher page, opened in a browser at the room server, shows the
// scores of handed-in candidates and prints the batch's score sheet; a
// re-exam requested on it completes and the candidate sits 重考; the
// batches run one after another, the second started once the first ended.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvapptestenv.h"

#include "zvcentralprocess.h"
#include "zvdemoroom.h"
#include "zvhttpcall.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>

namespace {

const char kRetake[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09";
const char kFirst[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02";
const char kSecond[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A03";

// The ids of the options with this text in a question of the paper page's
// list, joined by ",".
QString optionIds(const QJsonObject &question, const QString &text)
{
    const QJsonArray options =
        QJsonDocument::fromJson("[" + question.value("optionlist").toString().toUtf8() + "]").array();
    QStringList ids;
    for (const QJsonValue &option : options) {
        if (option.toObject().value("content").toString() == text)
            ids << option.toObject().value("guid").toString();
    }
    return ids.join(',');
}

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

    QByteArray post(const QString &path, const QString &body)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(port).arg(path), body, true, 10000);
    }

    // A teacher endpoint's reply to the request the teacher page sends.
    QJsonObject teacher(const QString &endpoint, const QString &body)
    {
        return QJsonDocument::fromJson(post("/teacher/" + endpoint, "usercode=100001&userpasswd=demo301&" + body))
            .object();
    }

    // A batch's state in the teacher page's list (0 not held, 1 running,
    // 2 ended), -1 when it is not listed.
    int batchState(const QString &name)
    {
        const QJsonObject list = teacher("pagedata.ashx", "htmlid=2&page=1");
        for (const QJsonValue &row : list.value("data").toArray()) {
            if (row.toObject().value("name").toString() == name)
                return row.toObject().value("examstate").toInt();
        }
        return -1;
    }

    static QString tool(const QString &name) { return ZvTest::buildDir() + "/tools/demoroom/" + name; }

    // A candidate logs in (once the paper pool has a paper for it), starts
    // as the start page does, gets a paper (its page checks the exam time),
    // answers the single choice right as the paper page saves it, hands in
    // and reads the score the hand-in gave: the choice's 2 marks.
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
        QString single;
        QString right;
        for (const QJsonValue &question : paper.value("data").toObject().value("questionlist").toArray()) {
            if (question.toObject().value("interactionType").toString() == "1") {
                single = question.toObject().value("guid").toString();
                right = optionIds(question.toObject(), "位（bit）");
            }
        }
        QVERIFY2(!right.isEmpty(), qPrintable(QJsonDocument(paper).toJson()));
        const QByteArray saved = post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid=" + single
                                                                         + "&answer=" + QUrl::toPercentEncoding(right));
        QVERIFY2(QJsonDocument::fromJson(saved).object().value("result").toBool(), saved.constData());
        const QJsonObject handed = QJsonDocument::fromJson(get("/student/commitpaper.ashx?" + who)).object();
        QCOMPARE(handed.value("result").toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(get("/student/GetScore.ashx?" + who), QByteArray("+OKSCORE2"), 30000);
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

    // The page's batch rows, their cells joined by "," and the rows by "|".
    static QString batchRows(QWebPage &page)
    {
        return js(page, "(function(){var rows=[],trs=document.querySelectorAll('#batchrows tr');"
                        "for(var r=0;r<trs.length;r++){var cells=[];"
                        "for(var i=0;i<trs[r].cells.length;i++)cells.push(trs[r].cells[i].textContent);"
                        "rows.push(cells.join(','));}return rows.join('|');})()");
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

        // The batches as the page lists them (number, name, candidates, state,
        // buttons): the first running, the second to be started. 打印成绩表
        // on the running batch's row.
        QTRY_COMPARE_WITH_TIMEOUT(batchRows(page), QString("1,第一场,3,进行中,打印成绩表|2,第二场,2,未开始,开始打印成绩表"),
                                  30000);
        js(page, "document.querySelector('#batchrows tr:first-child button[name=printscore]').click()");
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

    // The batches run one after another: while the first runs, the second is
    // not held and its candidates are not admitted; once the teacher has
    // ended the first, the second is among the batches to start, starts on
    // the teacher's request, and its candidates sit it and are scored.
    void testSecondBatchStartsOnceTheFirstHasEnded()
    {
        // Listed once the room has loaded.
        QTRY_COMPARE_WITH_TIMEOUT(batchState("第一场"), 1, 60000);
        QCOMPARE(batchState("第二场"), 0);
        const QList<ZvDemoRoom::Candidate> second = ZvDemoRoom::secondBatchCandidates();
        QCOMPARE(second.size(), 2);
        for (const ZvDemoRoom::Candidate &c : second)
            QCOMPARE(get("/loginuser.ashx?usercode=" + c.code + "&userpasswd=" + c.password),
                     QByteArray("ERR帐号不存在。"));

        // 结束场次.
        QVERIFY(teacher("editbatch.ashx", "batchtype=2").value("result").toBool());
        QCOMPARE(batchState("第一场"), 2);
        QCOMPARE(batchState("第二场"), 0);

        // The batches that can be started name it; 开始 on its row starts it.
        const QJsonObject startable = teacher("editbatch.ashx", "batchtype=3");
        QVERIFY(startable.value("result").toBool());
        const QString listed = startable.value("data").toObject().value("msg").toString();
        // Guid and name of each, one after another.
        const QStringList fields = listed.split(',');
        const int at = fields.indexOf(kSecond);
        QVERIFY2(at >= 0 && at % 2 == 0 && fields.value(at + 1) == "第二场", qPrintable(listed));
        QVERIFY2(!fields.contains(kFirst), qPrintable(listed));
        const QJsonObject started = teacher("editbatch.ashx", QString("batchtype=1&BatchGuid=") + kSecond);
        QVERIFY2(started.value("result").toBool(), qPrintable(QJsonDocument(started).toJson()));
        QCOMPARE(batchState("第二场"), 1);
        QCOMPARE(batchState("第一场"), 2);

        for (const ZvDemoRoom::Candidate &c : second) {
            sitTheExam(c.code, c.password);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(ZvTest::onlookerQuery("select Examination_Student_examBatchGuid||','||Examination_Student_dbstate||','"
                                           "||Examination_Student_score from Examination_Student where "
                                           "Examination_Student_code='" + c.code + "'",
                                           room.path() + "/proxy.db"),
                     QString(kSecond) + ",2,2");
        }
    }
};

ZV_TEST(tst_DemoRoom)
#include "tst_demoroom.moc"
