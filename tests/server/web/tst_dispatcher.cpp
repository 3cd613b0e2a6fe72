// The request dispatcher over real HTTP on 127.0.0.1 against a fixture room
// made from the shipped table layout: top-level endpoints, student login,
// access rights, the login and start pages and static files; the exam-time
// rule and the module choice of the start page as tables.
#include "chttpiocontext.h"
#include "chttpsvriocontext.h"
#include "ciocp.h"
#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvsqlitectrol.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvdispatcher.h"
#include "zvexamstateslot.h"
#include "zvexamtime.h"
#include "zvpagecache.h"
#include "zvproxydb.h"
#include "zvtest.h"
#include "zvwebroom.h"
#include "zvwebtestclient.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <netinet/in.h>

namespace {

const char kGuid1[] = "A1A1A1A1-0000-0000-0000-000000000001";

QByteArray fixture(const QString &name)
{
    QFile file(ZvTest::dataPath(QStringLiteral("web/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray get(const QByteArray &target, const QByteArray &extra = QByteArray())
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n" + extra + "\r\n";
}

QByteArray post(const QByteArray &target, const QByteArray &body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray statusLine(const QByteArray &reply)
{
    return reply.left(reply.indexOf("\r\n"));
}

// The settings of a room: the fixture document with replaced elements.
QVariantMap settingsRow(const QMap<QString, QString> &values = {})
{
    QString xml = QString::fromUtf8(fixture(QStringLiteral("examstate.xml")));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString open = QLatin1Char('<') + it.key() + QLatin1Char('>');
        const int from = xml.indexOf(open) + open.size();
        const int to = xml.indexOf(QLatin1String("</") + it.key(), from);
        xml.replace(from, to - from, it.value());
    }
    QVariantMap row;
    row.insert(QStringLiteral("examstate"), xml);
    row.insert(QStringLiteral("paperinfo"), QString::fromUtf8(fixture(QStringLiteral("paperinfo.json"))));
    row.insert(QStringLiteral("examneedsknowtics"), QStringLiteral("考试须知：独立完成"));
    return row;
}

} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString savedDir;
    QByteArray savedEnv;
    CIOCP *engine = nullptr;
    CHttpSvrIoContext *listener = nullptr;
    quint16 port = 0;
    ZvExamStateSlot &slot = ZvWebRoom::examslot();
    ZvWebRoom room;
    tzvsyndata syndata; // the paper source of the logins

    QByteArray exchange(const QByteArray &request)
    {
        ZvWebTestClient client(port);
        if (!client.send(request))
            return QByteArray();
        return client.readReply();
    }
    QByteArray body(const QByteArray &request) { return ZvWebTestClient::bodyOf(exchange(request)); }
    QString text(const QByteArray &request) { return QString::fromUtf8(body(request)); }

    bool loadRoom()
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = QStringLiteral("proxy.db");
        if (!sqlite.exectran(fixture(QStringLiteral("room.sql")))) {
            qWarning("room.sql failed");
            return false;
        }
        tzvStudent record(nullptr);
        record.Getobjectlist(QStringLiteral("select * from Examination_Student"));
        for (const QVariantMap &row : record.resultlist) {
            record.currentmap = row;
            record.maptoobj();
            ZvRoomStudent student(new tzvexamroomstudent(nullptr));
            student->Getstupicture(&record);
            room.roomstudentmap.insert(record.GETcode(), student);
            room.stupasswdmap.insert(record.GETcode(), record.GETpass().toLower());
            if (record.GETcode() == QLatin1String("s6"))
                continue; // no answer database yet
            // A paper of one question that carries the candidate's mark.
            tzvmodelparent table(nullptr);
            table.databasename = student->dbpath;
            QString question = QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid) "
                                              "values ('q1')");
            if (!ZvProxyDb::create(appdir + student->dbpath) || !table.addsql(question)
                || student->addstuguidtodb(&table) != QLatin1String("OK")) {
                qWarning("answer database of %s failed", qPrintable(student->usercode));
                return false;
            }
        }
        return room.roomstudentmap.size() == 6;
    }

    void publishSettings(const QMap<QString, QString> &values)
    {
        QCOMPARE(slot.load(settingsRow(values)), QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        savedDir = appdir;
        savedEnv = qgetenv("ZV_APPDIR");
        appdir = dir.path() + QLatin1Char('/');
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        QVERIFY(QDir().mkpath(appdir + QStringLiteral("zvproxydata/db")));
        QVERIFY(ZvProxyDb::create(appdir + QStringLiteral("proxy.db")));
        QVERIFY(loadRoom());

        QVERIFY(writeFile(appdir + "zvproxydata/css/exam.css", "body{color:red}"));
        QVERIFY(writeFile(appdir + "zvproxydata/pic/0a1b.jpg", "JPEGDATA"));
        QVERIFY(writeFile(appdir + "zvproxydata/DB/EXTRA.DB", "upper-case database"));
        QVERIFY(writeFile(appdir + "zvproxydata/dbback/p1.bak", "pooled paper"));
        QVERIFY(writeFile(appdir + "zvproxydata/css/old.db-journal", "journal"));
        QVERIFY(writeFile(appdir + "document/guide.doc", "GUIDE"));
        QVERIFY(writeFile(appdir + "favicon.ico", "ICON"));
        QVERIFY(writeFile(appdir + "secret.txt", "SECRET"));
        ZvPageCache::clear(); // files cached by earlier suites
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/login.html"), fixture("login.html"));
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/studentindex.html"),
                            fixture("studentindex.html"));
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/teacher.html"), "TEACHER PAGE");

        publishSettings({});
        room.teachercode = QStringLiteral("Teacher");
        room.teacherpasswd = QStringLiteral("tpw");
        room.schoolname = QStringLiteral("第一中学");
        room.clientversion = QStringLiteral("2.29.1");
        room.batchstart = QStringLiteral("2026-01-10 08:00:00");
        ZvWebRoom::publish(room);
        ZvWebRoom::setServerTime(QDateTime(QDate(2026, 1, 10), QTime(9, 0)));
        batchrunning = 1;
        tzvsyndata::setserverinstance(&syndata);

        ZvDispatcher::install();
        engine = new CIOCP;
        listener = new CHttpSvrIoContext;
        listener->rootDir = appdir.toUtf8();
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
        tzvsyndata::setserverinstance(nullptr);
        ZvWebRoom::publish(ZvWebRoom());
        batchrunning = 0;
        ZvPageCache::clear();
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
    }

    void testTopLevelEndpoints_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("network check") << QByteArray("/networkcheck.ashx") << QByteArray("OK+");
        QTest::newRow("network check in a folder") << QByteArray("/x/networkcheck.ashx") << QByteArray("OK+");
        QTest::newRow("room server probe of the clients") << QByteArray("/communication.ashx") << QByteArray("OK+");
        QTest::newRow("network check naming the proxy check") << QByteArray("/networkcheck.ashx?/checkproxy.ashx")
                                                              << QByteArray();
        QTest::newRow("proxy check on a main server") << QByteArray("/checkproxy.ashx") << QByteArray("+OK");
        QTest::newRow("software list without test environment") << QByteArray("/getsoftlist.ashx")
                                                                << QByteArray("+OK");
    }

    void testTopLevelEndpoints()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, reply);
        const QByteArray whole = exchange(get(target));
        QCOMPARE(statusLine(whole), QByteArray("HTTP/1.1 200"));
        QCOMPARE(ZvWebTestClient::bodyOf(whole), reply);
    }

    void testLoginPageHasTitleAndVersion_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("root") << QByteArray("/");
        QTest::newRow("login page") << QByteArray("/login.html");
        QTest::newRow("login page under student") << QByteArray("/student/login.html?x=1");
    }

    void testLoginPageHasTitleAndVersion()
    {
        QFETCH(QByteArray, target);
        const QString page = text(get(target));
        QVERIFY(page.contains(QStringLiteral("<title>期末信息技术</title>")));
        QVERIFY(page.contains(QStringLiteral("<h1>期末信息技术</h1>")));
        QVERIFY(page.contains(QStringLiteral("客户端版本 2.29.1")));
        QVERIFY(!page.contains(QStringLiteral("信息技术中考")));
    }

    void testStudentLogin_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("reply");
        QTest::newRow("right account") << QByteArray("usercode=s1&userpasswd=secret")
                                       << QStringLiteral("+OK/student/studentindex.html");
        QTest::newRow("code and password in other case, blanks around")
            << QByteArray("usercode=%20S1%20&userpasswd=SECRET") << QStringLiteral("+OK/student/studentindex.html");
        QTest::newRow("password with an escape") << QByteArray("usercode=s1&userpasswd=Sec%72et")
                                                 << QStringLiteral("+OK/student/studentindex.html");
        QTest::newRow("wrong password") << QByteArray("usercode=s1&userpasswd=nope")
                                        << QStringLiteral("ERR密码错误。");
        QTest::newRow("unknown code") << QByteArray("usercode=zz&userpasswd=secret")
                                      << QStringLiteral("ERR帐号不存在。");
        QTest::newRow("empty code") << QByteArray("userpasswd=secret") << QStringLiteral("ERR请输入正确的帐号");
        QTest::newRow("bound to another machine") << QByteArray("usercode=s2&userpasswd=pw2")
                                                  << QStringLiteral("ERR请在IP地址为10.0.0.5的考试机登录");
        QTest::newRow("bound address holding the caller's") << QByteArray("usercode=s4&userpasswd=pw4")
                                                            << QStringLiteral("ERR请在IP地址为127.0.0.10的考试机登录");
        QTest::newRow("handed in") << QByteArray("usercode=s3&userpasswd=pw3") << QStringLiteral("ERR你已经交卷");
        QTest::newRow("code stored in capitals") << QByteArray("usercode=S5&userpasswd=pw5")
                                                 << QStringLiteral("+OK/student/studentindex.html");
        QTest::newRow("no answer database yet") << QByteArray("usercode=s6&userpasswd=pw6")
                                                << QStringLiteral("ERR试卷正在生成请稍后。");
        QTest::newRow("teacher") << QByteArray("usercode=teacher&userpasswd=TPW")
                                 << QStringLiteral("+OK/teacher/teacher.html");
        QTest::newRow("teacher with a wrong password") << QByteArray("usercode=teacher&userpasswd=x")
                                                       << QStringLiteral("ERR帐号不存在。");
    }

    void testStudentLogin()
    {
        QFETCH(QByteArray, query);
        QFETCH(QString, reply);
        QCOMPARE(text(get("/loginuser.ashx?" + query)), reply);
    }

    // An ended batch admits nobody new: a candidate in the exam may come
    // back (its client restarted) to hand in; the teacher logs in.
    void testLoginWhileNoBatchRuns_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("reply");
        QTest::newRow("candidate in the exam") << QByteArray("usercode=s1&userpasswd=secret")
                                               << QStringLiteral("+OK/student/studentindex.html");
        QTest::newRow("candidate handed in") << QByteArray("usercode=s3&userpasswd=pw3")
                                             << QStringLiteral("ERR考试场次开启后重试。");
        QTest::newRow("teacher") << QByteArray("usercode=teacher&userpasswd=tpw") << QStringLiteral("+OK/teacher/teacher.html");
    }

    void testLoginWhileNoBatchRuns()
    {
        QFETCH(QByteArray, query);
        QFETCH(QString, reply);
        batchrunning = 0;
        const QString answer = text(get("/loginuser.ashx?" + query));
        batchrunning = 1;
        QCOMPARE(answer, reply);
    }

    void testRoomWithoutTeacherAccountAdmitsNoTeacher()
    {
        ZvWebRoom open = room;
        open.teachercode.clear();
        open.teacherpasswd.clear();
        ZvWebRoom::publish(open);
        const QString reply = text(get("/loginuser.ashx?usercode=%20&userpasswd="));
        ZvWebRoom::publish(room);
        QCOMPARE(reply, QStringLiteral("ERR帐号不存在。"));
    }

    void testPagesNeedTheirRole_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("expected"); // text the page holds
        QTest::newRow("teacher on a teacher page") << QByteArray("/teacher/teacher.html?usercode=teacher&userpasswd=tpw")
                                                   << QStringLiteral("TEACHER PAGE");
        QTest::newRow("student on a teacher page") << QByteArray("/teacher/teacher.html?usercode=s1&userpasswd=secret")
                                                   << QStringLiteral("客户端版本");
        QTest::newRow("student on a path naming both") << QByteArray("/student/teacher/a.html?usercode=s1&userpasswd=secret")
                                                       << QStringLiteral("客户端版本");
        QTest::newRow("teacher on the start page")
            << QByteArray("/student/studentindex.html?usercode=teacher&userpasswd=tpw") << QStringLiteral("客户端版本");
        QTest::newRow("wrong password on the start page")
            << QByteArray("/student/studentindex.html?usercode=s1&userpasswd=x") << QStringLiteral("客户端版本");
        QTest::newRow("student on the start page")
            << QByteArray("/student/studentindex.html?usercode=s1&userpasswd=secret") << QStringLiteral("张三");
        QTest::newRow("student bound elsewhere on the start page")
            << QByteArray("/student/studentindex.html?usercode=s4&userpasswd=pw4")
            << QStringLiteral("ERR请在IP地址为127.0.0.10的机器上面进行作答。");
    }

    void testPagesNeedTheirRole()
    {
        QFETCH(QByteArray, target);
        QFETCH(QString, expected);
        const QString page = text(get(target));
        QVERIFY2(page.contains(expected), qPrintable(page));
    }

    void testStudentEndpointWithoutActionOrQuestion()
    {
        QCOMPARE(text(get("/student/update.ashx?usercode=s1&userpasswd=secret")), QStringLiteral("ERR参数出错"));
        QCOMPARE(text(get("/student/x.ashx?usercode=s1&userpasswd=secret&action=a&questionguid=q")), QString());
    }

    void testUnansweredTargetsGet404_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("page outside teacher and student") << QByteArray("/other/page.html?usercode=s1&userpasswd=secret");
        QTest::newRow("standby path") << QByteArray("/backserver/none.ashx");
        QTest::newRow("teacher endpoint") << QByteArray("/teacher/other.ashx?usercode=teacher&userpasswd=tpw");
    }

    void testUnansweredTargetsGet404()
    {
        QFETCH(QByteArray, target);
        QVERIFY(statusLine(exchange(get(target))).startsWith("HTTP/1.1 404"));
    }

    void testPostParametersComeWholeFromTheBody()
    {
        // Parameters before the last usercode= are not read; none loses a character.
        const QString page = text(post("/student/studentindex.html", "usercode=zz&x=1&usercode=s1&userpasswd=secret"));
        QVERIFY2(page.contains(QStringLiteral("张三")), qPrintable(page));
        const QByteArray reply = exchange(post("/student/studentindex.html?usercode=s1", "userpasswd=secret"));
        QVERIFY(ZvWebTestClient::headerOf(reply).contains("Connection: close"));
        QVERIFY(QString::fromUtf8(ZvWebTestClient::bodyOf(reply)).contains(QStringLiteral("张三")));
        // The login endpoint reads the query only.
        QCOMPARE(text(post("/loginuser.ashx", "usercode=s1&userpasswd=secret")),
                 QStringLiteral("ERR请输入正确的帐号"));
    }

    // The form rules of a body read where it lies: up to a NUL byte, from
    // the last usercode= on, a '+' right before '&' dropped, others kept.
    void testPostBodyFormRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("plain") << QByteArray("usercode=s1&userpasswd=secret") << true;
        QTest::newRow("'+' before '&' dropped") << QByteArray("usercode=s1&userpasswd=secret+&x=1") << true;
        QTest::newRow("inner '+' kept") << QByteArray("usercode=s1&userpasswd=sec+ret") << false;
        QTest::newRow("last '+' of the body kept") << QByteArray("usercode=s1&userpasswd=secret+") << false;
        QTest::newRow("a NUL byte ends the body") << QByteArray("usercode=s1&userpasswd=secret\0&userpasswd=x", 43)
                                                  << true;
        QTest::newRow("text before the last usercode= left out")
            << QByteArray("userpasswd=x&名=值&usercode=s1&userpasswd=secret") << true;
    }

    void testPostBodyFormRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, admitted);
        const QString page = text(post("/student/studentindex.html", body));
        QCOMPARE(page.contains(QStringLiteral("张三")), admitted);
    }

    void testStartPageIsFilled()
    {
        const QString page = text(get("/student/studentindex.html?usercode=s1&userpasswd=secret"));
        QVERIFY2(!page.contains(QStringLiteral("诺维")), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("<title>期末信息技术</title>")));
        QVERIFY(page.contains(QStringLiteral("<div id=\"know\">考试须知：独立完成</div>")));
        QVERIFY(page.contains(QStringLiteral("<span id=\"code\">s1</span><span id=\"code2\">s1</span>")));
        QVERIFY(page.contains(QStringLiteral("<span id=\"sex\">男</span><span id=\"school\">第一中学</span>")));
        QVERIFY(page.contains(QStringLiteral("<img src=\"pic/man.jpg\"/><span id=\"pw\">Secret</span><span id=\"num\">1</span>")));
        QVERIFY(page.contains(QStringLiteral("<span id=\"guid\">") + kGuid1
                              + QStringLiteral("</span><span id=\"port\">5555</span><span id=\"assess\">1</span>")));
        QVERIFY(page.contains(QStringLiteral(
            "<ul><li><input type=\"radio\" name=\"model2\" disabled=\"disabled\" value=Word checked=\"checked\"/>Word</li>"
            "<li id=\"Excel\"><input type=\"radio\" name=\"model\" value=Excel />Excel</li>"
            "<li id=\"Flash\"><input type=\"radio\" name=\"model\" value=Flash />Flash</li></ul>")));
    }

    void testModuleChoice_data()
    {
        QTest::addColumn<QString>("papermethod");
        QTest::addColumn<QString>("modulenum");
        QTest::addColumn<QString>("elective");
        QTest::addColumn<QString>("list");
        const QString word = QStringLiteral(
            "<li><input type=\"%1\" name=\"model2\" disabled=\"disabled\" value=Word checked=\"checked\"/>Word</li>");
        QTest::newRow("other paper method") << "1" << "1" << "100" << QString();
        QTest::newRow("one elective, nothing chosen")
            << "3" << "1" << "100"
            << word.arg("radio") + "<li id=\"Excel\"><input type=\"radio\" name=\"model\" value=Excel />Excel</li>"
                                   "<li id=\"Flash\"><input type=\"radio\" name=\"model\" value=Flash />Flash</li>";
        QTest::newRow("several electives, nothing chosen")
            << "3" << "2" << ""
            << word.arg("checkbox") + "<li id=\"Excel\"><input type=\"checkbox\" name=\"model\" value=Excel />Excel</li>"
                                      "<li id=\"Flash\"><input type=\"checkbox\" name=\"model\" value=Flash />Flash</li>";
        QTest::newRow("Excel chosen")
            << "3" << "1" << "Excel"
            << word.arg("radio")
                   + "<li id=\"Excel\"><input type=\"radio\" name=\"model\" value=Excel disabled=\"disabled\" checked=\"checked\" />Excel</li>"
                     "<li id=\"Flash\"><input type=\"radio\" name=\"model\" value=Flash disabled=\"disabled\"/ />Flash</li>";
    }

    void testModuleChoice()
    {
        QFETCH(QString, papermethod);
        QFETCH(QString, modulenum);
        QFETCH(QString, elective);
        QFETCH(QString, list);
        publishSettings({{"papermethod", papermethod}, {"modulenum", modulenum}});
        tzvexamroomstudent student;
        student.electiveid = elective;
        CHttpIoContext context;
        const QString page = context.makestudentindex(QStringLiteral("s1"), &student);
        publishSettings({});
        QVERIFY(page.contains(QStringLiteral("<ul>") + list + QStringLiteral("</ul>")));
    }

    void testStaticFiles_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("style sheet") << QByteArray("/student/css/exam.css") << QByteArray("body{color:red}")
                                     << QByteArray("text/css");
        QTest::newRow("query string dropped") << QByteArray("/teacher/css/EXAM.css?v=2") << QByteArray("body{color:red}")
                                              << QByteArray("text/css");
        QTest::newRow("picture without suffix") << QByteArray("/pic/0A1B") << QByteArray("JPEGDATA")
                                                << QByteArray("image/jpeg");
        QTest::newRow("document") << QByteArray("/student/document/guide.doc") << QByteArray("GUIDE")
                                  << QByteArray();
        QTest::newRow("favicon") << QByteArray("/favicon.ico") << QByteArray("ICON") << QByteArray();
    }

    void testStaticFiles()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        const QByteArray reply = exchange(get(target));
        QCOMPARE(statusLine(reply), QByteArray("HTTP/1.1 200"));
        QCOMPARE(ZvWebTestClient::bodyOf(reply), body);
        const QByteArray header = ZvWebTestClient::headerOf(reply);
        QVERIFY(header.contains("Last-Modified:Sat, 7 May 2016 18:50:20 GMT\r\n"));
        if (!type.isEmpty())
            QVERIFY2(header.contains("Content-Type: " + type + "\r\n"), header.constData());
    }

    void testRevalidationOfTheFixedDateIs304()
    {
        const QByteArray since = "If-Modified-Since: Sat, 7 May 2016 18:50:20 GMT\r\n";
        QCOMPARE(statusLine(exchange(get("/student/css/exam.css", since))), QByteArray("HTTP/1.1 304 Not Modified"));
        QCOMPARE(statusLine(exchange(get("/css/missing.css", since))), QByteArray("HTTP/1.1 304 Not Modified"));
        QCOMPARE(statusLine(exchange(get("/css/exam.css", "If-Modified-Since: Sun, 8 May 2016 10:00:00 GMT\r\n"))),
                 QByteArray("HTTP/1.1 200"));
    }

    void testCachedStaticFileIsComparedWithTheDisk()
    {
        const QString file = appdir + QStringLiteral("zvproxydata/css/live.css");
        QVERIFY(writeFile(file, "v1"));
        QCOMPARE(body(get("/css/live.css")), QByteArray("v1"));
        // Changed on disk: served anew once the cached copy is compared again.
        QVERIFY(writeFile(file, "v2-longer"));
        QTRY_COMPARE(body(get("/student/css/live.css")), QByteArray("v2-longer"));
        // Replaced by a link out of the web folder: refused at the next comparison.
        QTemporaryDir outside;
        QVERIFY(writeFile(outside.path() + QStringLiteral("/secret.css"), "SECRET"));
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::link(outside.path() + QStringLiteral("/secret.css"), file));
        QTRY_VERIFY(statusLine(exchange(get("/css/live.css"))).startsWith("HTTP/1.1 404"));
        QVERIFY(!exchange(get("/student/css/live.css")).contains("SECRET"));
        // Gone: 404, and a new file of that name is found.
        QVERIFY(QFile::remove(file));
        QVERIFY(statusLine(exchange(get("/css/live.css"))).startsWith("HTTP/1.1 404"));
        QVERIFY(writeFile(file, "v3"));
        QTRY_COMPARE(body(get("/css/live.css")), QByteArray("v3"));
    }

    void testStaticTargetOutsideWebFolderOrOnDatabasesIsRefused_data()
    {
        QTest::addColumn<QByteArray>("target");
        const QByteArray guid(kGuid1);
        QTest::newRow("climbing") << QByteArray("/../secret.txt");
        QTest::newRow("climbing encoded") << QByteArray("/%2e%2e/secret.txt");
        QTest::newRow("climbing past a folder") << QByteArray("/css/%2E%2E/%2e%2e/secret.txt");
        QTest::newRow("climbing in an undecodable target") << QByteArray("/%zz/../../secret.txt");
        QTest::newRow("climbing to the room database") << QByteArray("/%zz/../../proxy.db");
        QTest::newRow("answer database") << "/db/" + guid + ".db";
        QTest::newRow("answer database in capitals") << "/DB/" + guid.toUpper() + ".DB";
        QTest::newRow("answer database in lower case") << "/db/" + guid.toLower() + ".db";
        QTest::newRow("answer database under student") << "/student/db/" + guid + ".db";
        QTest::newRow("answer database encoded") << "/%64%62/" + guid + "%2edb";
        QTest::newRow("other database in capitals") << QByteArray("/DB/EXTRA.DB");
        QTest::newRow("pooled paper") << QByteArray("/dbback/p1.bak");
        QTest::newRow("journal") << QByteArray("/css/old.db-journal");
        QTest::newRow("document climbing out") << QByteArray("/document/../proxy.db");
        QTest::newRow("document climbing encoded") << QByteArray("/document/%2e%2e/%2e%2e/etc/passwd");
    }

    void testStaticTargetOutsideWebFolderOrOnDatabasesIsRefused()
    {
        QFETCH(QByteArray, target);
        const QByteArray reply = exchange(get(target));
        QVERIFY2(statusLine(reply).startsWith("HTTP/1.1 404"), reply.constData());
        QVERIFY(!reply.contains("SQLite") && !reply.contains("SECRET"));
    }

    void testExamTime_data()
    {
        QTest::addColumn<int>("timecotrol");
        QTest::addColumn<int>("papermethod");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("reply");
        // Batch start 2026-01-10 08:00:00; window 2026-01-10 08:00 to 2026-01-12 17:00;
        // days 08:00-11:30 and 14:00-16:30; 60 minutes.
        QTest::newRow("off, before the batch") << 0 << 1 << "2026-01-10 07:59:59" << ""
                                              << "ERR未到开考时间，本场时间为2026年01月10日 08:00:00";
        QTest::newRow("off, at the batch start") << 0 << 1 << "2026-01-10 08:00:00" << "" << "+OK3600";
        QTest::newRow("off, late at night") << 0 << 1 << "2026-01-20 23:00:00" << "0" << "+OK3600";
        QTest::newRow("off, paper method 2") << 0 << 2 << "2026-01-10 09:00:00" << "0" << "+OK3660";
        QTest::newRow("off, time used") << 0 << 2 << "2026-01-10 09:00:00" << "600" << "+OK3000";
        QTest::newRow("on, before the window") << 1 << 1 << "2026-01-10 07:59:59" << ""
                                              << "ERR考试时间未到,考试开始时间为2026-01-10 08:00:00";
        QTest::newRow("on, after the window") << 1 << 1 << "2026-01-12 17:00:01" << ""
                                             << "ERR考试时间已经超过2026-01-12 17:00:00";
        QTest::newRow("on, at the morning start") << 1 << 1 << "2026-01-11 08:00:00" << ""
                                                 << "ERR请在考试安排时间内登录";
        QTest::newRow("on, at the morning end") << 1 << 1 << "2026-01-11 11:30:00" << ""
                                               << "ERR请在考试安排时间内登录";
        QTest::newRow("on, inside the morning") << 1 << 1 << "2026-01-11 08:00:01" << "" << "+OK3600";
        QTest::newRow("on, between the windows") << 1 << 1 << "2026-01-11 12:00:00" << ""
                                                << "ERR请在考试安排时间内登录";
        QTest::newRow("on, inside the afternoon") << 1 << 2 << "2026-01-11 15:00:00" << "" << "+OK3660";
        QTest::newRow("on, at the exam window's start, in no day window") << 1 << 1 << "2026-01-10 08:00:00" << ""
                                                                         << "ERR请在考试安排时间内登录";
        QTest::newRow("ten seconds left") << 0 << 1 << "2026-01-10 09:00:00" << "3590" << "+OK10";
        QTest::newRow("eleven seconds left") << 0 << 1 << "2026-01-10 09:00:00" << "3589" << "+OK11";
        QTest::newRow("time overrun") << 0 << 1 << "2026-01-10 09:00:00" << "9000" << "+OK10";
        QTest::newRow("used time no number") << 0 << 2 << "2026-01-10 09:00:00" << "x" << "+OK3660";
    }

    void testExamTime()
    {
        QFETCH(int, timecotrol);
        QFETCH(int, papermethod);
        QFETCH(QString, now);
        QFETCH(QString, used);
        QFETCH(QString, reply);
        TZVExamState settings;
        settings.timecotrol = timecotrol;
        settings.papermethod = papermethod;
        settings.examtime = 60;
        settings.SETstartTime(QStringLiteral("2026-01-10T08:00:00"));
        settings.SETendTime(QStringLiteral("2026-01-12 17:00:00"));
        settings.SETmorningtime(QStringLiteral("08:00-11:30"));
        settings.SETnoontime(QStringLiteral("14:00-16:30"));
        const QDateTime at = QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QCOMPARE(ZvExamTime::check(settings, QStringLiteral("2026-01-10 08:00:00"), at, used), reply);
    }

    void testExamTimeReadsUsedSecondsOfTheStudent()
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = QStringLiteral("proxy.db");
        QVERIFY(sqlite.execsql(QStringLiteral(
            "update Examination_Student set Examination_Student_remainstime=1200 where Examination_Student_code='s2'")));
        CHttpIoContext context;
        QCOMPARE(context.checkexamtime(room.roomstudentmap.value("s2").data()), QStringLiteral("+OK2400"));
        QCOMPARE(context.checkexamtime(room.roomstudentmap.value("s1").data()), QStringLiteral("+OK3600"));
    }

    void testMissingTemplates()
    {
        ZvPageCache::clear();
        const QByteArray login = exchange(get("/login.html"));
        CHttpIoContext context;
        const QString start = context.makestudentindex(QStringLiteral("s1"), room.roomstudentmap.value("s1").data());
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/login.html"), fixture("login.html"));
        ZvPageCache::insert(ZvPageCache::key(appdir + "zvproxydata/studentindex.html"),
                            fixture("studentindex.html"));
        QCOMPARE(statusLine(login), QByteArray("HTTP/1.1 404 Not Found"));
        QVERIFY(QString::fromUtf8(ZvWebTestClient::bodyOf(login)).contains(QStringLiteral("<p>登录页面丢失")));
        QCOMPARE(start, QStringLiteral("考试需知页面丢失"));
    }

    void testOverlongGetIsBadRequest()
    {
        const QByteArray reply = exchange(get("/css/exam.css?pad=" + QByteArray(5000, 'x')));
        QCOMPARE(statusLine(reply), QByteArray("HTTP/1.1 400 Bad Request"));
        QVERIFY(reply.contains("Your browser sent a request that this server could not understand."));
    }

    void testFindStudent()
    {
        CHttpIoContext context;
        QCOMPARE(context.findstudent(QStringLiteral("s1"), 0), room.roomstudentmap.value("s1"));
        QVERIFY(!context.findstudent(QStringLiteral("nobody"), 0));
        QVERIFY(!context.findstudent(QStringLiteral("x' or '1'='1"), 1));
        QCOMPARE(context.message, QStringLiteral("没有找到学生"));
    }
};

ZV_TEST(TestDispatcher)

#include "tst_dispatcher.moc"
