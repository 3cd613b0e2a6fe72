// The whole exam against the central stand-in, on the running program:
// a room written with the stand-in's school (its exam code and admin guid,
// its address), scoring at hand-in switched on; the candidates log in over
// HTTP (each gets a copy of a pool paper as answer database), start, fetch
// their papers, save their answers through update.ashx (choice answers,
// the typing test with forged rule values, forged values for the other
// operation questions) and hand in
// through commitpaper.ashx, which scores them and queues the scores; the
// program started from its folder again reports states, scores and answer
// papers back to the stand-in, which records them; each paper as the
// upload text of the candidate's answer database.
//
// Each phase is a function of its own.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvtestfiles.h"
#include "zvapptestenv.h"
#include "zvexamroomtest.h"
#include "zvdemoroom.h"

#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "zvcentralprocess.h"
#include "zvhttpcall.h"
#include "zvkilledwrite.h"
#include "zvdirdata.h"
#include "zvguid.h"
#include "zvsqlcipher.h"
#include "zvsyncworkers.h"

#include <QDir>
#include <QTemporaryDir>
#include <QDomDocument>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

QJsonObject demoSchool()
{
    QFile file(ZvTest::sourceDir() + "/tools/central/demo/school.json");
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object().value("school").toObject();
}

using ZvTest::query;
using ZvTest::rulesWithValue;

// What a hand-in is told while the server cannot make sure proxy.db holds it.
const QString kInDoubt = QStringLiteral("交卷结果尚未确认(数据库读写出错),请稍后再试。");

// The exam client's engine without the client: confirmations are taken,
// script errors and alerts are kept for the test.
class ExamPage : public QWebPage
{
public:
    QStringList errors;

protected:
    bool javaScriptConfirm(QWebFrame *, const QString &) override { return true; }
    void javaScriptAlert(QWebFrame *, const QString &message) override { errors << "alert: " + message; }
    void javaScriptConsoleMessage(const QString &message, int line, const QString &source) override
    {
        errors << source + ":" + QString::number(line) + ": " + message;
    }
};

// A request on a connected socket ("Connection: close"), its reply read to
// the end: for threads without an event loop. The reply's body; empty when
// none came.
QByteArray exchange(QTcpSocket &socket, const QByteArray &request)
{
    socket.write(request);
    QByteArray reply;
    while (socket.waitForReadyRead(30000))
        reply += socket.readAll();
    reply += socket.readAll();
    const int at = reply.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : reply.mid(at + 4);
}

// A POST on a connection of its own.
QByteArray blockingPost(quint16 port, const QString &path, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return QByteArray();
    return exchange(socket, "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// Threads that repeat a request until told to stop; stopped and joined
// whichever way the test leaves.
class Repeaters
{
public:
    ~Repeaters() { stop(); }
    void start(int count, const std::function<void(int)> &once)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this, i, once] {
                while (!stopping.load())
                    once(i);
            });
    }
    void stop()
    {
        stopping = true;
        for (std::thread &thread : threads)
            thread.join();
        threads.clear();
    }

private:
    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;
};

} // namespace

class tst_ExamFlow : public ZvExamRoomTest
{
    Q_OBJECT

    // The machine goes down (kill -9). The test's own connections to the
    // room's files are closed first, so that its next read, like the next
    // start, recovers what the server left in proxy.db's log.
    void killServer()
    {
        TzvSqlitectrol::closeIdleConnections();
        server.kill();
        QVERIFY(server.waitForFinished(10000));
    }

    // The demo room with the stand-in's school: its address, exam code and
    // admin guid in client.xml, the exam code in proxy.db.
    void writeRoomFromCentral()
    {
        const QJsonObject school = demoSchool();
        QVERIFY(!school.value("examcode").toString().isEmpty());
        QVERIFY(env->prepareServerFolder(true));
        TZVProxyBaseNetWorkInfo settings;
        QCOMPARE(settings.Readclientxml(appdir + "client.xml"), QString("+OK"));
        settings.setserverip(central.url(QString()));
        settings.setexamcode(school.value("examcode").toString());
        settings.setadminguid(school.value("adminguid").toString());
        QVERIFY(settings.Writeclientxml(appdir + "client.xml"));
        // The demo room's paper data carry the school's exam code already.
        QCOMPARE(query("select Examination_ExamCode_guid from Examination_ExamCode"),
                 school.value("examcode").toString());
        readCandidates();
    }

