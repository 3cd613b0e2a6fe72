// The paper endpoints over real HTTP on 127.0.0.1 against a fixture room
// with a paper pool: a login copies a pool paper, concurrent logins get
// distinct papers, /createpaper.ashx narrows the paper and starts the
// candidate, getpaperdata.ashx sends the paper as JSON and getFilexml.ashx
// the score table of an operation answer.
#include "chttpiocontext.h"
#include "chttpsvriocontext.h"
#include "ciocp.h"
#include "tzvexambatch.h"
#include "tzvsyndata.h"
#include "zvdispatcher.h"
#include "zvpaperfixture.h"
#include "zvtest.h"
#include "zvwebtestclient.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest/QtTest>

#include <netinet/in.h>

#include <thread>
#include <vector>

namespace {

QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
}

QByteArray post(const QByteArray &target, const QByteArray &body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

QJsonObject jsonOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

const QByteArray kAccount = "usercode=s1&userpasswd=secret";

} // namespace

class TestPaperEndpoints : public QObject
{
    Q_OBJECT

    CIOCP *engine = nullptr;
    CHttpSvrIoContext *listener = nullptr;
    quint16 port = 0;

    QByteArray body(const QByteArray &request)
    {
        ZvWebTestClient client(port);
        if (!client.send(request))
            return QByteArray();
        return ZvWebTestClient::bodyOf(client.readReply());
    }
    QString text(const QByteArray &request) { return QString::fromUtf8(body(request)); }

private slots:
    void initTestCase()
    {
        batchrunning = 1;
        ZvDispatcher::install();
        engine = new CIOCP;
        listener = new CHttpSvrIoContext;
        QVERIFY(engine->Start());
        QVERIFY(listener->StartSvr(0, INADDR_LOOPBACK));
        port = listener->LocalPort();
    }

    void cleanupTestCase()
    {
        if (engine)
            engine->Stop();
        delete listener;
        delete engine;
        CHttpIoContext::setJobHandler(nullptr);
        batchrunning = 0;
    }

    void testLoginCopiesAPoolPaper()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        QVERIFY(room.poolPaper(QStringLiteral("B.bak"), QStringLiteral("B")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        tzvsyndata syndata;
        tzvsyndata::setserverinstance(&syndata);
        const QString reply = text(get("/loginuser.ashx?" + kAccount));
        const QString again = text(get("/loginuser.ashx?" + kAccount));
        tzvsyndata::setserverinstance(nullptr);
        QCOMPARE(reply, QStringLiteral("+OK/student/studentindex.html"));
        QCOMPARE(again, reply);
        QVERIFY(QFileInfo::exists(appdir + QStringLiteral("zvproxydata/db/C0FFEE00-0000-4000-8000-000000000001.db")));
        QCOMPARE(ZvPaperFixture::labelOf(student), QStringLiteral("A"));
        QCOMPARE(ZvPaperFixture::poolFiles(), QStringList{QStringLiteral("B.bak")});
    }

    void testLoginWithoutPaperSource()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        QCOMPARE(text(get("/loginuser.ashx?" + kAccount)), QStringLiteral("ERR试卷正在生成请稍后。"));
        tzvsyndata syndata;
        tzvsyndata::setserverinstance(&syndata);
        {
            QMutexLocker lock(&commoninstance->papermutex);
            Paperpoolmap.clear();
        }
        const QString reply = text(get("/loginuser.ashx?" + kAccount));
        tzvsyndata::setserverinstance(nullptr);
        QCOMPARE(reply, QStringLiteral("ERR试卷正在生成请稍后。"));
    }