    void setGuid(const QString &code, const QString &guid)
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Client, nullptr);
        sqlite.databasename = "proxy.db";
        QVERIFY(sqlite.execsql("update Examination_Student set Examination_Student_guid='" + guid
                               + "' where Examination_Student_code='" + code + "'"));
    }

    void candidatesLogIn()
    {
        QMap<QString, QString> passwords; // each candidate has a password of its own
        for (const ZvDemoRoom::Candidate &c : ZvDemoRoom::candidates())
            passwords.insert(c.code, c.password);
        for (const QString &code : guids.keys()) {
            QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?usercode=" + code + "&userpasswd=" + passwords.value(code)),
                                      QByteArray("+OK/student/studentindex.html"), 20000);
            QVERIFY(QFile::exists(appdir + zvAnswerDbPath(guids.value(code))));
        }
    }

    // A GET sent from another loopback address than the candidate's machine.
    QByteArray getFrom(const QString &source, const QString &path)
    {
        QTcpSocket socket;
        if (!socket.bind(QHostAddress(source)))
            return QByteArray();
        socket.connectToHost(QHostAddress::LocalHost, env->httpPort);
        if (!socket.waitForConnected(5000))
            return QByteArray();
        return exchange(socket, "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    }

    // The candidate logs in on the room's login page in frame and starts
    // the exam: the frame then shows the paper.
    void openPaper(QWebFrame *frame, const ZvDemoRoom::Candidate &candidate)
    {
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        // The room has loaded its candidates: an unknown account is told so.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(get("/loginuser.ashx?usercode=nobody&userpasswd=x")),
                                  QString("ERR帐号不存在。"), 30000);
        frame->load(QUrl(QString("http://127.0.0.1:%1/login.html").arg(env->httpPort)));
        // The whole page, its scripts too: a click before them submits the bare form.
        const QString loaded = "location.pathname + ' ' + document.readyState";
        QTRY_COMPARE_WITH_TIMEOUT(js(loaded).toString(), QString("/login.html complete"), 20000);
        QCOMPARE(frame->title(), QString("信息技术考试（演示）"));
        js("document.getElementById('usercode').value='" + candidate.code + "';"
           "document.getElementById('userpasswd').value='" + candidate.password + "';"
           "document.getElementById('loginbutton').click();");
        QTRY_COMPARE_WITH_TIMEOUT(js(loaded).toString(), QString("/student/studentindex.html complete"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->toPlainText().contains(candidate.name), 10000);
        js("document.getElementById('startbutton').click();");
        QTRY_COMPARE_WITH_TIMEOUT(js(loaded).toString(), QString("/student/paper.html complete"), 20000);
    }

    // The paper open and started in frame, with the page's picking helpers.
    void openPickablePaper(QWebFrame *frame, const ZvDemoRoom::Candidate &candidate)
    {
        openPaper(frame, candidate);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(frame->evaluateJavaScript("zvPaper.started").toBool(), 20000);
        definePicking(frame);
    }

    // A served demo room where 20260001 has logged in and has a paper: the
    // candidate's account text, empty where a step failed.
    QString startWithPaper()
    {
        if (!env->prepareServerFolder(true))
            return QString();
        readCandidates();
        startServer();
        const QString who = account("20260001");
        QByteArray login;
        for (int waited = 0; waited < 20000 && !login.startsWith("+OK"); waited += 100) {
            login = get("/loginuser.ashx?" + who);
            if (!login.startsWith("+OK"))
                QTest::qWait(100);
        }
        if (login != "+OK/student/studentindex.html" || get("/student/createpaper.ashx?" + who) != "+OK")
            return QString();
        return who;
    }

    // One candidate's answers through update.ashx: the single choice and the
    // judgement right, the multiple choice wrong, the typing test with the
    // first `typed` characters of its text typed, and forged rule values
    // claiming everything right: 100 for the typing test, each expected
    // value for the other operation questions, whose answer files are never
    // uploaded. The forged values score nothing.
    // The ids of the options with these texts, joined by ",".
    static QString optionIds(const QJsonObject &question, const QStringList &texts)
    {
        const QJsonArray options =
            QJsonDocument::fromJson("[" + question.value("optionlist").toString().toUtf8() + "]").array();
        QStringList ids;
        for (const QJsonValue &option : options) {
            if (texts.contains(option.toObject().value("content").toString()))
                ids << option.toObject().value("guid").toString();
        }
        return ids.size() == texts.size() ? ids.join(',') : QString();
    }

    void answer(const QString &code, int typed)
    {
        const QString who = account(code);
        const QJsonObject paper = QJsonDocument::fromJson(get("/student/getpaperdata.ashx?" + who)).object();
        QCOMPARE(paper.value("result").toString(), QString("true"));
        const QJsonArray questions = paper.value("data").toObject().value("questionlist").toArray();
        QCOMPARE(questions.size(), 8);
        for (const QJsonValue &value : questions) {
            const QJsonObject question = value.toObject();
            const QString guid = question.value("guid").toString();
            const int type = question.value("interactionType").toString().toInt();
            QVERIFY(!question.contains("title")); // no keys while the exam runs
            if (type <= 3) {
                // The options' ids (single choice right, multiple choice one short, judgement right).
                const QString given = type == 1 ? optionIds(question, {"位（bit）"})
                                    : type == 2 ? optionIds(question, {"键盘", "扫描仪"})
                                                : QString("T");
                QVERIFY(!given.isEmpty());
                QCOMPARE(resultOf(post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid="
                                                                          + guid.toUtf8() + "&answer="
                                                                          + QUrl::toPercentEncoding(given)))
                             .value("result")
                             .toBool(),
                         true);
                continue;
            }
            const QByteArray rules = get("/student/getdata.ashx?" + who + "&action=aammaterialxml&questionguid=" + guid);
            const QByteArray values = forged(rules, guid, type == 25);
            QVERIFY2(!values.isEmpty(), rules.constData());
            QByteArray reply;
            if (type == 25) {
                const QByteArray content = QString::fromUtf8("信息技术改变生活。").left(typed).toUtf8().toBase64();
                reply = post("/student/update.ashx?" + who + "&htmlid=100&action=save&questionguid=" + guid,
                             "norvelcontent=" + content + "&tzvaamrulexml=" + values);
            } else {
                reply = post("/student/update.ashx?" + who + "&htmlid=101&action=save&questionguid=" + guid,
                             "tzvaamrulexml=" + values);
            }
            QVERIFY2(resultOf(reply).value("result").toBool(), reply.constData());
        }
    }

    // The rule document with every value set as a forger would: 100 for
    // the typing test, else the value each rule expects (from proxy.db).
    static QByteArray forged(const QByteArray &reply, const QString &question, bool typing)
    {
        QDomDocument rules;
        if (!reply.startsWith("OK+") || !rules.setContent(QByteArray::fromBase64(reply.mid(3))))
            return QByteArray();
        const QStringList expected =
            query("select Zizezizidi_RUDRuleItem_argv from Zizezizidi_RUDRuleItem where "
                  "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid='" + question + "' order by Zizezizidi_RUDRuleItem_rudSectionID,"
                  "Zizezizidi_RUDRuleItem_rudItemID").split('|');
        const QDomNodeList values = rules.elementsByTagName("value");
        for (int i = 0; i < values.size(); ++i) {
            QDomElement element = values.at(i).toElement();
            while (element.hasChildNodes())
                element.removeChild(element.firstChild());
            element.appendChild(rules.createTextNode(typing ? QString("100") : expected.value(i)));
        }
        return rules.toString(1).toUtf8().toBase64();
    }

    // Every candidate starts, answers and hands in over HTTP; the hand-in
    // scores the paper and queues the score for the upload.
    void handIn()
    {
        int n = 0;
        for (const QString &code : guids.keys()) {
            const QString guid = guids.value(code);
            const QString who = account(code);
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            QCOMPARE(get("/student/Getstudenttime.ashx?" + who), QByteArray("+OK3600"));
            QVERIFY(!studentRow(guid, "Examination_Student_startTime").isEmpty());
            // Bound to this machine: another one is turned away.
            QCOMPARE(QString::fromUtf8(getFrom("127.0.0.2", "/student/Getstudenttime.ashx?" + who)),
                     QString("ERR请在IP地址为127.0.0.1的机器上面进行作答。"));
            const int typed = 3 + n; // of the nine characters
            answer(code, typed);

            QJsonObject reply = resultOf(get("/student/commitpaper.ashx?" + who));
            QCOMPARE(reply.value("result").toBool(), true);
            QCOMPARE(reply.value("data").toObject().value("msg").toString(), QString("1")); // showscore
            // 2 (single choice) + 0 (multiple choice) + 2 (judgement) + the
            // typing test's share of 10 as typed + 0 for the operation
            // questions without answer files and for the lab and
            // oral-English items, rounded (66 full marks).
            const QString total = QString::number(int(std::floor(4 + qRound(typed * 100 / 9.0) / 10.0 + 0.5)));
            QCOMPARE(studentRow(guid, "Examination_Student_inceptASIRes,Examination_Student_dbstate,Examination_Student_score"),
                     "3,2," + total);
            const QString outbox = "select RuRA_Message_Message_name,RuRA_Message_Message_from,RuRA_Message_Message_to,"
                                   "RuRA_Message_Message_dbstate from RuRA_Message_Message where RuRA_Message_Message_guid='"
                                   + guid + "'";
            QCOMPARE(query(outbox), QString("Examination_Student,proxy,uploadscore,0"));
            QCOMPARE(get("/student/GetScore.ashx?" + who), "+OKSCORE" + total.toUtf8());

            // A second hand-in answers the same and writes nothing.
            const QString submitted = studentRow(guid, "Examination_Student_submitTime");
            reply = resultOf(get("/student/commitpaper.ashx?" + who));
            QCOMPARE(reply.value("result").toBool(), true);
            QCOMPARE(reply.value("data").toObject().value("msg").toString(), QString("1"));
            QCOMPARE(query(outbox), QString("Examination_Student,proxy,uploadscore,0"));
            QCOMPARE(studentRow(guid, "Examination_Student_score,Examination_Student_submitTime"),
                     total + "," + submitted);
            // Answers after the hand-in are refused, not stored.
            const QJsonObject late = resultOf(post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid=X&answer=B"));
            QCOMPARE(late.value("result").toBool(), false);
            QCOMPARE(late.value("data").toObject().value("msg").toString(), QString("你已经交卷"));
            ++n;
        }
    }

    void uploadsReachCentral(const QMap<QString, QString> &papers)
    {
        // The first cycle runs before the start-up has read the exam code,
        // so the uploads come with the second, 60 s later.
        QTRY_COMPARE_WITH_TIMEOUT(query("select count(1) from Examination_Student where Examination_Student_dbstate=4"),
                                  QString("3"), 180000);
        QCOMPARE(query("select count(1) from RuRA_Message_Message"), QString("0"));
        const QJsonObject got = QJsonDocument::fromJson(
            zvHttpCall(central.url("zvtest/upload/received"), QString(), false, 10000)).object();
        QStringList reported;
        for (const QJsonValue &sent : got.value("states").toArray())
            reported << sent.toObject().value("content").toString().split(',');
        reported.sort();
        QStringList expected;
        for (const QString &guid : guids)
            expected << "'" + guid + "'";
        expected.sort();
        QCOMPARE(reported, expected);
        QStringList scores;
        for (const QJsonValue &sent : got.value("scores").toArray())
            scores << sent.toObject().value("score").toString().split('|');
        QCOMPARE(scores.size(), 3);
        for (const QString &guid : guids) {
            const QString total =
                query("select Examination_Student_score from Examination_Student where Examination_Student_guid='" + guid + "'");
            QVERIFY2(scores.contains(guid + "," + total), qPrintable(scores.join(' ')));
            const QByteArray paper = zvHttpCall(
                central.url("zvtest/upload/paper?stuguid=" + QString::fromLatin1(QUrl::toPercentEncoding(guid))),
                QString(), false, 10000);
            QCOMPARE(QString::fromUtf8(paper), papers.value(guid));
            // The choice answers (the options' ids), then the stored typing answer (the only answer file).
            const QString answers = zvAnswerDbPath(guid);
            const QString optionOf = "select lower(Zizezizidi_Option_guid) from Zizezizidi_Option where "
                                     "Zizezizidi_Option_content='%1'";
            const QString multiple = query("select lower(Zizezizidi_AssessmentItem_answer) from Zizezizidi_AssessmentItem "
                                           "where Zizezizidi_AssessmentItem_interactionType=2", answers);
            const QStringList picked = multiple.split(',');
            QCOMPARE(QSet<QString>(picked.begin(), picked.end()),
                     QSet<QString>({query(optionOf.arg("键盘"), answers), query(optionOf.arg("扫描仪"), answers)}));
            const QString choices = "<answerGuids>" + query(optionOf.arg("位（bit）"), answers) + ","
                                    + QString(multiple).replace(',', '|') + ",T,";
            QVERIFY2(paper.contains(choices.toUtf8()), paper.constData());
            const int typed = 3 + guids.keys().indexOf(guids.key(guid));
            QVERIFY(paper.contains(QByteArray("<contentfile>")
                                   + QString::fromUtf8("信息技术改变生活。").left(typed).toUtf8().toBase64().toBase64()));
        }
    }

private slots:
    // Guids as the central data may hold them: 20260001's in upper case,
    // 20260002's in lower case, 20260003's in lower case and braces. Each
    // candidate's state, score and paper reach the service all the same.
    void testWholeExamReachesTheCentralService()
    {
        writeRoomFromCentral();
        setGuid("20260002", guids.value("20260002").toLower());
        setGuid("20260003", "{" + guids.value("20260003").toLower() + "}");
        readCandidates();
        scoreAtHandIn();
        startServer();
        candidatesLogIn();
        handIn();
        stopServer();

        // The upload texts of the answer databases as they are now.
        QMap<QString, QString> papers;
        TZVUploadStuScore builder;
        for (const QString &guid : guids)
            papers.insert(guid, builder.GetStupaperContent(guid));

        startServer();
        uploadsReachCentral(papers);
        stopServer();
    }

    // Every student endpoint holds to what the login checks (a running
    // batch, the answer database the login made), and the keys are served
    // only when the exam lets papers be viewed: with viewpaper 0 a handed-in
    // candidate gets no keys; a candidate who never logged in gets nothing
    // while the batch runs and after it ended.
    void testStudentEndpointsFollowTheLoginAndTheSettings()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        scoreAtHandIn();
        changeExamState("</examstate>", "<viewpaper>0</viewpaper></examstate>");
        startServer();
        const QString first = account("20260001");
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + first), QByteArray("+OK/student/studentindex.html"), 20000);
        QCOMPARE(get("/student/createpaper.ashx?" + first), QByteArray("+OK"));
        QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + first)).value("result").toBool(), true);
        QCOMPARE(get("/student/viewpaper.html?" + first), QByteArray("ERR"));
        const QJsonArray questions = resultOf(get("/student/getpaperdata.ashx?" + first))
                                         .value("data").toObject().value("questionlist").toArray();
        QCOMPARE(questions.size(), 8);
        for (const QJsonValue &question : questions)
            QVERIFY(!question.toObject().contains("title"));

        const QString never = account("20260002");
        const QStringList endpoints = {"createpaper.ashx", "Getstudenttime.ashx", "getpaperdata.ashx", "paper.html"};
        for (const QString &endpoint : endpoints) {
            // The login page, as for a wrong password.
            const QByteArray reply = get("/student/" + endpoint + "?" + never);
            QVERIFY2(reply.contains("loginbutton"), qPrintable(endpoint + ": " + QString::fromUtf8(reply.left(200))));
        }
        QCOMPARE(resultOf(post("/teacher/editbatch.ashx", (teacherAccount() + "&batchtype=2").toUtf8()))
                     .value("result")
                     .toBool(),
                 true);
        QCOMPARE(QString::fromUtf8(get("/loginuser.ashx?" + never)), QString("ERR考试场次开启后重试。"));
        for (const QString &endpoint : endpoints)
            QCOMPARE(QString::fromUtf8(get("/student/" + endpoint + "?" + never)), QString("ERR考试场次开启后重试。"));
        QCOMPARE(studentRow(guids.value("20260002"), "Examination_Student_dbstate,Examination_Student_startTime"),
                 QString("0,"));
        stopServer();
    }

    // A candidate whose evaluation fails three times (its work folder cannot
    // be made) is shown on the teacher page as not scorable, with the
    // question, and has no score to upload; the teacher's retry scores it
    // from its stored answer file once the fault is gone.
    void testFailedEvaluationWaitsForTheTeacher()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        const QString programs = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        QVERIFY(QFile::copy(programs + "/libProjectserverzvass.so", appdir + "libProjectserverzvass.so"));
        QTemporaryDir drives;
        QVERIFY(QDir().mkpath(drives.path() + "/c/myexam"));
        QFile blocker(drives.path() + "/c/myexam/20260001"); // a file where the work folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        startServer({{"ZV_DRIVES", drives.path()}});

        const QString who = account("20260001");
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QString network =
            query("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem where "
                  "Zizezizidi_AssessmentItem_interactionType=26 and FK_Zizezizidi_Assessment_AssessmentItem_Guid in "
                  "(select Examination_ExamBatch_assessmentguid from Examination_ExamBatch)");
        QVERIFY(!network.isEmpty());
        // zvip's answer: the address right, the mask wrong.
        QTemporaryDir answer;
        QFile file(answer.path() + "/answer.xml");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<data><ipset><a>192.168.1.10</a><b>255.255.0.0</b><c/><d/><e/></ipset></data>");
        file.close();
        QByteArray packed;
        QVERIFY(ZvDirData::packFolder(answer.path(), &packed));
        const QByteArray reply = post("/student/update.ashx?" + who + "&htmlid=100&action=save&questionguid=" + network,
                                      "norvelcontent=" + packed + "&tzvaamrulexml=");
        QVERIFY2(resultOf(reply).value("result").toBool(), reply.constData());
        QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + who)).value("result").toBool(), true);

        auto listed = [this]() {
            const QJsonArray rows = resultOf(post("/teacher/pagedata.ashx",
                                                  (teacherAccount() + "&htmlid=3&page=1&state=&batchquery=1").toUtf8()))
                                        .value("data")
                                        .toArray();
            for (const QJsonValue &row : rows) {
                if (row.toObject().value("code").toString() == "20260001")
                    return row.toObject();
            }
            return QJsonObject();
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed().contains("notscorable"), 120000);
        const QString why = listed().value("notscorable").toString();
        QVERIFY2(why.contains(network, Qt::CaseInsensitive), qPrintable(why));
        QCOMPARE(studentRow(guids.value("20260001"), "Examination_Student_inceptASIRes"), QString("1"));
        QCOMPARE(get("/student/GetScore.ashx?" + who), QByteArray("ERR"));
        QCOMPARE(query("select count(1) from RuRA_Message_Message where RuRA_Message_Message_to='uploadscore'"),
                 QString("0"));

        QVERIFY(QFile::remove(blocker.fileName()));
        QCOMPARE(resultOf(post("/teacher/rescore.ashx", (teacherAccount() + "&stucodeid=20260001").toUtf8()))
                     .value("data").toObject().value("msg").toString(),
                 QString("已重新开始评分"));
        // Network settings: one of two rules right, half of 10.
        QTRY_COMPARE_WITH_TIMEOUT(studentRow(guids.value("20260001"), "Examination_Student_inceptASIRes"), QString("3"),
                                  60000);
        QCOMPARE(get("/student/GetScore.ashx?" + who), QByteArray("+OKSCORE5"));
        QVERIFY(!listed().contains("notscorable"));
        stopServer();
    }

    // A student row whose guid is no guid (here: written into proxy.db
    // beforehand, as by a room of an earlier version; the synchronisation and
    // the import let none in) names no file: its login and its student
    // endpoints answer a clear error, nothing is made or replaced outside
    // zvproxydata/db nor in it, and the others sit the exam.
    void testGuidThatIsNoGuidNamesNoFile_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::newRow("out of the program folder") << "../../../evil_guid_outside";
        QTest::newRow("proxy.db") << "../../proxy";
        QTest::newRow("Windows separators") << "..\\..\\proxy";
        QTest::newRow("a plain name") << "DUP-GUID";
    }

    void testGuidThatIsNoGuidNamesNoFile()
    {
        QFETCH(QString, guid);
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/db"));
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Client, nullptr);
        sqlite.databasename = "proxy.db";
        QVERIFY(sqlite.execsql("update Examination_Student set Examination_Student_guid='" + guid
                               + "' where Examination_Student_code='20260002'"));
        sqlite.closedatabase(2);
        const QString questions = "select count(1) from Zizezizidi_AssessmentItem";
        const QString before = query(questions);
        startServer();

        const QString who = account("20260002");
        QTRY_VERIFY_WITH_TIMEOUT(get("/loginuser.ashx?" + account("20260001")) == "+OK/student/studentindex.html",
                                 20000);
        QCOMPARE(QString::fromUtf8(get("/loginuser.ashx?" + who)), QString("ERR考生信息有误,不能创建答卷,请联系管理员。"));
        QCOMPARE(QString::fromUtf8(get("/student/createpaper.ashx?" + who)), QString("ERR考生信息有误,请联系管理员。"));
        QCOMPARE(QString::fromUtf8(post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid=Q1&answer=B")),
                 QString("ERR考生信息有误,请联系管理员。"));
        // The teacher's forced hand-in alike: no score, nothing for the central service.
        const QString row = "select Examination_Student_force,Examination_Student_dbstate,Examination_Student_inceptASIRes "
                            "from Examination_Student where Examination_Student_code='20260002'";
        const QString state = query(row);
        const QJsonObject forced =
            resultOf(post("/teacher/changestustate.ashx", (teacherAccount() + "&ftype=2&stucodeid=20260002").toUtf8()));
        QCOMPARE(forced.value("data").toObject().value("msg").toString(), QString("考生信息有误,请联系管理员。"));
        QCOMPARE(query(row), state);
        QCOMPARE(query("select count(1) from RuRA_Message_Message"), QString("0"));
        QCOMPARE(query(questions), before);
        // The file the guid would name, as it stands and upper-cased.
        for (const QString &name : {guid, guid.toUpper()}) {
            const QString path = QDir::cleanPath(appdir + "zvproxydata/db/" + name + ".db");
            if (path != QDir::cleanPath(appdir + "proxy.db"))
                QVERIFY2(!QFile::exists(path), qPrintable(path));
        }
        QCOMPARE(QDir(appdir).entryList({"*.db"}, QDir::Files, QDir::Name), QStringList({"data.db", "proxy.db"}));
        QCOMPARE(QDir(appdir + "zvproxydata/db").entryList(QDir::Files),
                 QStringList(guids.value("20260001") + ".db"));
        stopServer();
    }

    // The result page of an oral-English item is stored up to 4 MiB; a
    // larger one is refused with its reason and leaves the stored page.
    void testOralEnglishResultPageHasABound_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("stored");
        QTest::newRow("4 MiB") << (4 << 20) << true;
        QTest::newRow("4 MiB and 4 bytes") << (4 << 20) + 4 << false;
    }

    void testOralEnglishResultPageHasABound()
    {
        QFETCH(int, size);
        QFETCH(bool, stored);
        const QString who = startWithPaper();
        QVERIFY(!who.isEmpty());
        const QString answers = "zvproxydata/db/" + guids.value("20260001") + ".db";
        const QString oral = questionOfType(31, answers);
        QVERIFY(!oral.isEmpty());
        const QString page = "/student/update.ashx?" + who + "&htmlid=100&action=save&filename=word.txt&questionguid=" + oral;
        const QString storedSize = "select length(Zizezizidi_RUDMaterial_content) from Zizezizidi_RUDMaterial where "
                              "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid='" + oral + "'";
        QCOMPARE(resultOf(post(page, QByteArray(1000, 'A'))).value("result").toBool(), true);
        QCOMPARE(query(storedSize, answers), QString("1000"));
        const QJsonObject reply = resultOf(post(page, QByteArray(size, 'B')));
        QCOMPARE(reply.value("result").toBool(), stored);
        if (!stored)
            QVERIFY2(QJsonDocument(reply).toJson().contains("超过4MB"), QJsonDocument(reply).toJson().constData());
        QCOMPARE(query(storedSize, answers), QString::number(stored ? size : 1000));
        stopServer();
    }

    // A question guid in lower case names the same question: the answer
    // file is stored, not answered "+OK" and dropped.
    void testLowerCaseQuestionGuidIsStored()
    {
        const QString who = startWithPaper();
        QVERIFY(!who.isEmpty());
        const QString answers = "zvproxydata/db/" + guids.value("20260001") + ".db";
        const QString network = questionOfType(26, answers);
        QVERIFY(!network.isEmpty() && network != network.toLower());
        QTemporaryDir doc;
        QFile file(doc.path() + "/answer.xml");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<data><ipset><a>192.168.1.10</a></ipset></data>");
        file.close();
        QByteArray packed;
        QVERIFY(ZvDirData::packFolder(doc.path(), &packed));
        const QByteArray reply = post("/student/update.ashx?" + who + "&htmlid=100&action=uploaddata&questionguid="
                                          + network.toLower(),
                                      "norvelcontent=" + packed + "&tzvaamrulexml=");
        QCOMPARE(reply, QByteArray("+OK"));
        QCOMPARE(query("select Zizezizidi_RUDMaterial_content from Zizezizidi_RUDMaterial where "
                       "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid='" + network + "'",
                       answers)
                     .toLatin1(),
                 packed);
        stopServer();
    }

    // A re-login while the answer database cannot be read (here: its bytes
    // replaced for a while) deletes nothing: the login fails, log.txt says
    // so, a copy is kept aside, and the next login finds the answers.
    void testReLoginKeepsAnUnreadableAnswerDatabase()
    {
        const QString who = startWithPaper();
        QVERIFY(!who.isEmpty());
        const QString answers = "zvproxydata/db/" + guids.value("20260001") + ".db";
        const QString single = questionOfType(1, answers);
        QCOMPARE(resultOf(post("/student/update.ashx?" + who,
                               "htmlid=102&action=save&questionguid=" + single.toUtf8() + "&answer=B"))
                     .value("result")
                     .toBool(),
                 true);

        QFile file(appdir + answers);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray saved = file.readAll();
        QVERIFY(file.seek(0));
        QVERIFY(file.write(QByteArray(saved.size(), 'x')) == saved.size());
        file.close();
        QCOMPARE(QString::fromUtf8(get("/loginuser.ashx?" + who)), QString("ERR读取学生答卷失败,请稍后重新登录。"));
        QVERIFY(QFile::exists(appdir + answers));
        QCOMPARE(QDir(appdir + "zvproxydata/db").entryList({guids.value("20260001") + ".db.*.bak"}).size(), 1);
        QFile log(appdir + "log.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains("读取失败,未删除"));

        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(saved) == saved.size());
        file.close();
        QCOMPARE(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"));
        QCOMPARE(query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                       "Zizezizidi_AssessmentItem_guid='" + single + "'", answers),
                 QString("B"));
        stopServer();
    }

    // A journal that a kill left beside an answer database that is gone
    // since (a candidate reset removed the file alone): the login puts the
    // new paper in place without it, and the paper reads and takes answers.
    void testNewPaperMeetsNoJournalOfAnEarlierFile()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        const QString answers = "zvproxydata/db/" + guids.value("20260001") + ".db";
        QVERIFY(QDir().mkpath(appdir + "zvproxydata/db"));
        QVERIFY(ZvTest::leaveKilledWrite(appdir + answers));
        QVERIFY(QFile::remove(appdir + answers));
        startServer();
        const QString who = account("20260001");
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QJsonArray questions = resultOf(get("/student/getpaperdata.ashx?" + who))
                                         .value("data").toObject().value("questionlist").toArray();
        QVERIFY(!questions.isEmpty());
        const QString single = questionOfType(1, answers);
        QCOMPARE(resultOf(post("/student/update.ashx?" + who,
                               "htmlid=102&action=save&questionguid=" + single.toUtf8() + "&answer=B"))
                     .value("result")
                     .toBool(),
                 true);
        QCOMPARE(query("pragma integrity_check", answers), QString("ok"));
        stopServer();
    }

    // A material without rules (the typing test's, the first one stored) is
    // reported in log.txt; the materials after it are loaded all the same.
    void testEveryMaterialIsLoadedAndAFailureReported()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        const QString typing = questionOfType(25);
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        QVERIFY(sqlite.execsql("delete from Zizezizidi_RUDRuleItem where FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid='"
                               + typing + "'"));
        startServer();
        const QString who = account("20260001");
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
        for (int type : {15, 26}) {
            const QString guid = questionOfType(type);
            QVERIFY2(get("/student/getdata.ashx?" + who + "&action=aammaterialxml&questionguid=" + guid).startsWith("OK+"),
                     qPrintable(QString::number(type)));
        }
        QCOMPARE(get("/student/getdata.ashx?" + who + "&action=aammaterialxml&questionguid=" + typing),
                 QString("ERR文件没有找到").toUtf8());
        QFile log(appdir + "log.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains("RUDRuleItem读取测评规则失败" + typing));
        stopServer();
    }

    // A candidate whose answer-paper upload stalls at the central service
    // holds nobody else: a candidate who hands in while it stalls has its
    // score and paper at the central service within the next cycles (a
    // stalled call ends after its bound and is tried again later).
    void testStalledPaperUploadHoldsNoOtherCandidate()
    {
        writeRoomFromCentral();
        scoreAtHandIn();
        zvHttpCall(central.url("zvtest/upload/reset"), QString(), true, 10000);
        zvHttpCall(central.url("zvtest/upload/settings"), "stallpaper=" + guids.value("20260001"), true, 10000);
        startServer();
        candidatesLogIn();
        auto handIn = [this](const QString &code) {
            const QString who = account(code);
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + who)).value("result").toBool(), true);
        };
        auto received = [this](const char *list, const char *field) {
            const QJsonObject got =
                QJsonDocument::fromJson(zvHttpCall(central.url("zvtest/upload/received"), QString(), false, 10000)).object();
            QStringList values;
            for (const QJsonValue &entry : got.value(list).toArray())
                values << entry.toObject().value(field).toString();
            return values.join(' ');
        };
        handIn("20260001");
        // The first cycle runs before the exam code is read: the stall starts with the second.
        QTRY_VERIFY_WITH_TIMEOUT(received("papers", "stuguid").contains(guids.value("20260001")), 180000);
        handIn("20260002");
        QTRY_VERIFY_WITH_TIMEOUT(received("papers", "stuguid").contains(guids.value("20260002")), 150000);
        QVERIFY(received("scores", "score").contains(guids.value("20260002") + ","));
        QTRY_COMPARE_WITH_TIMEOUT(studentRow(guids.value("20260002"), "Examination_Student_dbstate"), QString("4"), 30000);
        QCOMPARE(studentRow(guids.value("20260001"), "Examination_Student_dbstate"), QString("3"));
        stopServer();
        zvHttpCall(central.url("zvtest/upload/reset"), QString(), true, 10000);
    }

    // The same exam in a browser page through the room's own pages: log in,
    // start, answer the choice questions and the typing test (each saved as
    // it is given), hand in, see the score.
    void testExamInTheBrowserPage()
    {
        startScoringRoom();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);

        ExamPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        openPaper(frame, candidate);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_COMPARE_WITH_TIMEOUT(js("document.querySelectorAll('#questions .question').length").toInt(), 8, 20000);
        QVERIFY(frame->toPlainText().contains("本题为操作题，请在考试客户端中作答。"));
        // The remaining time from the server, counting down.
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression("^0[01]:[0-5]\\d:[0-5]\\d$")
                                     .match(js("var zvLeft = document.getElementById('remaining'); zvLeft ? zvLeft.textContent : ''").toString())
                                     .hasMatch(),
                                 10000);
        QVERIFY(!studentRow(guids.value(candidate.code), "Examination_Student_startTime").isEmpty());

        // Options read on one line each, lettered in the order shown.
        QCOMPARE(js("var zvShown = []; var zvOptions = document.querySelectorAll('ul.options');"
                    "for (var i = 0; i < zvOptions.length; ++i) { var zvSpans = zvOptions[i].querySelectorAll('span.option');"
                    "  var zvLetters = ''; for (var j = 0; j < zvSpans.length; ++j) zvLetters += zvSpans[j].textContent.charAt(0);"
                    "  zvShown.push(zvLetters); } zvShown.join(',')").toString(),
                 QString("ABCD,ABCD,正错"));
        QCOMPARE(js("var zvWrapped = 0; var zvLabels = document.querySelectorAll('ul.options label');"
                    "for (var i = 0; i < zvLabels.length; ++i) {"
                    "  var zvLine = parseFloat(window.getComputedStyle(zvLabels[i]).fontSize) * 2;"
                    "  if (zvLabels[i].getBoundingClientRect().height >= zvLine) ++zvWrapped; } zvWrapped").toInt(),
                 0);
        // Every choice right, picked by the text shown; the typing test typed as shown.
        js("function zvTestQuestion(name) {"
           "  var all = document.querySelectorAll('#questions .question');"
           "  for (var i = 0; i < all.length; ++i)"
           "    if (all[i].querySelector('.qtype').textContent === name) return all[i];"
           "  return null; }"
           "function zvTestPick(name, texts) {"
           "  var labels = zvTestQuestion(name).querySelectorAll('label');"
           "  for (var i = 0; i < labels.length; ++i)"
           "    if (texts.indexOf(labels[i].textContent.replace(/^[A-Z]\\. /, '')) >= 0) labels[i].querySelector('input').click(); }"
           "zvTestPick('单选题', ['位（bit）']); zvTestPick('多选题', ['键盘', '鼠标', '扫描仪']); zvTestPick('判断题', ['正确']);");
        QTRY_VERIFY_WITH_TIMEOUT(js("zvTestQuestion('打字题').querySelector('.typingtext').textContent").toString()
                                     == QString("信息技术改变生活。"),
                                 10000);
        js("var zvTyping = zvTestQuestion('打字题').querySelector('textarea');"
           "zvTyping.value = zvTestQuestion('打字题').querySelector('.typingtext').textContent; zvTyping.onchange();");
        QTRY_COMPARE_WITH_TIMEOUT(js("var n = 0; var marks = document.querySelectorAll('.saved');"
                                     "for (var i = 0; i < marks.length; ++i) if (marks[i].textContent === '已保存') ++n; n")
                                      .toInt(),
                                  4, 20000);

        // Stored as the options' ids, which here do not sort in the order shown.
        const QString answers = "zvproxydata/db/" + guids.value(candidate.code) + ".db";
        const QString optionOf = "select Zizezizidi_Option_guid from Zizezizidi_Option where Zizezizidi_Option_content='%1'";
        const QString answerOf = "select a.Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem a where "
                                 "a.Zizezizidi_AssessmentItem_interactionType=%1";
        QCOMPARE(query(answerOf.arg(1), answers), query(optionOf.arg("位（bit）"), answers));
        QCOMPARE(query(answerOf.arg(3), answers), QString("T")); // a judgement as its key is stored
        QCOMPARE(query(answerOf.arg(2), answers).split(',').size(), 3);
        for (const QString &text : {QString("键盘"), QString("鼠标"), QString("扫描仪")})
            QVERIFY(query(answerOf.arg(2), answers).split(',').contains(query(optionOf.arg(text), answers)));
        QVERIFY(query("select group_concat(Zizezizidi_Option_guid) from (select Zizezizidi_Option_guid from "
                      "Zizezizidi_Option order by Zizezizidi_Option_guid)")
                != query("select group_concat(Zizezizidi_Option_guid) from (select Zizezizidi_Option_guid from "
                         "Zizezizidi_Option order by FK_Zizezizidi_AssessmentItem_Option_Guid, Zizezizidi_Option_iD)"));

        js("document.getElementById('commitbutton').click();");
        QTRY_COMPARE_WITH_TIMEOUT(frame->url().path(), QString("/student/score.html"), 20000);
        // 2 + 2 + 2 + 10 (typing) + 0 (the other operation questions, not answered).
        QTRY_COMPARE_WITH_TIMEOUT(js("var zvScore = document.getElementById('score'); zvScore ? zvScore.textContent : ''").toString(), QString("16"), 20000);
        QCOMPARE(studentRow(guids.value(candidate.code), "Examination_Student_inceptASIRes,Examination_Student_score"),
                 QString("3,16"));
        QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join('\n')));
        stopServer();
    }

    // The teacher hands a candidate in moments after the exam started on
    // the candidate's page, before its client's first heartbeat: the server
    // hands in and says the client was not told; the page's next save is
    // not taken and ends the exam on the page; the client's next heartbeat
    // brings the command that ends its exam.
    void testForcedHandInBeforeTheFirstHeartbeatEndsTheExam()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        startServer();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        ExamPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        openPaper(frame, candidate);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(js("zvPaper.started").toBool(), 20000);

        const QJsonObject forced =
            resultOf(post("/teacher/changestustate.ashx", teacherAccount().toUtf8() + "&ftype=2&stucodeid=" + candidate.code.toUtf8()));
        QCOMPARE(forced.value("data").toObject().value("msg").toString(),
                 QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
        QCOMPARE(studentRow(guids.value(candidate.code), "Examination_Student_force||Examination_Student_dbstate"),
                 QString("12"));
        const QString who = account(candidate.code);
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), QString("ERR你已经交卷"));

        // The candidate picks an answer: not saved, and the page ends the exam.
        js("document.querySelector('#questions .question ul.options input').click();");
        QTRY_COMPARE_WITH_TIMEOUT(frame->url().path(), QString("/student/score.html"), 20000);
        const QJsonObject saved = resultOf(post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid=X&answer=T"));
        QCOMPARE(saved.value("result").toBool(), false);
        QCOMPARE(saved.value("data").toObject().value("msg").toString(), QString("你已经交卷"));

        // The client's link, back: its first heartbeat brings the command.
        QTcpSocket link;
        link.connectToHost(QHostAddress::LocalHost, quint16(qgetenv("ZV_LINKPORT").toUInt()));
        QVERIFY(link.waitForConnected(5000));
        link.write("heartbeat|" + guids.value(candidate.code).toUtf8());
        QByteArray pushed;
        while (!pushed.contains("status=102") && link.waitForReadyRead(10000))
            pushed += link.readAll();
        QCOMPARE(pushed, QByteArray("status=100,command=OK+status=102,command=-7200"));
        QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join('\n')));
        stopServer();
    }

    // Saves that come in while a hand-in scores the paper (six at a time,
    // each typing another length of the typing test): a save is either
    // stored before the paper is scored, so that the score is that of the
    // answers stored, or refused; once the hand-in has answered every save
    // is refused, and nothing of the handed-in paper changes any more.
    void testSaveDuringAHandInIsScoredOrRefused_data() { handInKinds(); }

    void testSaveDuringAHandInIsScoredOrRefused()
    {
        QFETCH(bool, forced);
        startScoringRoom();
        const QString code = "20260001";
        const QString who = account(code);
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QString answers = zvAnswerDbPath(guids.value(code));
        const QString typing = questionOfType(25, answers);
        QVERIFY(!typing.isEmpty());
        const QString text = QString::fromUtf8("信息技术改变生活。");
        const QString questions = "select count(1) from Zizezizidi_AssessmentItem";
        const QString paperRows = query(questions, answers);

        struct Save
        {
            bool afterHandIn;
            QJsonObject reply;
        };
        QMutex mutex;
        QList<Save> saves;
        std::atomic<int> acknowledged{0};
        std::atomic<int> afterHandIn{0};
        std::atomic<bool> handedIn{false};
        const quint16 port = env->httpPort;
        Repeaters savers;
        savers.start(6, [&](int thread) {
            if (afterHandIn.load() >= 18)
                return;
            const int typed = 1 + (thread + acknowledged.load()) % 9;
            const bool after = handedIn.load();
            const QJsonObject reply = resultOf(blockingPost(
                port, "/student/update.ashx?" + who + "&htmlid=100&action=save&questionguid=" + typing,
                "norvelcontent=" + text.left(typed).toUtf8().toBase64() + "&tzvaamrulexml="));
            if (reply.value("result").toBool())
                ++acknowledged;
            if (after)
                ++afterHandIn;
            QMutexLocker lock(&mutex);
            saves << Save{after, reply};
        });
        QTRY_VERIFY_WITH_TIMEOUT(acknowledged.load() >= 30, 60000);
        const QJsonObject reply =
            forced ? resultOf(post("/teacher/changestustate.ashx", (teacherAccount() + "&ftype=2&stucodeid=" + code).toUtf8()))
                   : resultOf(get("/student/commitpaper.ashx?" + who));
        handedIn = true;
        QTRY_VERIFY_WITH_TIMEOUT(afterHandIn.load() >= 18, 60000);
        savers.stop();
        if (forced)
            QCOMPARE(reply.value("data").toObject().value("msg").toString(),
                     QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
        else
            QVERIFY2(reply.value("result").toBool(), QJsonDocument(reply).toJson().constData());
        for (const Save &save : qAsConst(saves)) {
            const QString message = save.reply.value("data").toObject().value("msg").toString();
            if (save.afterHandIn)
                QCOMPARE(message, QString("你已经交卷"));
            else if (!save.reply.value("result").toBool())
                // A save between the teacher's end and the hand-in is told the end.
                QVERIFY2(message == "你已经交卷" || message == "正在交卷中" || (forced && message == "考试已结束"),
                         qPrintable(message));
        }

        // The score is that of the typing answer stored (the choice
        // questions unanswered, the other operation questions without files).
        const QString stored = "select Zizezizidi_RUDMaterial_content from Zizezizidi_RUDMaterial where "
                               "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid='" + typing + "'";
        const QString content = query(stored, answers);
        const int typed = QString::fromUtf8(QByteArray::fromBase64(content.toLatin1())).size();
        QVERIFY(typed >= 1 && typed <= 9);
        const QString total = QString::number(int(std::floor(qRound(typed * 100 / 9.0) / 10.0 + 0.5)));
        QCOMPARE(studentRow(guids.value(code), "Examination_Student_inceptASIRes,Examination_Student_score"),
                 "3," + total);

        // Nothing of the handed-in paper changes: no answer is cleared, no question taken out.
        const QJsonObject cleared = resultOf(get("/student/clearquestion.ashx?" + who + "&action=clear&questionguid=" + typing));
        QCOMPARE(cleared.value("data").toObject().value("msg").toString(), QString("你已经交卷"));
        const QJsonObject bound = resultOf(post("/student/bindpaper.ashx?" + who, "qguid=" + typing.toUtf8()));
        QCOMPARE(bound.value("data").toObject().value("msg").toString(), QString("你已经交卷"));
        QCOMPARE(QString::fromUtf8(get("/student/createpaper.ashx?" + who)), QString("ERR你已交卷成功，不允许重复登录。"));
        stopServer();
        QCOMPARE(query(stored, answers), content);
        QCOMPARE(query(questions, answers), paperRows);
    }

    // The two ways a hand-in comes: the teacher's 强制交卷 and the candidate's own.
    static void handInKinds()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("the teacher's forced hand-in") << true;
        QTest::newRow("the candidate's own hand-in") << false;
    }

    // What a hand-in of the candidate is told: the message of the reply, or
    // "+OK" for the candidate's own hand-in taken.
    QString handInReply(bool forced, const QString &code)
    {
        const QJsonObject reply =
            forced ? resultOf(post("/teacher/changestustate.ashx", (teacherAccount() + "&ftype=2&stucodeid=" + code).toUtf8()))
                   : resultOf(get("/student/commitpaper.ashx?" + account(code)));
        if (!forced && reply.value("result").toBool())
            return "+OK";
        return reply.value("data").toObject().value("msg").toString();
    }

    static QString handedInReply(bool forced)
    {
        return forced ? QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。") : QString("+OK");
    }

    // The room on the test's failing disk (scoring at the hand-in, or by
    // the evaluation worker), the candidate started with an answer (see
    // startWithAnAnswer).
    QString startOnTheFailingDisk(const QTemporaryDir &faults, const QString &code, bool atHandIn = true)
    {
        startScoringRoomWithDiskFaults(faults, atHandIn);
        return QTest::currentTestFailed() ? QString() : startWithAnAnswer(code);
    }

    int scoreRows(const QString &guid)
    {
        return query("select count(1) from RuRA_Message_Message where RuRA_Message_Message_to='uploadscore' and "
                     "RuRA_Message_Message_guid='" + guid + "'")
            .toInt();
    }

    // The teacher starts the running batch again (a room reload) while a
    // forced hand-in of each candidate in turn is still writing (a slow
    // disk): the candidate stays handed in, once, whatever the reload read.
    void testRoomReloadDuringAHandInKeepsTheHandIn()
    {
        QTemporaryDir faults;
        startScoringRoomWithDiskFaults(faults);
        const QString batch =
            query("select Examination_ExamBatch_guid from Examination_ExamBatch where Examination_ExamBatch_activate=1");
        QVERIFY(!batch.isEmpty());
        const quint16 port = env->httpPort;
        for (const QString &code : guids.keys()) {
            const QString who = account(code);
            const QString guid = guids.value(code);
            QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            const QString single = questionOfType(1, zvAnswerDbPath(guid));
            QCOMPARE(saveChoice(who, single, "A"), QString("+OK"));

            QVERIFY(ZvTest::writeFile(faults.path() + "/slow", "150"));
            QByteArray forced;
            std::thread teacher([&] {
                forced = blockingPost(port, "/teacher/changestustate.ashx",
                                      (teacherAccount() + "&ftype=2&stucodeid=" + code).toUtf8());
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            const QByteArray started =
                blockingPost(port, "/teacher/editbatch.ashx", (teacherAccount() + "&batchtype=1&BatchGuid=" + batch).toUtf8());
            teacher.join();
            QVERIFY(QFile::remove(faults.path() + "/slow"));
            QVERIFY2(resultOf(started).value("result").toBool(), started.constData());
            QCOMPARE(resultOf(forced).value("data").toObject().value("msg").toString(),
                     QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));

            const QString handedIn = studentRow(guid, "Examination_Student_dbstate,Examination_Student_score,"
                                                      "Examination_Student_submitTime");
            QVERIFY2(handedIn.startsWith("2,"), qPrintable(code + ": " + handedIn));
            QCOMPARE(scoreRows(guid), 1);
            // Whatever the room now holds of the candidate: handed in.
            QCOMPARE(saveChoice(who, single, "B"), QString("你已经交卷"));
            QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), QString("ERR你已经交卷"));
            QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + who)).value("result").toBool(), true);
            QCOMPARE(resultOf(post("/teacher/changestustate.ashx", (teacherAccount() + "&ftype=2&stucodeid=" + code).toUtf8()))
                         .value("data").toObject().value("msg").toString(),
                     QString("操作指令已发送。"));
            QCOMPARE(studentRow(guid, "Examination_Student_dbstate,Examination_Student_score,"
                                      "Examination_Student_submitTime"),
                     handedIn);
            QCOMPARE(scoreRows(guid), 1);
            QCOMPARE(query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                           "Zizezizidi_AssessmentItem_guid='" + single + "'",
                           zvAnswerDbPath(guid)),
                     QString("A"));
        }
        stopServer();
    }

    void testHandInReplyAgreesWithProxyDb_data() { handInKinds(); }

    // The sync of proxy.db's log fails while the hand-in writes the score,
    // and the machine goes down before the disk is sound again: what
    // the teacher or the candidate was told agrees with what proxy.db holds
    // once the server runs again, and a later hand-in never writes a second
    // score row. A hand-in the server could not make sure of is not told
    // failed, and no save is taken meanwhile.
    void testHandInReplyAgreesWithProxyDb()
    {
        QFETCH(bool, forced);
        QTemporaryDir faults;
        const QString code = "20260001";
        const QString who = account(code);
        const QString single = startOnTheFailingDisk(faults, code);
        QVERIFY(!single.isEmpty());
        const QString guid = guids.value(code);

        QVERIFY(ZvTest::writeFile(faults.path() + "/failwal", QByteArray()));
        const QString reply = handInReply(forced, code);
        const bool told = reply == handedInReply(forced);
        const bool doubt = reply == kInDoubt;
        // The candidate's next save follows what the candidate was told.
        QCOMPARE(saveChoice(who, single, "B"),
                 told ? QString("你已经交卷") : doubt ? QString("正在交卷中") : QString("+OK"));
        // The machine goes down before anything else is written.
        killServer();
        QVERIFY(QFile::remove(faults.path() + "/failwal"));

        const bool stored = studentRow(guid, "Examination_Student_dbstate").toInt() >= 2;
        if (!doubt)
            QCOMPARE(stored, told);
        QCOMPARE(scoreRows(guid), stored ? 1 : 0);
        startServer();
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who).left(3), QByteArray(stored ? "ERR" : "+OK"), 20000);
        if (!stored) {
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            QCOMPARE(handInReply(forced, code), handedInReply(forced));
        }
        const QString handedIn = studentRow(guid, "Examination_Student_dbstate,Examination_Student_score");
        QVERIFY2(handedIn.startsWith("2,"), qPrintable(handedIn));
        QCOMPARE(scoreRows(guid), 1);
        // Once handed in, a hand-in writes nothing again.
        QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + who)).value("result").toBool(), true);
        QCOMPARE(scoreRows(guid), 1);
        QCOMPARE(studentRow(guid, "Examination_Student_dbstate,Examination_Student_score"), handedIn);
        // The answer stored is the last one the candidate was told was saved.
        QCOMPARE(query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                       "Zizezizidi_AssessmentItem_guid='" + single + "'",
                       zvAnswerDbPath(guid)),
                 told || doubt ? QString("A") : QString("B"));
        stopServer();
    }

    void testHandInOnADiskFailingBothWays_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<int>("failingMs");
        QTest::addColumn<bool>("killedInDoubt");
        QTest::addColumn<bool>("deferred"); // scored by the evaluation worker
        QTest::newRow("forced, the disk back during the hand-in") << true << 1000 << false << false;
        QTest::newRow("own, the disk back during the hand-in") << false << 1000 << false << false;
        QTest::newRow("own, the disk back after the reply") << false << 8000 << false << false;
        QTest::newRow("forced, the server killed before the disk is back") << true << 8000 << true << false;
        QTest::newRow("own, scored later, the disk back after the reply") << false << 8000 << false << true;
    }

    // The sync of proxy.db's log fails at the hand-in's score commit and
    // every read of proxy.db fails right after, for a while: the hand-in is
    // told failed only when the failed commit is void (a new start does not
    // find the candidate handed in); while the server cannot make sure, it
    // says so and takes no save; once the disk is back, the candidate's next
    // request settles it. Whatever happens, what was told agrees with what
    // the room holds after kill -9 and a new start.
    void testHandInOnADiskFailingBothWays()
    {
        QFETCH(bool, forced);
        QFETCH(int, failingMs);
        QFETCH(bool, killedInDoubt);
        QFETCH(bool, deferred);
        QTemporaryDir faults;
        const QString code = "20260001";
        const QString who = account(code);
        const QString single = startOnTheFailingDisk(faults, code, !deferred);
        QVERIFY(!single.isEmpty());
        const QString guid = guids.value(code);
        QProcess holder;
        QVERIFY(holdProxyDb(holder));

        // The forced hand-in first commits its mark; the score commit fails.
        QVERIFY(ZvTest::writeFile(faults.path() + "/failboth",
                                  QByteArray::number(forced ? 2 : 1) + ' ' + QByteArray::number(failingMs)));
        const QString reply = handInReply(forced, code);
        QVERIFY2(!QFile::exists(faults.path() + "/failboth"), "no sync failed");
        QString last = "A"; // the answer the candidate was last told was saved
        if (failingMs < 2000) {
            // Back before the hand-in gave up: told failed, the candidate goes
            // on (after 强制交卷 only to hand in: a save the hand-in does not
            // carry is refused), and the machine goes down at once.
            QCOMPARE(reply, QString("操作失败"));
            if (forced) {
                QCOMPARE(saveChoice(who, single, "B"), QString("考试已结束"));
            } else {
                QCOMPARE(saveChoice(who, single, "B"), QString("+OK"));
                last = "B";
            }
        } else {
            QCOMPARE(reply, kInDoubt);
            QCOMPARE(saveChoice(who, single, "B"), QString("正在交卷中"));
            QCOMPARE(handInReply(false, code), QString("正在交卷中"));
            if (!killedInDoubt) {
                // The disk is back: the next save settles the hand-in (not
                // stored) and is taken; a hand-in then hands in.
                QTRY_COMPARE_WITH_TIMEOUT(saveChoice(who, single, "C"), QString("+OK"), failingMs + 30000);
                last = "C";
                QCOMPARE(studentRow(guid, "Examination_Student_dbstate"), QString("1"));
                QCOMPARE(scoreRows(guid), 0);
            }
        }
        killServer();
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));

        // What a new start finds.
        const bool stored = studentRow(guid, "Examination_Student_dbstate").toInt() >= 2;
        if (!killedInDoubt)
            QVERIFY(!stored);
        QCOMPARE(scoreRows(guid), stored ? 1 : 0);
        startServer();
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(get("/loginuser.ashx?" + who)),
                                  stored ? QString("ERR你已经交卷") : QString("+OK/student/studentindex.html"), 20000);
        QCOMPARE(query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                       "Zizezizidi_AssessmentItem_guid='" + single + "'",
                       zvAnswerDbPath(guid)),
                 last);
        if (!stored) {
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            QCOMPARE(handInReply(forced, code), handedInReply(forced));
        }
        QVERIFY(studentRow(guid, "Examination_Student_dbstate").startsWith("2"));
        QTRY_COMPARE_WITH_TIMEOUT(scoreRows(guid), 1, 60000);
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), QString("ERR你已经交卷"));
        stopServer();
    }

    void testCommittedHandInStaysHandedInWhenTheReadBackFails_data() { handInKinds(); }

    // The hand-in's score is committed, then every read of proxy.db fails
    // (a failing disk) until the reply is given: each candidate is handed in
    // as proxy.db holds it, is told so, and nothing of the paper or the
    // score changes afterwards, also after kill -9 and a new start.
    void testCommittedHandInStaysHandedInWhenTheReadBackFails()
    {
        QFETCH(bool, forced);
        QTemporaryDir faults;
        startScoringRoomWithDiskFaults(faults);
        QMap<QString, QString> handedIn; // code -> dbstate, score, submit time
        for (const QString &code : guids.keys()) {
            const QString who = account(code);
            const QString guid = guids.value(code);
            QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            const QString single = questionOfType(1, zvAnswerDbPath(guid));
            QCOMPARE(saveChoice(who, single, "A"), QString("+OK"));

            // The reads fail from the commit of the score on (the forced
            // hand-in first commits its mark).
            QVERIFY(ZvTest::writeFile(faults.path() + "/failreadafter", forced ? "2" : "1"));
            const QJsonObject reply =
                forced ? resultOf(post("/teacher/changestustate.ashx", (teacherAccount() + "&ftype=2&stucodeid=" + code).toUtf8()))
                       : resultOf(get("/student/commitpaper.ashx?" + who));
            const bool failedReads = QFile::exists(faults.path() + "/failread");
            QFile::remove(faults.path() + "/failread");
            QVERIFY2(failedReads, "the hand-in committed nothing");
            if (forced)
                QCOMPARE(reply.value("data").toObject().value("msg").toString(),
                         QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
            else
                QVERIFY2(reply.value("result").toBool(), QJsonDocument(reply).toJson().constData());

            const QString row = studentRow(guid, "Examination_Student_dbstate,Examination_Student_score,"
                                                 "Examination_Student_submitTime");
            QVERIFY2(row.startsWith("2,"), qPrintable(code + ": " + row));
            QCOMPARE(scoreRows(guid), 1);
            QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), QString("ERR你已经交卷"));
            QCOMPARE(saveChoice(who, single, "B"), QString("你已经交卷"));
            QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + who)).value("result").toBool(), true);
            QCOMPARE(studentRow(guid, "Examination_Student_dbstate,Examination_Student_score,"
                                      "Examination_Student_submitTime"),
                     row);
            QCOMPARE(scoreRows(guid), 1);
            handedIn.insert(code, row);
        }

        killServer();
        startServer();
        for (const QString &code : guids.keys()) {
            const QString guid = guids.value(code);
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(get("/loginuser.ashx?" + account(code))), QString("ERR你已经交卷"),
                                      20000);
            QCOMPARE(studentRow(guid, "Examination_Student_dbstate,Examination_Student_score,"
                                      "Examination_Student_submitTime"),
                     handedIn.value(code));
            QCOMPARE(scoreRows(guid), 1);
            QCOMPARE(query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                           "Zizezizidi_AssessmentItem_interactionType=1",
                           zvAnswerDbPath(guid)),
                     QString("A"));
        }
        stopServer();
    }

    // Candidates at the start page (logged in, not started) while the teacher
    // starts the running batch again and again, one of them logging in
    // meanwhile: the papers hold only what the pool put in, so each load
    // removes them (the candidate logs in again) and sets nothing aside; no
    // login is told its paper was tampered with. A new start with such a
    // paper left removes it the same way.
    void testLoadRemovesTheFreshPaperOfAWaitingCandidate()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        startServer();
        const QString batch =
            query("select Examination_ExamBatch_guid from Examination_ExamBatch where Examination_ExamBatch_activate=1");
        QVERIFY(!batch.isEmpty());
        for (const QString &code : guids.keys())
            QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + account(code)), QByteArray("+OK/student/studentindex.html"),
                                      20000);
        // The pool's paper has cells of its own (the operation items').
        QVERIFY(query("select count(1) from Zizezizidi_AssessmentItem where ifnull(Zizezizidi_AssessmentItem_answer,'')<>''",
                      zvAnswerDbPath(guids.value("20260001")))
                    .toInt()
                > 0);

        const quint16 port = env->httpPort;
        const QString again = account("20260003");
        QMutex mutex;
        QStringList logins;
        std::atomic<int> loggedIn{0};
        Repeaters loginLoop;
        loginLoop.start(1, [&](int) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(10000))
                return;
            const QByteArray reply = exchange(socket, "GET /loginuser.ashx?" + again.toUtf8()
                                                          + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
            {
                QMutexLocker lock(&mutex);
                logins << QString::fromUtf8(reply);
            }
            ++loggedIn;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        for (int load = 0; load < 6; ++load) {
            const QByteArray started =
                blockingPost(port, "/teacher/editbatch.ashx", (teacherAccount() + "&batchtype=1&BatchGuid=" + batch).toUtf8());
            QVERIFY2(resultOf(started).value("result").toBool(), started.constData());
        }
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn.load() > 10, 30000);
        loginLoop.stop();
        for (const QString &login : qAsConst(logins))
            QVERIFY2(login == "+OK/student/studentindex.html" || login == "ERR试卷正在生成请稍后。", qPrintable(login));
        QVERIFY(!QFile::exists(appdir + zvAnswerDbPath(guids.value("20260001"))));
        QVERIFY(!QFile::exists(appdir + zvAnswerDbPath(guids.value("20260002"))));

        // Logged in again and the server started anew.
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + account("20260001")), QByteArray("+OK/student/studentindex.html"),
                                  20000);
        stopServer();
        QVERIFY(QFile::exists(appdir + zvAnswerDbPath(guids.value("20260001"))));
        startServer();
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?usercode=nobody&userpasswd=x"), QByteArray("ERR帐号不存在。"), 30000);
        QVERIFY(!QFile::exists(appdir + zvAnswerDbPath(guids.value("20260001"))));

        QVERIFY2(QDir(appdir + "resetback").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(),
                 qPrintable(QDir(appdir + "resetback").entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(' ')));
        QVERIFY2(!logTail().contains("未开考"), qPrintable(logTail()));
        // The paper the candidate logs in to again is taken and answered.
        const QString who = account("20260001");
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        QCOMPARE(saveChoice(who, questionOfType(1, zvAnswerDbPath(guids.value("20260001"))), "A"), QString("+OK"));
        stopServer();
    }

    void testRetakeCandidateWhoStartsDuringARoomLoadKeepsThePaper_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("an answer saved") << true;
        QTest::newRow("the fresh paper") << false;
    }

    // The teacher starts the batch while the re-exam worker moves a handed-in
    // candidate into 重考. The teacher's load is held at its read of
    // papermodule.xml (a pipe here, written only later), inside the room
    // load; when the move comes meanwhile, the re-admitted candidate logs in,
    // starts (and saves an answer) before the loads go on. Once they are done
    // the candidate is still started with its paper (and its answer): no load
    // puts it back to 未开考, nor removes or moves its paper.
    void testRetakeCandidateWhoStartsDuringARoomLoadKeepsThePaper()
    {
        QFETCH(bool, answered);
        QVERIFY(env->prepareServerFolder(true, central.url(QString())));
        readCandidates();
        const QString code = "20260001";
        const QString who = account(code);
        const QString guid = guids.value(code);
        const QString retake = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09";
        const QString batch =
            query("select Examination_ExamBatch_guid from Examination_ExamBatch where Examination_ExamBatch_activate=1");
        QVERIFY(askRetakes({code}, retake));
        startServer({{"ZV_REEXAM_CYCLE_MS", "300"}});
        waitForPool();
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(get("/loginuser.ashx?" + who)), QString("ERR你已经交卷"), 20000);

        const QString pipe = appdir + "papermodule.xml";
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QByteArray started;
        std::thread teacher([&] {
            started = blockingPost(env->httpPort, "/teacher/editbatch.ashx",
                                   (teacherAccount() + "&batchtype=1&BatchGuid=" + batch).toUtf8());
        });
        // The load has opened the pipe: it waits there, inside the room load.
        int writer = -1;
        const bool held = QTest::qWaitFor(
            [&] { return (writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 30000);
        // The load goes on once the pipe is written and closed, whichever way
        // the test leaves.
        bool released = false;
        const auto release = [&] {
            if (std::exchange(released, true))
                return;
            QFile::remove(pipe);
            if (writer >= 0)
                ::close(writer);
            teacher.join();
        };
        struct AtExit
        {
            std::function<void()> run;
            ~AtExit() { run(); }
        } atExit{release};
        QVERIFY(held);
        QVERIFY(zvHttpCall(central.url("zvtest/reexam/approve"), "stucodes=" + code, true, 10000).startsWith("+OK"));
        const QString moved = retake + ",0";
        const auto place = [&] { return studentRow(guid, "Examination_Student_examBatchGuid||','||Examination_Student_dbstate"); };
        // The worker's passes come every 300 ms here: the move, unless it
        // waits for the load.
        const bool movedDuringTheLoad = QTest::qWaitFor([&] { return place() == moved; }, 5000);
        QString single;
        if (movedDuringTheLoad) {
            QByteArray login;
            QVERIFY2(QTest::qWaitFor(
                         [&] { return (login = get("/loginuser.ashx?" + who)) == "+OK/student/studentindex.html"; },
                         20000),
                     login.constData());
            // The worker has read the moved rows and waits for the room load.
            QTest::qWait(2000);
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            single = questionOfType(1, zvAnswerDbPath(guid));
            if (answered)
                QCOMPARE(saveChoice(who, single, "A"), QString("+OK"));
        }
        release();
        QVERIFY2(resultOf(started).value("result").toBool(), started.constData());
        QTRY_COMPARE_WITH_TIMEOUT(reexamsAcked(), 1, 30000);
        QCOMPARE(place().section(',', 0, 0), retake);
        if (!movedDuringTheLoad) {
            QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            single = questionOfType(1, zvAnswerDbPath(guid));
            if (answered)
                QCOMPARE(saveChoice(who, single, "A"), QString("+OK"));
        }
        // One more load by the teacher, as a school's day has them.
        QVERIFY(resultOf(blockingPost(env->httpPort, "/teacher/editbatch.ashx",
                                      (teacherAccount() + "&batchtype=1&BatchGuid=" + batch).toUtf8()))
                    .value("result")
                    .toBool());

        QCOMPARE(place(), retake + ",1");
        QVERIFY2(get("/student/Getstudenttime.ashx?" + who).startsWith("+OK"), qPrintable(logTail()));
        QCOMPARE(saveChoice(who, single, "B"), QString("+OK"));
        QCOMPARE(query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                       "Zizezizidi_AssessmentItem_guid='" + single + "'",
                       zvAnswerDbPath(guid)),
                 QString("B"));
        QVERIFY2(!QDir(appdir + "resetback").exists(), qPrintable(logTail()));
        QVERIFY2(!logTail().contains("未开考"), qPrintable(logTail()));
        stopServer();
    }

    // The re-exam worker moves two handed-in candidates into 重考 and hangs
    // at the removal of the second one's old paper (a removal stuck on a slow
    // disk): what it has put back to 未开考 is in the room, its load of the
    // moved candidates has not begun. Each candidate put back by then logs
    // in, starts and saves an answer meanwhile; the others are still handed
    // in. Once the move is done, and after a later load by the teacher, each
    // of them is still started with its paper and answer: nothing puts it
    // back to 未开考, nor removes or moves its paper. The others are
    // re-admitted as usual.
    void testRetakeCandidateWhoStartsDuringTheMoveKeepsThePaper()
    {
        QTemporaryDir faults;
        QVERIFY(env->prepareServerFolder(true, central.url(QString())));
        readCandidates();
        const QStringList codes{"20260001", "20260002"};
        const QString retake = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09";
        const QString batch =
            query("select Examination_ExamBatch_guid from Examination_ExamBatch where Examination_ExamBatch_activate=1");
        QVERIFY(askRetakes(codes, retake));
        QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(faults.path());
        extra.insert("ZV_REEXAM_CYCLE_MS", "300");
        startServer(extra);
        waitForPool();
        for (const QString &code : codes)
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(get("/loginuser.ashx?" + account(code))),
                                      QString("ERR你已经交卷"), 20000);
        const auto place = [&](const QString &code) {
            return studentRow(guids.value(code), "Examination_Student_examBatchGuid||','||Examination_Student_dbstate");
        };

        // The second removal of an answer database from now on hangs: the
        // move's, of the second candidate it moves. It goes on once the mark
        // is gone, whichever way the test leaves.
        const QString hold = faults.path() + "/holdremove";
        QVERIFY(ZvTest::writeFile(hold, "2"));
        struct AtExit
        {
            QString hold;
            ~AtExit() { QFile::remove(hold); }
        } atExit{hold};
        QVERIFY(zvHttpCall(central.url("zvtest/reexam/approve"), "stucodes=" + codes.join(','), true, 10000)
                    .startsWith("+OK"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(faults.path() + "/held"), 30000);
        QMap<QString, QString> started; // code -> its single-choice question
        for (const QString &code : codes) {
            const QString who = account(code);
            const QByteArray login = get("/loginuser.ashx?" + who);
            if (login != "+OK/student/studentindex.html") {
                QCOMPARE(QString::fromUtf8(login), QString("ERR你已经交卷"));
                continue;
            }
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            const QString single = questionOfType(1, zvAnswerDbPath(guids.value(code)));
            QCOMPARE(saveChoice(who, single, "A"), QString("+OK"));
            started.insert(code, single);
        }
        QVERIFY(!started.isEmpty());
        // Still inside the move.
        QVERIFY(QFile::exists(hold));
        QVERIFY(QFile::remove(hold));
        QTRY_COMPARE_WITH_TIMEOUT(reexamsAcked(), codes.size(), 30000);
        for (const QString &code : codes) {
            const QString who = account(code);
            if (started.contains(code)) {
                QCOMPARE(place(code), retake + ",1");
                QVERIFY2(get("/student/Getstudenttime.ashx?" + who).startsWith("+OK"), qPrintable(logTail()));
                QCOMPARE(saveChoice(who, started.value(code), "B"), QString("+OK"));
                continue;
            }
            QCOMPARE(place(code), retake + ",0");
            QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
            QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
            started.insert(code, questionOfType(1, zvAnswerDbPath(guids.value(code))));
            QCOMPARE(saveChoice(who, started.value(code), "B"), QString("+OK"));
        }
        // One more load by the teacher, as a school's day has them.
        QVERIFY(resultOf(blockingPost(env->httpPort, "/teacher/editbatch.ashx",
                                      (teacherAccount() + "&batchtype=1&BatchGuid=" + batch).toUtf8()))
                    .value("result")
                    .toBool());

        for (const QString &code : codes) {
            const QString who = account(code);
            QCOMPARE(place(code), retake + ",1");
            QVERIFY2(get("/student/Getstudenttime.ashx?" + who).startsWith("+OK"), qPrintable(logTail()));
            QCOMPARE(query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                           "Zizezizidi_AssessmentItem_guid='" + started.value(code) + "'",
                           zvAnswerDbPath(guids.value(code))),
                     QString("B"));
        }
        QVERIFY2(!QDir(appdir + "resetback").exists(), qPrintable(logTail()));
        QVERIFY2(!logTail().contains("未开考"), qPrintable(logTail()));
        stopServer();
    }

    // While the room loads (held here at its confirmation page) a student's
    // requests are told to retry, in the form each endpoint answers: the
    // page shows a failed save or time, never a login page as the reply.
    void testStudentRequestsWhileTheRoomLoadsAreToldToRetry()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        startServer({{"ZV_ROOM_CONFIRM", "0"}});
        QTRY_COMPARE_WITH_TIMEOUT(get("/networkcheck.ashx"), QByteArray("OK+"), 20000);
        const QString wait = "试卷正在生成请稍后。";
        const QString who = account("20260001");
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), "ERR" + wait);
        QCOMPARE(QString::fromUtf8(get("/student/GetScore.ashx?" + who)), "ERR" + wait);
        for (const QByteArray &reply :
             {post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid=X&answer=T"),
              get("/student/commitpaper.ashx?" + who), get("/student/checkpaperstate.ashx?" + who)}) {
            const QJsonObject refused = resultOf(reply);
            QVERIFY2(refused.contains("result"), reply.left(200).constData());
            QCOMPARE(refused.value("result").toBool(), false);
            QCOMPARE(refused.value("data").toObject().value("msg").toString(), wait);
        }
        // A page asked for meanwhile is the login page.
        QVERIFY(get("/student/studentindex.html?" + who).contains("loginbutton"));
        QVERIFY(!QFile::exists(appdir + zvAnswerDbPath(guids.value("20260001"))));
        stopServer();
    }

    // A save before the exam is started (logged in, no paper asked for) is
    // refused with its reason, a choice and an oral-English result page
    // alike, and nothing is stored; once started, the same save is taken.
    void testSaveBeforeTheStartIsRefused()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        startServer();
        const QString who = account("20260001");
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);
        const QString answers = zvAnswerDbPath(guids.value("20260001"));
        const QString single = questionOfType(1, answers);
        const QString oral = questionOfType(31, answers);
        QVERIFY(!single.isEmpty() && !oral.isEmpty());
        const QByteArray choice = "htmlid=102&action=save&questionguid=" + single.toUtf8() + "&answer=B";
        const QString page = "/student/update.ashx?" + who + "&htmlid=100&action=save&filename=word.txt&questionguid=" + oral;
        for (const QJsonObject &refused : {resultOf(post("/student/update.ashx?" + who, choice)),
                                           resultOf(post(page, QByteArray(1000, 'A')))}) {
            QCOMPARE(refused.value("result").toBool(), false);
            QCOMPARE(refused.value("data").toObject().value("msg").toString(), QString("考试尚未开始,请先开始考试。"));
        }
        const QString answerOf = "select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                                 "Zizezizidi_AssessmentItem_guid='" + single + "'";
        const QString pageSize = "select ifnull(length(Zizezizidi_RUDMaterial_content),0) from Zizezizidi_RUDMaterial "
                                 "where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid='" + oral + "'";
        QCOMPARE(query(answerOf, answers), QString());
        QCOMPARE(query(pageSize, answers), QString("0"));

        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        QCOMPARE(resultOf(post("/student/update.ashx?" + who, choice)).value("result").toBool(), true);
        QCOMPARE(resultOf(post(page, QByteArray(1000, 'A'))).value("result").toBool(), true);
        QCOMPARE(query(answerOf, answers), QString("B"));
        QCOMPARE(query(pageSize, answers), QString("1000"));
        stopServer();
    }

    // Started from its own folder, as a school starts it, the room server
    // keeps an answer database's rollback journal between saves: a save
    // neither creates nor removes a file.
    void testAnswerDatabaseKeepsItsJournal()
    {
        const QString who = startWithPaper();
        QVERIFY(!who.isEmpty());
        const QString answers = zvAnswerDbPath(guids.value("20260001"));
        const QString single = questionOfType(1, answers);
        const QString journal = appdir + answers + "-journal";
        qulonglong inode = 0;
        for (const char *answer : {"A", "B", "C"}) {
            QCOMPARE(resultOf(post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid="
                                                                      + single.toUtf8() + "&answer=" + answer))
                         .value("result")
                         .toBool(),
                     true);
            struct stat kept;
            QVERIFY2(::stat(QFile::encodeName(journal).constData(), &kept) == 0, qPrintable(journal));
            if (inode != 0)
                QCOMPARE(qulonglong(kept.st_ino), inode);
            inode = kept.st_ino;
        }
        stopServer();
    }

    // The paper page asked for before the start (history, a bookmark, a
    // typed address) is the start page: no clock runs and no answer is
    // refused; its 开始考试 starts the exam, and the answers given count.
    void testPaperPageBeforeTheStartLeadsToTheStart()
    {
        startScoringRoom();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString who = account(candidate.code);
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"), 20000);

        ExamPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        const QString loaded = "location.pathname + ' ' + document.readyState";
        frame->load(QUrl(QString("http://127.0.0.1:%1/student/paper.html?%2").arg(env->httpPort).arg(who)));
        QTRY_COMPARE_WITH_TIMEOUT(js(loaded).toString(), QString("/student/paper.html complete"), 20000);
        QVERIFY2(js("!!document.getElementById('startbutton') && !document.getElementById('questions')").toBool(),
                 qPrintable(frame->toPlainText().left(300)));
        QVERIFY(frame->toPlainText().contains(candidate.name));
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), QString("ERR考试尚未开始,请先开始考试。"));
        QCOMPARE(studentRow(guids.value(candidate.code), "Examination_Student_dbstate,Examination_Student_startTime"),
                 QString("0,"));

        js("document.getElementById('startbutton').click();");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.querySelectorAll('#questions .question').length").toInt(), 8, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(js("zvPaper.started").toBool(), 20000);
        QVERIFY(!studentRow(guids.value(candidate.code), "Examination_Student_startTime").isEmpty());
        definePicking(frame);
        js("zvTestPick('单选题', ['位（bit）']);");
        QTRY_COMPARE_WITH_TIMEOUT(js("zvTestMark('单选题')").toString(), QString("已保存"), 20000);
        js("document.getElementById('commitbutton').click();");
        QTRY_COMPARE_WITH_TIMEOUT(frame->url().path(), QString("/student/score.html"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(js("(document.getElementById('score') || {}).textContent").toString(), QString("2"), 20000);
        QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join('\n')));
        stopServer();
    }

    // An answer whose save failed (the room server killed, or loading after
    // its start) is kept by the page and sent again once the room answers:
    // with the next answer given, or before the hand-in; it is stored and
    // scored.
    void testFailedSaveIsSentAgain_data()
    {
        QTest::addColumn<bool>("loading");   // the failed save met the room loading, else no server
        QTest::addColumn<bool>("nextAnswer"); // sent again with the next answer, else at the hand-in
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("score");
        QTest::newRow("server killed, the next answer") << false << true << "网络异常，请稍后重试" << "4";
        QTest::newRow("room loading, the hand-in") << true << false << "试卷正在生成请稍后。" << "2";
    }

    void testFailedSaveIsSentAgain()
    {
        QFETCH(bool, loading);
        QFETCH(bool, nextAnswer);
        QFETCH(QString, failed);
        QFETCH(QString, score);
        startScoringRoom();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString who = account(candidate.code);
        ExamPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        openPickablePaper(frame, candidate);
        QVERIFY(!QTest::currentTestFailed());

        killServer(); // as kill -9
        if (loading) {
            startServer({{"ZV_ROOM_CONFIRM", "0"}}); // held at its confirmation
            QTRY_COMPARE_WITH_TIMEOUT(get("/networkcheck.ashx"), QByteArray("OK+"), 20000);
        }
        js("zvTestPick('单选题', ['位（bit）']);");
        QTRY_COMPARE_WITH_TIMEOUT(js("zvTestMark('单选题')").toString(), "保存失败：" + failed, 20000);
        if (loading) {
            killServer();
        }
        startServer();
        QTRY_VERIFY_WITH_TIMEOUT(get("/student/Getstudenttime.ashx?" + who).startsWith("+OK"), 30000);

        const QString answers = zvAnswerDbPath(guids.value(candidate.code));
        const QString answerOf = "select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                                 "Zizezizidi_AssessmentItem_interactionType=%1";
        const QString right = query("select Zizezizidi_Option_guid from Zizezizidi_Option where "
                                    "Zizezizidi_Option_content='位（bit）'", answers);
        QVERIFY(!right.isEmpty());
        if (nextAnswer) {
            js("zvTestPick('判断题', ['正确']);");
            QTRY_COMPARE_WITH_TIMEOUT(js("zvTestMark('判断题') + ',' + zvTestMark('单选题')").toString(),
                                      QString("已保存,已保存"), 20000);
            QCOMPARE(query(answerOf.arg(1), answers), right);
            QCOMPARE(query(answerOf.arg(3), answers), QString("T"));
        } else {
            QCOMPARE(query(answerOf.arg(1), answers), QString());
        }
        js("document.getElementById('commitbutton').click();");
        QTRY_COMPARE_WITH_TIMEOUT(frame->url().path(), QString("/student/score.html"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(js("(document.getElementById('score') || {}).textContent").toString(), score, 20000);
        QCOMPARE(js("document.getElementById('unsavedmsg').textContent").toString(), QString());
        QCOMPARE(query(answerOf.arg(1), answers), right);
        QCOMPARE(studentRow(guids.value(candidate.code), "Examination_Student_inceptASIRes,Examination_Student_score"),
                 "3," + score);
        stopServer();
    }

    // A hand-in while an answer on the page cannot be saved names the
    // question and asks first; declined, the page stays and says which
    // answer is unsaved; a later hand-in, the room back, stores it first.
    void testHandInNamesAnUnsavedAnswer()
    {
        startScoringRoom();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString who = account(candidate.code);
        DecliningPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        openPickablePaper(frame, candidate);
        QVERIFY(!QTest::currentTestFailed());
        const QString number = js("zvTestQuestion('单选题').querySelector('.qnumber').textContent").toString().remove('.');
        QVERIFY(!number.isEmpty());

        killServer();
        js("zvTestPick('单选题', ['位（bit）']);");
        QTRY_VERIFY_WITH_TIMEOUT(js("zvTestMark('单选题')").toString().startsWith("保存失败："), 20000);
        js("document.getElementById('commitbutton').click();");
        const QString unsaved = "第" + number + "题的答案未能保存";
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('commitmsg').textContent").toString(),
                                  unsaved + "：网络异常，请稍后重试", 20000);
        QCOMPARE(page.declined.size(), 1);
        QVERIFY2(page.declined.first().startsWith(unsaved), qPrintable(page.declined.first()));
        QCOMPARE(frame->url().path(), QString("/student/paper.html"));
        QVERIFY(!js("document.getElementById('commitbutton').disabled").toBool());

        startServer();
        QTRY_VERIFY_WITH_TIMEOUT(get("/student/Getstudenttime.ashx?" + who).startsWith("+OK"), 30000);
        js("document.getElementById('commitbutton').click();");
        QTRY_COMPARE_WITH_TIMEOUT(frame->url().path(), QString("/student/score.html"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(js("(document.getElementById('score') || {}).textContent").toString(), QString("2"), 20000);
        QCOMPARE(page.declined.size(), 1);
        QCOMPARE(studentRow(guids.value(candidate.code), "Examination_Student_inceptASIRes,Examination_Student_score"),
                 QString("3,2"));
        stopServer();
    }

    // The questions on the paper page whose last answers are not saved: the
    // single choice's earlier answer was stored, the multiple choice's was
    // taken back (an empty answer stored), the judgement had none. A hand-in
    // asks first, telling which are not scored and which are scored by the
    // answer stored.
    void testHandInConfirmationTellsWhatIsScored()
    {
        startScoringRoom();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        DecliningPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        openPickablePaper(frame, candidate);
        QVERIFY(!QTest::currentTestFailed());
        const Numbers numbers = choiceNumbers(frame);
        QVERIFY(!numbers.single.isEmpty());
        answerThenTakeBack(frame, guids.value(candidate.code));
        QVERIFY(!QTest::currentTestFailed());

        killServer();
        changeEveryChoice(frame);
        QTRY_COMPARE_WITH_TIMEOUT(js("zvTestMark('单选题') + zvTestMark('多选题') + zvTestMark('判断题')").toString(),
                                  QString("保存失败：网络异常，请稍后重试").repeated(3), 20000);
        js("document.getElementById('commitbutton').click();");
        QTRY_COMPARE_WITH_TIMEOUT(page.declined.size(), 1, 20000);
        QCOMPARE(page.declined.first(), "第" + numbers.unstored + "题的答案未能保存（网络异常，请稍后重试），交卷后这些答案不计分；"
                                        "第" + numbers.single + "题最后一次作答未能保存，交卷后按已保存的答案计分，确定要交卷吗？");
        QCOMPARE(frame->url().path(), QString("/student/paper.html"));
    }

    // The teacher hands the candidate in; the answers the candidate gives
    // then are refused and the page hands in. The score page tells which
    // questions are not scored and which are scored by the answer stored
    // before (saved on this page, or come with the paper after a reload),
    // and the score is that stored answer's.
    void testScorePageTellsWhatIsScored_data()
    {
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("answers saved on this page") << false;
        QTest::newRow("answers come with the reloaded paper") << true;
    }

    void testScorePageTellsWhatIsScored()
    {
        QFETCH(bool, reloaded);
        startScoringRoom();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString who = account(candidate.code);
        ExamPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        openPickablePaper(frame, candidate);
        QVERIFY(!QTest::currentTestFailed());
        const Numbers numbers = choiceNumbers(frame);
        QVERIFY(!numbers.single.isEmpty());
        answerThenTakeBack(frame, guids.value(candidate.code));
        QVERIFY(!QTest::currentTestFailed());
        if (reloaded) {
            QSignalSpy loaded(frame, &QWebFrame::loadFinished);
            frame->load(QUrl(QString("http://127.0.0.1:%1/student/paper.html?%2").arg(env->httpPort).arg(who)));
            QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
            QVERIFY(loaded.first().first().toBool());
            QTRY_VERIFY_WITH_TIMEOUT(js("zvPaper.started").toBool(), 20000);
            definePicking(frame);
        }

        // Without an event loop: the page learns of the hand-in only from
        // the answers given next.
        const QJsonObject forced = resultOf(blockingPost(env->httpPort, "/teacher/changestustate.ashx",
                                                         teacherAccount().toUtf8() + "&ftype=2&stucodeid="
                                                             + candidate.code.toUtf8()));
        QCOMPARE(forced.value("data").toObject().value("msg").toString(),
                 QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
        changeEveryChoice(frame);
        QTRY_COMPARE_WITH_TIMEOUT(frame->url().path(), QString("/student/score.html"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(js("(document.getElementById('score') || {}).textContent").toString(), QString("2"), 20000);
        QCOMPARE(js("document.getElementById('unsavedmsg').textContent").toString(),
                 "第" + numbers.unstored + "题的答案未能保存，未计入成绩。第" + numbers.single
                     + "题最后一次作答未能保存，按已保存的答案计分。");
        QCOMPARE(studentRow(guids.value(candidate.code), "Examination_Student_inceptASIRes,Examination_Student_score"),
                 QString("3,2"));
        QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join('\n')));
        stopServer();
    }

private:
    // The numbers of the choice questions on the page: the single choice's,
    // and the multiple choice's and the judgement's as a page names them ("2、3").
    struct Numbers
    {
        QString single;
        QString unstored;
    };

    static Numbers choiceNumbers(QWebFrame *frame)
    {
        auto number = [frame](const QString &type) {
            return frame->evaluateJavaScript("zvTestQuestion('" + type + "').querySelector('.qnumber').textContent")
                .toString()
                .remove('.')
                .toInt();
        };
        QList<int> unstored{number("多选题"), number("判断题")};
        std::sort(unstored.begin(), unstored.end());
        if (number("单选题") < 1 || unstored.first() < 1)
            return Numbers();
        return {QString::number(number("单选题")), QString::number(unstored.at(0)) + "、" + QString::number(unstored.at(1))};
    }

    // The single choice answered right and saved; the multiple choice
    // answered, saved, then taken back and the empty answer saved.
    void answerThenTakeBack(QWebFrame *frame, const QString &guid)
    {
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
        js("zvTestPick('单选题', ['位（bit）']); zvTestPick('多选题', ['键盘']);");
        QTRY_COMPARE_WITH_TIMEOUT(js("zvTestMark('单选题') + ',' + zvTestMark('多选题')").toString(),
                                  QString("已保存,已保存"), 20000);
        js("zvTestPick('多选题', ['键盘']);");
        QTRY_COMPARE_WITH_TIMEOUT(js("zvTestMark('多选题')").toString(), QString("已保存"), 20000);
        const QString answerOf = "select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                                 "Zizezizidi_AssessmentItem_interactionType=%1";
        QVERIFY(!query(answerOf.arg(1), zvAnswerDbPath(guid)).isEmpty());
        QCOMPARE(query(answerOf.arg(2), zvAnswerDbPath(guid)), QString());
    }

    // Another answer to each choice question, all given before any reply.
    static void changeEveryChoice(QWebFrame *frame)
    {
        frame->evaluateJavaScript("var zvOthers = zvTestQuestion('单选题').querySelectorAll('input');"
                                  "for (var i = 0; i < zvOthers.length; ++i)"
                                  "  if (!zvOthers[i].checked) { zvOthers[i].click(); break; }"
                                  "zvTestPick('多选题', ['键盘']); zvTestPick('判断题', ['正确']);");
    }

    // The exam page whose candidate declines a hand-in with unsaved answers
    // (the question is kept); every other confirmation is taken.
    class DecliningPage : public ExamPage
    {
    public:
        QStringList declined;

    protected:
        bool javaScriptConfirm(QWebFrame *, const QString &text) override
        {
            if (!text.contains(QString::fromUtf8("未能保存")))
                return true;
            declined << text;
            return false;
        }
    };

    // Script helpers on the paper page: a question by its type's name, its
    // save mark, and a pick of its options by the texts shown.
    static void definePicking(QWebFrame *frame)
    {
        frame->evaluateJavaScript(
            "function zvTestQuestion(name) {"
            "  var all = document.querySelectorAll('#questions .question');"
            "  for (var i = 0; i < all.length; ++i)"
            "    if (all[i].querySelector('.qtype').textContent === name) return all[i];"
            "  return null; }"
            "function zvTestMark(name) { return zvTestQuestion(name).querySelector('.saved').textContent; }"
            "function zvTestPick(name, texts) {"
            "  var labels = zvTestQuestion(name).querySelectorAll('label');"
            "  for (var i = 0; i < labels.length; ++i)"
            "    if (texts.indexOf(labels[i].textContent.replace(/^[A-Z]\\. /, '')) >= 0) labels[i].querySelector('input').click(); }");
    }
};

ZV_TEST(tst_ExamFlow)
#include "tst_examflow.moc"