    void testTamperedPaperAtLogin()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        QVERIFY(ZvPaperFixture::makeDb(student->dbpath));
        QVERIFY(ZvPaperFixture::exec(ZvPaperFixture::paperSql()
                                         + "insert into Examination_Student(Examination_Student_guid) values ('s2')",
                                     student->dbpath));
        tzvsyndata syndata;
        tzvsyndata::setserverinstance(&syndata);
        const QString first = text(get("/loginuser.ashx?" + kAccount));
        const QString second = text(get("/loginuser.ashx?" + kAccount));
        tzvsyndata::setserverinstance(nullptr);
        QCOMPARE(first, QStringLiteral("ERR学生答卷有篡改痕迹，请联系管理员。"));
        QCOMPARE(second, QStringLiteral("+OK/student/studentindex.html"));
        QCOMPARE(ZvPaperFixture::labelOf(student), QStringLiteral("A"));
    }

    void testConcurrentLoginsGetDistinctPapers()
    {
        constexpr int kCandidates = 8;
        ZvPaperFixture room;
        QVERIFY(room.init(2));
        QVector<ZvRoomStudent> students;
        for (int i = 0; i < kCandidates; ++i) {
            QVERIFY(room.poolPaper(QStringLiteral("P%1.bak").arg(i), QString::number(i)));
            students << room.candidate(QStringLiteral("c%1").arg(i), ZvPaperFixture::guid(i));
        }
        tzvsyndata syndata;
        tzvsyndata::setserverinstance(&syndata);
        std::atomic<int> ok{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kCandidates; ++i) {
            threads.emplace_back([&, i] {
                ZvWebTestClient client(port);
                const QByteArray target = "/loginuser.ashx?usercode=c" + QByteArray::number(i) + "&userpasswd=secret";
                if (client.send(get(target))
                    && ZvWebTestClient::bodyOf(client.readReply(20000)) == "+OK/student/studentindex.html")
                    ++ok;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        tzvsyndata::setserverinstance(nullptr);
        QCOMPARE(ok.load(), kCandidates);
        QSet<QString> labels;
        for (const ZvRoomStudent &student : qAsConst(students))
            labels.insert(ZvPaperFixture::labelOf(student));
        QCOMPARE(labels.size(), kCandidates);
        QVERIFY(ZvPaperFixture::poolFiles().isEmpty());
    }

    void testCreatePaperStartsTheCandidate()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1), 0);
        tzvsyndata syndata;
        tzvsyndata::setserverinstance(&syndata);
        const int waiting = tzvsyndata::stunotstarted();
        const QString login = text(get("/loginuser.ashx?" + kAccount));
        const QString first = text(get("/student/createpaper.ashx?electiveid=Word&" + kAccount));
        const QString second = text(get("/student/createpaper.ashx?" + kAccount));
        tzvsyndata::setserverinstance(nullptr);
        QCOMPARE(login, QStringLiteral("+OK/student/studentindex.html"));
        QCOMPARE(first, QStringLiteral("+OK"));
        QCOMPARE(second, QStringLiteral("+OK"));
        QCOMPARE(student->Getstate(), 1);
        QCOMPARE(ZvWebRoom::loginip(student.data()), QStringLiteral("127.0.0.1"));
        QCOMPARE(tzvsyndata::stunotstarted(), waiting - 1); // the first request only
        QCOMPARE(student->electiveid, QStringLiteral("Word"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Examination_Student_dbstate,Examination_Student_loginip,"
                                                      "Examination_Student_electiveid from Examination_Student "
                                                      "where Examination_Student_code='s1'")),
                 QStringLiteral("1,127.0.0.1,Word"));
        QCOMPARE(ZvPaperFixture::query(QStringLiteral("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem "
                                                      "order by Zizezizidi_AssessmentItem_guid"),
                                       student->dbpath),
                 QStringLiteral("Q1|Q1B|Q5|Q5A"));
    }

    void testCreatePaperAfterHandIn()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1), 2);
        tzvsyndata syndata;
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QCOMPARE(text(get("/student/createpaper.ashx?" + kAccount)), QStringLiteral("ERR你已交卷成功，不允许重复登录。"));
    }

    void testPaperData()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        tzvsyndata syndata;
        tzvsyndata::setserverinstance(&syndata);
        const QString login = text(get("/loginuser.ashx?" + kAccount));
        const QByteArray paper = body(get("/student/getpaperdata.ashx?" + kAccount));
        tzvsyndata::setserverinstance(nullptr);
        QCOMPARE(login, QStringLiteral("+OK/student/studentindex.html"));
        const QJsonObject document = jsonOf(paper);
        QCOMPARE(document.value("result").toString(), QStringLiteral("true"));
        const QJsonObject data = document.value("data").toObject();
        QCOMPARE(data.value("userinfo").toObject().value("usercode").toString(), QStringLiteral("s1"));
        QVERIFY(!data.value("userinfo").toObject().contains("passwd"));
        const QJsonArray questions = data.value("questionlist").toArray();
        QCOMPARE(questions.size(), 10);
        QVERIFY(questions.at(0).toObject().value("content").toString().contains(QStringLiteral("src=\"/pic/a.png\"")));
        QVERIFY(questions.at(0).toObject().contains("optionlist"));
        QVERIFY(!questions.at(4).toObject().contains("optionlist")); // Q5, an operation question
    }

    void testPaperDataWithoutPaper()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        // Logged in, but its answer database holds no paper.
        QFile empty(appdir + student->dbpath);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        tzvsyndata syndata;
        tzvsyndata::setserverinstance(&syndata);
        const QJsonObject document = jsonOf(body(get("/student/getpaperdata.ashx?" + kAccount)));
        tzvsyndata::setserverinstance(nullptr);
        QCOMPARE(document.value("result").toString(), QStringLiteral("false"));
        QCOMPARE(text(get("/student/getpaperdata.ashx?" + kAccount)), QStringLiteral("获取试卷出错,请关闭JQ重新登录"));
    }

    void testScoreDetail()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(0));
        QVERIFY(room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A")));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        tzvsyndata syndata;
        tzvsyndata::setserverinstance(&syndata);
        QCOMPARE(syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        // The evaluation's values: R1 and R3 met, R2 not.
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_argv='no' "
                                                    "where Zizezizidi_RUDRuleItem_guid='R2'"),
                                     student->dbpath));
        const QJsonObject detail = jsonOf(body(post("/student/getFilexml.ashx", kAccount + "&questionguid=Q5")));
        const QJsonObject missing = jsonOf(body(post("/student/getFilexml.ashx", kAccount)));
        tzvsyndata::setserverinstance(nullptr);
        QCOMPARE(detail.value("result").toBool(), true);
        const QString table = detail.value("data").toObject().value("msg").toString();
        QVERIFY2(table.startsWith(QStringLiteral("<p>得分详细情况如下:</p><table class=\"table\">")), qPrintable(table));
        QVERIFY(table.contains(QStringLiteral("<td>字体</td><td>标题字体</td><td>黑体</td><td class=\"colorgreen\">正确</td><td >2.50分</td>")));
        QVERIFY(table.contains(QStringLiteral("<td>&lt;b&gt;行距&lt;/b&gt;</td><td>1.5 &amp; 2</td><td class=\"colorred\">错误</td><td >0.0分</td>")));
        QVERIFY(table.contains(QStringLiteral("<td>A4</td><td class=\"colorgreen\">正确</td><td >5.00分</td>")));
        QVERIFY(table.endsWith(QStringLiteral("</tbody></table>")));
        QCOMPARE(missing.value("result").toBool(), false);
        QCOMPARE(missing.value("data").toObject().value("msg").toString(), QString());
    }
};

ZV_TEST(TestPaperEndpoints)
#include "tst_paperendpoints.moc"
