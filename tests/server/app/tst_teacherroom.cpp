// The teacher's side of a running room server and the room modes: the
// teacher endpoints of the ZVProxy program with an exam client on its link,
// the teacher page in the main window's web view, a standby ZVProxy keeping
// its link to a main one, the room decision, and the pieces it computes.
#include "zvtest.h"
#include "zvproxytest.h"
#include "zvreadonlyfolder.h"
#include "zvapptestenv.h"

#include "mainwindow.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvhttpcall.h"
#include "zvdemoroom.h"
#include "zvpagecache.h"
#include "zvproxybackup.h"
#include "zvproxydb.h"
#include "zvroommode.h"
#include "zvsqlcipher.h"
#include "zvwebview.h"

#include "zvcentralprocess.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <csignal>
#include <memory>

namespace {

const char kSecret[] = "room-301-standby";

QByteArray httpPost(quint16 port, const QString &path, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    done.wait(20000);
    return reply->readAll();
}

QJsonObject teacherJson(quint16 port, const QString &endpoint, const QByteArray &body)
{
    const ZvDemoRoom::Account account = ZvDemoRoom::teacher();
    return QJsonDocument::fromJson(httpPost(port, "/teacher/" + endpoint,
                                            "usercode=" + account.code.toUtf8() + "&userpasswd="
                                                + account.password.toUtf8() + "&" + body))
        .object();
}

QString messageOf(const QJsonObject &json)
{
    return json.value("data").toObject().value("msg").toString();
}

// A raw GET from the given local address; the whole reply.
QByteArray rawGet(quint16 port, const QByteArray &target, const QByteArray &headers,
                  const QString &source = QString("127.0.0.1"))
{
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(source)))
        return "no bind";
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(10000)) {
        reply += socket.readAll();
        const int end = reply.indexOf("\r\n\r\n");
        const int length = reply.indexOf("Content-Length: ");
        if (end >= 0 && length >= 0 && length < end) {
            const int size = reply.mid(length + 16, reply.indexOf("\r\n", length) - length - 16).toInt();
            if (reply.size() >= end + 4 + size)
                break;
        }
    }
    return reply;
}

QByteArray bodyOf(const QByteArray &reply)
{
    const int end = reply.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : reply.mid(end + 4);
}

QByteArray statusOf(const QByteArray &reply)
{
    return reply.left(reply.indexOf("\r\n"));
}

// What the link pushed to the client so far (after waiting for more).
QByteArray pushedTo(QTcpSocket &client, const QByteArray &expected, int waitMs = 10000)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (!got.contains(expected) && timer.elapsed() < waitMs) {
        if (client.bytesAvailable() == 0)
            client.waitForReadyRead(200);
        got += client.readAll();
    }
    return got;
}

struct Program
{
    QProcess process;

    bool start(const QString &folder, const QString &tmp, quint16 linkPort)
    {
        return ZvTest::startProxy(process, ZvTest::built(ZV_PROXY_PROGRAM),
                                  {{"ZV_APPDIR", folder}, {"TMPDIR", tmp}, {"ZV_LINKPORT", QString::number(linkPort)}});
    }

    ~Program()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        if (!ZvTest::stopProxy(process, 15000))
            process.kill();
    }
};

bool runSql(const QByteArray &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = "proxy.db";
    return sqlite.exectran(sql);
}

QString value(const QString &sql)
{
    tzvmodelparent reader(nullptr);
    return reader.Getobjliststr(sql, 1);
}

// Answers the next modal message dialog with OK.
void answerNextDialog(MainWindow *w)
{
    QTimer::singleShot(200, w, [w] { w->msgdialog.okclicked(); });
}

// Answers the next modal message dialogs in turn ("ok", or "close" for the
// close button), keeping the texts they showed.
void answerDialogs(MainWindow *w, QStringList answers, QStringList *shown)
{
    if (answers.isEmpty())
        return;
    QTimer::singleShot(200, w, [w, answers, shown]() mutable {
        shown->append(w->msgdialog.textlabel->text());
        const QString answer = answers.takeFirst();
        answerDialogs(w, answers, shown);
        if (answer == "ok")
            w->msgdialog.okclicked();
        else
            w->msgdialog.cancleclicked();
    });
}

// An answer database (relative to the program folder) that names its candidate.
bool writeAnswers(const QString &name, const QString &guid)
{
    QDir().mkpath(QFileInfo(appdir + name).path());
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = name;
    return ZvProxyDb::create(appdir + name)
           && sqlite.exectran("insert into Examination_Student(Examination_Student_guid) values('" + guid.toUtf8()
                              + "');");
}

QString answerOwner(const QString &name)
{
    tzvmodelparent reader(nullptr);
    reader.databasename = name;
    return reader.Getobjliststr("select Examination_Student_guid from Examination_Student", 1);
}

// The bodies of the room records of the batch the central stand-in was sent.
QStringList roomRecordsSent(const ZvCentralProcess &central, const QString &batch)
{
    QStringList bodies;
    const QJsonArray requests =
        QJsonDocument::fromJson(zvHttpCall(central.url("zvtest/requests"), QString(), false, 10000)).array();
    for (const QJsonValue &request : requests) {
        const QString body = request.toObject().value("body").toString();
        if (request.toObject().value("path").toString() == "AppCode/DownSchoolDate/SaveRoomRecord"
            && body.contains("&bid=" + batch))
            bodies << body;
    }
    return bodies;
}

QString readLog()
{
    QString text;
    ZvCommon::getStrFromFile(appdir + "log.txt", text);
    return text;
}

} // namespace

class TestTeacherRoom : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup()
    {
        env.reset();
        ZvPageCache::clear();
        isbackserver = false;
    }

    void testLocalAddress_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QStringList>("machine");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("address");
        QTest::newRow("port 80") << "http://192.168.1.5/" << QStringList({"10.0.0.3", "192.168.1.5"}) << 80
                                 << "http://192.168.1.5/";
        QTest::newRow("port 8080") << "http://192.168.1.5/" << QStringList({"192.168.1.5"}) << 8080
                                   << "http://192.168.1.5:8080/";
        QTest::newRow("first match in list order") << "http://192.168.1.5/" << QStringList({"192.168.1.5", "168.1.5"})
                                                   << 80 << "http://192.168.1.5/";
        QTest::newRow("not this machine") << "http://10.1.1.9/" << QStringList({"192.168.1.5"}) << 80
                                          << "http://172.16.0.1:80/";
        QTest::newRow("address at the very start") << "192.168.1.5" << QStringList({"192.168.1.5"}) << 80
                                                   << "http://172.16.0.1:80/";
    }

    void testLocalAddress()
    {
        QFETCH(QString, configured);
        QFETCH(QStringList, machine);
        QFETCH(int, port);
        QFETCH(QString, address);
        QCOMPARE(ZvRoomMode::localAddress(configured, machine, port, "172.16.0.1"), address);
    }

    void testTeacherPageAddressKeepsTheAccount()
    {
        QCOMPARE(ZvRoomMode::teacherPageUrl(80, "demo", "12#3"),
                 QString("http://127.0.0.1/teacher/teacher.html?usercode=demo&userpasswd=12%233"));
        QCOMPARE(ZvRoomMode::teacherPageUrl(8080, "de mo", "x"),
                 QString("http://127.0.0.1:8080/teacher/teacher.html?usercode=de%20mo&userpasswd=x"));
    }

    // The teacher endpoints of the running program, with an exam client of
    // 127.0.0.1 (bound to 20260001) on its link.
    void testProgramServesTheTeacher()
    {
        ZvCentralProcess central;
        QVERIFY(central.start());
        QVERIFY(env->prepareServerFolder(false));
        QVERIFY(ZvDemoRoom::writeDemoRoom(env->programDir.path(), env->httpPort, env->socketDir.path() + "/content.db",
                                          nullptr, central.url(QString())));
        QVERIFY(runSql("update Examination_Student set Examination_Student_loginip='127.0.0.1',"
                       "Examination_Student_dbstate=1,Examination_Student_remainstime=600 "
                       "where Examination_Student_code='20260001';"));
        const quint16 linkPort = quint16(qgetenv("ZV_LINKPORT").toUInt());
        Program server;
        QVERIFY(server.start(env->programDir.path(), env->socketDir.path(), linkPort));
        QTRY_VERIFY_WITH_TIMEOUT(teacherJson(env->httpPort, "pagedata.ashx", "htmlid=3&page=1").value("totalItems").toInt()
                                     == 3,
                                 20000);
        const ZvDemoRoom::Candidate student = ZvDemoRoom::candidates().at(1);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, linkPort);
        QVERIFY(client.waitForConnected(5000));
        client.write("heartbeat|6F1C");
        QCOMPARE(pushedTo(client, "status=100"), QByteArray("status=100,command=OK+"));

        QCOMPARE(teacherJson(env->httpPort, "stateindex.ashx", "").value("data").toObject().value("machinename").toString(),
                 QString("301机房"));
        QJsonObject json = teacherJson(env->httpPort, "changestustate.ashx", "ftype=3&stucodeid=20260001");
        QCOMPARE(messageOf(json), QString("操作成功"));
        QCOMPARE(pushedTo(client, "105"), QByteArray("status=105,command=作弊处理"));
        json = teacherJson(env->httpPort, "changestustate.ashx", "ftype=4&stucodeid=20260001&mes=60");
        QCOMPARE(messageOf(json), QString("操作指令已发送。实际加时1分"));
        QCOMPARE(pushedTo(client, "102"), QByteArray("status=102,command=60"));
        json = teacherJson(env->httpPort, "changestustate.ashx", "ftype=1&stucodeid=20260001");
        QCOMPARE(messageOf(json), QString("操作指令已发送。"));
        QCOMPARE(pushedTo(client, "101"), QByteArray("status=101,command=换机成功"));
        json = teacherJson(env->httpPort, "editbatch.ashx", "batchtype=2");
        QCOMPARE(json.value("result").toBool(), true);
        QCOMPARE(pushedTo(client, "103"), QByteArray("status=103,command=-7200"));
        // The demo school and its candidates are the central stand-in's: the
        // re-exam request is taken there.
        json = teacherJson(env->httpPort, "restuExam.ashx", "stucodeid=20260001");
        QCOMPARE(json.value("result").toBool(), true);
        QCOMPARE(messageOf(json), QString("+OK"));
        const QJsonObject reexams =
            QJsonDocument::fromJson(zvHttpCall(central.url("zvtest/reexam/received"), QString(), false, 10000)).object();
        QCOMPARE(reexams.value("saved").toArray(), QJsonArray({"20260001"}));
        // The room record of the batch is kept here and taken by the stand-in
        // for the demo school's room and batch.
        const QString batch = value("select Examination_ExamBatch_guid from Examination_ExamBatch");
        json = teacherJson(env->httpPort, "editrecord.ashx",
                           "recordtype=2&guid=&BatchGuid=" + batch.toUtf8() + "&proctorNames=%E7%8E%8B%E8%80%81%E5%B8%88"
                               "&content=%3Cb%3E%E6%AD%A3%E5%B8%B8%3C%2Fb%3E");
        QCOMPARE(json.value("result").toBool(), true);
        QCOMPARE(messageOf(json), QString("exambatch"));
        QCOMPARE(value("select Examination_RoomRecord_proctorNames||'/'||Examination_RoomRecord_content from "
                       "Examination_RoomRecord"),
                 QString("王老师/<b>正常</b>"));
        const QStringList sent = roomRecordsSent(central, batch);
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().startsWith("sid=5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10&"), qPrintable(sent.first()));
        json = teacherJson(env->httpPort, "getUserInfo.ashx", "");
        QCOMPARE(json.value("data").toObject().value("usercode").toString(), ZvDemoRoom::teacher().code);
        QVERIFY(!json.value("data").toObject().contains("userpasswd"));
        // A student account gets the login page.
        // (The batch has ended: the student's own login is refused for that, not for the account.)
        QCOMPARE(QString::fromUtf8(ZvTest::httpGet(env->httpPort,
                                                   "/loginuser.ashx?usercode=" + student.code
                                                       + "&userpasswd=" + student.password,
                                                   20000)),
                 QString("ERR考试场次开启后重试。"));
        const QByteArray page = httpPost(env->httpPort, "/teacher/changestustate.ashx",
                                         "usercode=" + student.code.toUtf8() + "&userpasswd=" + student.password.toUtf8()
                                             + "&ftype=3&stucodeid=" + student.code.toUtf8());
        QVERIFY2(page.contains("loginform"), page.constData());
        QCOMPARE(pushedTo(client, "x", 1000), QByteArray()); // nothing more pushed
    }

    // The candidate views of a room whose proxy.db can no longer be read (a
    // failing disk) tell the teacher so instead of an empty list; once the
    // disk reads again the views are back.
    void testFailedReadIsNoEmptyList_data()
    {
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QString>("failed");
        const QString candidates = "ERR读取考生信息失败,请稍后刷新页面。";
        QTest::newRow("candidate list") << QByteArray("htmlid=3&page=1") << candidates;
        QTest::newRow("candidates in the exam") << QByteArray("htmlid=4&page=1") << candidates;
        QTest::newRow("overview") << QByteArray("htmlid=1") << candidates;
        QTest::newRow("batch list") << QByteArray("htmlid=2&page=1") << QString("ERR读取场次信息失败,请稍后刷新页面。");
    }

    void testFailedReadIsNoEmptyList()
    {
        QFETCH(QByteArray, view);
        QFETCH(QString, failed);
        QVERIFY(env->prepareServerFolder(true));
        const QString failing = env->socketDir.path() + "/failread";
        QProcess server;
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), env->programDir.path(),
                                           ZvAppTestEnv::diskFaults(env->socketDir.path())));
        const ZvDemoRoom::Account account = ZvDemoRoom::teacher();
        const QByteArray body = "usercode=" + account.code.toUtf8() + "&userpasswd=" + account.password.toUtf8() + "&" + view;
        auto listed = [&] {
            return QJsonDocument::fromJson(httpPost(env->httpPort, "/teacher/pagedata.ashx", body))
                       .object()
                       .value("result")
                       .toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(teacherJson(env->httpPort, "pagedata.ashx", "htmlid=3&page=1").value("totalItems").toInt(),
                                  3, 10000);
        QFile mark(failing);
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.close();
        // A write of the room since: no connection answers from what it read before.
        QVERIFY(runSql("update Examination_Student set Examination_Student_remainstime=Examination_Student_remainstime;"));
        QCOMPARE(QString::fromUtf8(httpPost(env->httpPort, "/teacher/pagedata.ashx", body)), failed);
        QVERIFY(QFile::remove(failing));
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 10000);
        QCOMPARE(teacherJson(env->httpPort, "pagedata.ashx", "htmlid=3&page=1").value("totalItems").toInt(), 3);
        if (!ZvTest::stopProxy(server, 15000))
            server.kill();
    }

    // The same on the teacher page: each list it reads says in its own line
    // that it could not be read, with no rows and no count beside it; once
    // the disk reads again the page reads the list again by itself (the
    // room record when the teacher reads it again), the message and the
    // stale count gone, the page never reloaded. The batch list is read as
    // the page opens on the failing disk; the others were read before.
    void testTeacherPageSaysAListFailed_data()
    {
        QTest::addColumn<bool>("openedFailing"); // reads fail already as the page opens
        QTest::addColumn<QString>("read");        // the teacher's action that reads the list
        QTest::addColumn<bool>("readAgain");      // the teacher reads it again once the disk reads
        QTest::addColumn<QString>("message");     // the list's message line
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("shown");       // what the list shows
        QTest::addColumn<QStringList>("listed");  // in it once read
        const QString candidates = ZvDemoRoom::candidates().at(0).name;
        QTest::newRow("batch list") << true << QString() << false << "batchmsg" << "读取场次信息失败,请稍后刷新页面。"
                                    << "document.getElementById('batchrows').textContent"
                                    << QStringList{"第一场"};
        QTest::newRow("candidate list")
            << false << "document.getElementById('searchbutton').click();" << false << "studentmsg"
            << "读取考生信息失败,请稍后刷新页面。"
            << "document.getElementById('studentrows').textContent + document.getElementById('pageinfo').textContent"
            << QStringList{candidates, "共 3 人"};
        QTest::newRow("room record") << false << "document.getElementById('recordload').click();" << true << "recordmsg"
                                     << "读取考场记录失败,请稍后重试。"
                                     << "document.getElementById('proctors').value" << QStringList{"王老师"};
    }

    void testTeacherPageSaysAListFailed()
    {
        QFETCH(bool, openedFailing);
        QFETCH(QString, read);
        QFETCH(bool, readAgain);
        QFETCH(QString, message);
        QFETCH(QString, failed);
        QFETCH(QString, shown);
        QFETCH(QStringList, listed);
        QVERIFY(env->prepareServerFolder(true));
        QVERIFY(runSql("insert into Examination_RoomRecord(Examination_RoomRecord_guid,Examination_RoomRecord_dbstate,"
                       "Examination_RoomRecord_proctorNames,Examination_RoomRecord_content,"
                       "FK_Examination_ExamBatch_RoomRecord_Guid) select 'B0C1D2E3-0000-4000-8000-000000000001',1,"
                       "'王老师','正常',Examination_ExamBatch_guid from Examination_ExamBatch;"));
        const QString failing = env->socketDir.path() + "/failread";
        QProcess server;
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), env->programDir.path(),
                                           ZvAppTestEnv::diskFaults(env->socketDir.path())));
        QTRY_COMPARE_WITH_TIMEOUT(teacherJson(env->httpPort, "pagedata.ashx", "htmlid=3&page=1").value("totalItems").toInt(),
                                  3, 20000);
        auto failReads = [&] {
            QFile mark(failing);
            // A write of the room since: no connection answers from what it read before.
            return mark.open(QIODevice::WriteOnly)
                   && runSql("update Examination_Student set Examination_Student_remainstime=Examination_Student_remainstime;");
        };
        if (openedFailing)
            QVERIFY(failReads());

        QWebPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script).toString(); };
        QSignalSpy loaded(&page, &QWebPage::loadFinished);
        const ZvDemoRoom::Account account = ZvDemoRoom::teacher();
        frame->load(QUrl(QString("http://127.0.0.1:%1/teacher/teacher.html?usercode=%2&userpasswd=%3")
                             .arg(env->httpPort)
                             .arg(account.code, account.password)));
        QTRY_COMPARE_WITH_TIMEOUT(js("location.pathname + ' ' + document.readyState"),
                                  QString("/teacher/teacher.html complete"), 20000);
        auto isListed = [&] {
            const QString text = js(shown);
            for (const QString &wanted : listed) {
                if (!text.contains(wanted))
                    return false;
            }
            return true;
        };
        if (!openedFailing) {
            // The batch list fills the room record's choice of batch.
            QTRY_VERIFY_WITH_TIMEOUT(js("document.getElementById('recordbatch').value") != QString(), 20000);
            js(read);
            QTRY_VERIFY_WITH_TIMEOUT(isListed(), 20000);
            QVERIFY(failReads());
            js(read);
        }
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('" + message + "').textContent"), failed, 20000);
        QCOMPARE(js(shown), QString());

        QVERIFY(QFile::remove(failing));
        if (readAgain)
            js(read);
        QTRY_VERIFY2_WITH_TIMEOUT(isListed(), qPrintable(js(shown)), 30000);
        QCOMPARE(js("document.getElementById('" + message + "').textContent"), QString());
        QCOMPARE(loaded.count(), 1);
        if (!ZvTest::stopProxy(server, 15000))
            server.kill();
    }

    // The batch's score sheet goes to the desktop the desktop settings name.
    // When it cannot be written there the reply and the teacher page say so
    // and why, and no part of a sheet is left (an older sheet stays whole).
    void testScoreSheetNotWrittenSaysWhy_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("message"); // on the teacher page
        const QString failed = "保存成绩确认表失败,";
        QTest::newRow("written") << QString() << true << "成绩确认表已放到桌面";
        QTest::newRow("desktop is a file") << "desktop file" << false << failed + "桌面文件夹不能写入。";
        QTest::newRow("desktop read-only") << "read-only desktop" << false << failed + "桌面文件夹不能写入。";
        QTest::newRow("read-only file system over an older sheet")
            << "read-only file system" << false << failed + "桌面文件夹不能写入。";
        QTest::newRow("folder of the sheet's name")
            << "sheet folder" << false << failed + "301机房-第一场-考生成绩确认表.html被占用,请关闭打开的文件。";
        QTest::newRow("disk full over an older sheet")
            << "disk full" << false << failed + "写入文件出错,请检查磁盘空间后重试。";
    }

    void testScoreSheetNotWrittenSaysWhy()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, written);
        QFETCH(QString, message);
        ZvCentralProcess central;
        QVERIFY(central.start());
        QVERIFY(env->prepareServerFolder(true, central.url(QString())));
        QTemporaryDir config;
        const QString desktop = config.path() + "/Desktop";
        const QString sheetName = "301机房-第一场-考生成绩确认表.html";
        const QString sheet = desktop + "/" + sheetName;
        QVERIFY(ZvCommon::WriteStrFromFile(config.path() + "/user-dirs.dirs",
                                           QString("XDG_DESKTOP_DIR=\"" + desktop + "\"\n")));
        const QByteArray older = "<html><body><p>上次的成绩确认表</p></body></html>";
        if (obstacle == "desktop file")
            QVERIFY(ZvCommon::WriteStrFromFile(desktop, QByteArray("x")));
        else
            QVERIFY(QDir().mkpath(desktop));
        if (obstacle == "sheet folder")
            QVERIFY(QDir().mkpath(sheet));
        std::unique_ptr<ZvTest::ReadOnlyFolder> readOnly;
        if (obstacle == "read-only desktop") {
            readOnly.reset(new ZvTest::ReadOnlyFolder(desktop));
            if (!readOnly->holds())
                QSKIP("this file system keeps no immutable mark for root");
        }
        // The disk that fills up and the read-only file system keep an older sheet.
        const bool olderKept = obstacle == "disk full" || obstacle == "read-only file system";
        if (olderKept) {
            QVERIFY(ZvCommon::WriteStrFromFile(sheet, older));
            QVERIFY(ZvCommon::WriteStrFromFile(env->socketDir.path() + (obstacle == "disk full" ? "/full" : "/readonly"),
                                               QFileInfo(desktop).canonicalFilePath().toUtf8()));
        }
        QProcess server;
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), env->programDir.path(),
                                           [&] {
                                               QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(env->socketDir.path());
                                               extra.insert("XDG_CONFIG_HOME", config.path());
                                               return extra;
                                           }()));
        QTRY_COMPARE_WITH_TIMEOUT(teacherJson(env->httpPort, "pagedata.ashx", "htmlid=3&page=1").value("totalItems").toInt(),
                                  3, 20000);
        const QString batch = value("select Examination_ExamBatch_guid from Examination_ExamBatch");
        const QJsonObject reply = teacherJson(env->httpPort, "printbatchscore.ashx", "BatchGuid=" + batch.toUtf8());
        QCOMPARE(reply.value("result").toBool(), written);
        QCOMPARE(messageOf(reply), written ? QString() : message);

        QWebPage page;
        QWebFrame *frame = page.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script).toString(); };
        const ZvDemoRoom::Account account = ZvDemoRoom::teacher();
        frame->load(QUrl(QString("http://127.0.0.1:%1/teacher/teacher.html?usercode=%2&userpasswd=%3")
                             .arg(env->httpPort)
                             .arg(account.code, account.password)));
        QTRY_COMPARE_WITH_TIMEOUT(js("String(document.querySelectorAll('#batchrows button[name=printscore]').length)"),
                                  QString("1"), 20000);
        js("document.querySelector('#batchrows button[name=printscore]').click();");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('teachermsg').textContent"), message, 20000);

        QString text;
        if (written) {
            QVERIFY(ZvCommon::getStrFromFile(sheet, text));
            QVERIFY2(text.contains("示范实验中学 301机房") && text.contains("<td>20260001</td>")
                         && text.trimmed().endsWith("</html>"),
                     qPrintable(text));
        } else if (olderKept) {
            QVERIFY(ZvCommon::getStrFromFile(sheet, text));
            QCOMPARE(text.toUtf8(), older);
        } else {
            QVERIFY(!QFileInfo(sheet).isFile());
        }
        // Nothing else was left on the desktop, no part of a sheet either.
        const QStringList left = QDir(desktop).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(left, written || olderKept ? QStringList{sheetName} : QStringList());
        if (!ZvTest::stopProxy(server, 15000))
            server.kill();
    }

    // The room record is kept in proxy.db and sent to the central service
    // whether or not its printable page can be put on the desktop. A page
    // that cannot leaves no part of it there, and the reply and the teacher
    // page tell why beside what became of the record.
    void testRoomRecordNotPrintedIsStillSentAndSaysWhy_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("taken");       // by the central service
        QTest::addColumn<QString>("msg");      // of the reply
        QTest::addColumn<QString>("printmsg"); // of the reply: why there is no page
        QTest::addColumn<QString>("message");  // on the teacher page
        const QString folder = "打印页未放到桌面,桌面文件夹不能写入。";
        const QString full = "打印页未放到桌面,写入文件出错,请检查磁盘空间后重试。";
        QTest::newRow("printed") << QString() << "秩序 正常" << true << "exambatch" << QString()
                                 << "考场记录已保存，打印页已放到桌面";
        QTest::newRow("desktop is a file") << "desktop file" << "秩序 正常" << true << "exambatch" << folder
                                           << "考场记录已保存，" + folder;
        QTest::newRow("read-only file system") << "read-only file system" << "秩序 正常" << true << "exambatch" << folder
                                               << "考场记录已保存，" + folder;
        QTest::newRow("disk full") << "disk full" << "秩序 正常" << true << "exambatch" << full
                                   << "考场记录已保存，" + full;
        QTest::newRow("refused by the central service, desktop a file")
            << "desktop file" << QString() << false << "考场记录为空" << folder << "考场记录为空 " + folder;
    }

    void testRoomRecordNotPrintedIsStillSentAndSaysWhy()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, content);
        QFETCH(bool, taken);
        QFETCH(QString, msg);
        QFETCH(QString, printmsg);
        QFETCH(QString, message);
        ZvCentralProcess central;
        QVERIFY(central.start());
        QVERIFY(env->prepareServerFolder(true, central.url(QString())));
        QTemporaryDir config;
        const QString desktop = config.path() + "/Desktop";
        QVERIFY(ZvCommon::WriteStrFromFile(config.path() + "/user-dirs.dirs",
                                           QString("XDG_DESKTOP_DIR=\"" + desktop + "\"\n")));
        if (obstacle == "desktop file")
            QVERIFY(ZvCommon::WriteStrFromFile(desktop, QByteArray("x")));
        else
            QVERIFY(QDir().mkpath(desktop));
        if (obstacle == "read-only file system" || obstacle == "disk full")
            QVERIFY(ZvCommon::WriteStrFromFile(env->socketDir.path() + (obstacle == "disk full" ? "/full" : "/readonly"),
                                               QFileInfo(desktop).canonicalFilePath().toUtf8()));
        QProcess server;
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), env->programDir.path(),
                                           [&] {
                                               QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(env->socketDir.path());
                                               extra.insert("XDG_CONFIG_HOME", config.path());
                                               return extra;
                                           }()));
        QTRY_COMPARE_WITH_TIMEOUT(teacherJson(env->httpPort, "pagedata.ashx", "htmlid=3&page=1").value("totalItems").toInt(),
                                  3, 20000);
        const QString batch = value("select Examination_ExamBatch_guid from Examination_ExamBatch");
        const QByteArray encoded = QUrl::toPercentEncoding(content);
        const QJsonObject reply = teacherJson(env->httpPort, "editrecord.ashx",
                                              "recordtype=2&guid=&BatchGuid=" + batch.toUtf8()
                                                  + "&proctorNames=%E7%8E%8B%E8%80%81%E5%B8%88&content=" + encoded);
        QCOMPARE(reply.value("result").toBool(), taken);
        QCOMPARE(messageOf(reply), msg);
        QCOMPARE(reply.value("data").toObject().value("printmsg").toString(), printmsg);
        // Kept here, marked as taken only when the stand-in took it; sent
        // there as it arrived.
        QCOMPARE(value("select count(1)||','||Examination_RoomRecord_content||','||Examination_RoomRecord_dbstate "
                       "from Examination_RoomRecord"),
                 QString("1,%1,%2").arg(content).arg(taken ? 1 : 0));
        const QStringList sent = roomRecordsSent(central, batch);
        QVERIFY(!sent.isEmpty());
        QVERIFY2(sent.first().contains("&content=" + encoded + "&"), qPrintable(sent.first()));
        // The page, whole, or nothing at all.
        const QStringList left = QDir(desktop).entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (printmsg.isEmpty()) {
            QCOMPARE(left.size(), 1);
            QVERIFY2(left.first().startsWith("第一场考场记录") && left.first().endsWith(".html"), qPrintable(left.first()));
            QString page;
            QVERIFY(ZvCommon::getStrFromFile(desktop + "/" + left.first(), page));
            QVERIFY2(page.contains("秩序 正常") && page.trimmed().endsWith("</html>"), qPrintable(page));
        } else {
            QCOMPARE(left, QStringList());
        }

        // The same save from the teacher page.
        QWebPage view;
        QWebFrame *frame = view.mainFrame();
        auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script).toString(); };
        const ZvDemoRoom::Account account = ZvDemoRoom::teacher();
        frame->load(QUrl(QString("http://127.0.0.1:%1/teacher/teacher.html?usercode=%2&userpasswd=%3")
                             .arg(env->httpPort)
                             .arg(account.code, account.password)));
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('recordbatch').value"), batch, 20000);
        js("document.getElementById('proctors').value = '王老师';"
           "document.getElementById('recordcontent').value = '" + content + "';"
           "document.getElementById('recordsave').click();");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('teachermsg').textContent"), message, 20000);
        if (!ZvTest::stopProxy(server, 15000))
            server.kill();
    }

    // The main window shows the teacher page after the start-up; it lists
    // the candidates with their states and changes one.
    void testTeacherPageInTheWindow()
    {
        QVERIFY(env->prepareServerFolder(true));
        qputenv("ZV_ROOM_CONFIRM", "1");
        auto w = std::make_unique<MainWindow>();
        const bool started = w->initui() && w->initdata();
        qunsetenv("ZV_ROOM_CONFIRM");
        QVERIFY(started);
        QVERIFY(w->isVisible());
        QCOMPARE(w->netinfo->roomstate, 3);
        QWebFrame *frame = w->webview->page()->mainFrame();
        QTRY_COMPARE_WITH_TIMEOUT(frame->url().path(), QString("/teacher/teacher.html"), 20000);
        const QList<ZvDemoRoom::Candidate> candidates = ZvDemoRoom::candidates();
        QTRY_VERIFY_WITH_TIMEOUT(frame->toPlainText().contains(candidates.at(0).name), 20000);
        const QString text = frame->toPlainText();
        QVERIFY(text.contains(candidates.at(1).name) && text.contains(candidates.at(2).name));
        QVERIFY(text.contains("未考"));
        QTRY_VERIFY_WITH_TIMEOUT(frame->toPlainText().contains("301机房"), 10000);
        QTRY_COMPARE(frame->findFirstElement("#pagetitle").toPlainText(), QString("信息技术考试（演示） 监考管理"));

        frame->evaluateJavaScript("document.querySelector('#student-20260002 button[name=cheat]').click();");
        QTRY_VERIFY(frame->evaluateJavaScript("document.getElementById('confirmbar').style.display").toString()
                    == "block");
        frame->evaluateJavaScript("document.getElementById('confirmok').click();");
        QTRY_VERIFY_WITH_TIMEOUT(frame->evaluateJavaScript("document.getElementById('teachermsg').textContent")
                                     .toString()
                                     .contains("操作成功"),
                                 10000);
        QCOMPARE(value("select Examination_Student_isCheated from Examination_Student where Examination_Student_code='20260002'"),
                 QString("1"));

        frame->evaluateJavaScript("document.getElementById('endbatch').click();"
                                  "document.getElementById('confirmok').click();");
        QTRY_VERIFY_WITH_TIMEOUT(frame->evaluateJavaScript("document.getElementById('teachermsg').textContent")
                                     .toString()
                                     .contains("场次已结束"),
                                 10000);
        QCOMPARE(value("select Examination_ExamBatch_dbstate from Examination_ExamBatch"), QString("2"));
        QTRY_VERIFY_WITH_TIMEOUT(frame->findFirstElement("#batchrows").toPlainText().contains("已结束"), 5000);
    }

    // A standby ZVProxy contacts its main one every 5000 ms with the room's
    // secret; the main one records its address and answers only it.
    void testStandbyProgramKeepsItsLinkToTheMain()
    {
        QVERIFY(env->prepareServerFolder(true));
        const QString mainFolder = env->programDir.path();
        QVERIFY(ZvDemoRoom::writeStandbySecret(mainFolder, kSecret));
        const quint16 mainLink = quint16(qgetenv("ZV_LINKPORT").toUInt());

        QTemporaryDir standbyFolder;
        QTemporaryDir standbyTmp;
        const quint16 standbyPort = ZvAppTestEnv::freePort();
        QVERIFY(ZvDemoRoom::writeDemoRoom(standbyFolder.path(), standbyPort, env->socketDir.path() + "/content.db",
                                          nullptr));
        QVERIFY(ZvDemoRoom::writeStandbySecret(standbyFolder.path(), kSecret));
        QFile xml(standbyFolder.path() + "/client.xml");
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QByteArray settings = xml.readAll();
        xml.close();
        settings.replace("<managerip></managerip>",
                         "<managerip>http://127.0.0.1:" + QByteArray::number(env->httpPort) + "/</managerip>");
        QVERIFY(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
        xml.write(settings);
        xml.close();

        Program main;
        QVERIFY(main.start(mainFolder, env->socketDir.path(), mainLink));
        QTRY_VERIFY_WITH_TIMEOUT(teacherJson(env->httpPort, "stateindex.ashx", "").value("result").toBool(), 20000);
        QCOMPARE(teacherJson(env->httpPort, "stateindex.ashx", "").value("data").toObject().value("prosystate").toString(),
                 QString("0"));
        // No standby yet: nothing under /backserver/ answers.
        QVERIFY(statusOf(rawGet(env->httpPort, "/backserver/proxysyntime", "X-ZV-Standby: " + QByteArray(kSecret) + "\r\n"))
                    .startsWith("HTTP/1.1 404"));

        Program standby;
        QVERIFY(standby.start(standbyFolder.path(), standbyTmp.path(), ZvAppTestEnv::freePort()));
        QTRY_VERIFY_WITH_TIMEOUT(teacherJson(env->httpPort, "stateindex.ashx", "").value("data").toObject().value("backip")
                                         .toString()
                                     == "127.0.0.1",
                                 20000);
        QCOMPARE(teacherJson(env->httpPort, "stateindex.ashx", "").value("data").toObject().value("prosystate").toString(),
                 QString("1"));
        // The standby's own server knows it is one.
        QCOMPARE(rawGet(standbyPort, "/checkproxy.ashx", QByteArray()).contains("请输入主管理机IP地址。"), true);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, mainLink);
        QVERIFY(client.waitForConnected(5000));
        client.write("heartbeat|6F1CBackServerurl|6F1C");
        QCOMPARE(pushedTo(client, "104"), QByteArray("status=104,command=127.0.0.1"));

        const QByteArray secret = "X-ZV-Standby: " + QByteArray(kSecret) + "\r\n";
        QCOMPARE(bodyOf(rawGet(env->httpPort, "/backserver/proxysyntime", secret)), QByteArray("+OK"));
        QCOMPARE(bodyOf(rawGet(env->httpPort, "/backserver/proxysql", secret)), QByteArray("+OK"));
        QVERIFY(statusOf(rawGet(env->httpPort, "/backserver/proxysyntime", QByteArray())).startsWith("HTTP/1.1 404"));
        QVERIFY(statusOf(rawGet(env->httpPort, "/backserver/proxysyntime", secret, "127.0.0.2")).startsWith("HTTP/1.1 404"));
        QVERIFY(statusOf(rawGet(env->httpPort, "/backserver/downdb?name=../client.xml", secret)).startsWith("HTTP/1.1 404"));
        QVERIFY(statusOf(rawGet(env->httpPort, "/backserver/downdb?name=PROXY.DB/../x", secret)).startsWith("HTTP/1.1 404"));
        const QByteArray copy = rawGet(env->httpPort, "/backserver/downdb?name=proxy.db", secret);
        QCOMPARE(statusOf(copy), QByteArray("HTTP/1.1 200"));
        QVERIFY(bodyOf(copy).size() > 4096);
    }

    // A standby room: no data are read, the link timer runs at 5000 ms.
    void testStandbyRoomDecision()
    {
        QVERIFY(env->prepareServerFolder(true));
        MainWindow w;
        QVERIFY(w.initui());
        w.initmenu();
        w.netinfo->setmanagerip("http://127.0.0.1:1/");
        w.netinfo->setlocalip("http://10.9.9.9/");
        w.Loadpagehtml(w.netinfo, 0);
        QCOMPARE(w.netinfo->roomstate, 4);
        QVERIFY(isbackserver);
        QVERIFY(w.mainproxytimer->isActive());
        QCOMPARE(w.mainproxytimer->interval(), 5000);
        QCOMPARE(w.netinfo->getlocalip(), QString("http://10.9.9.9/"));
        QVERIFY(!w.isVisible());
        w.addtimetofunc();
        QVERIFY(w.mainproxytimer->isActive());
    }

    // The stored data belong to another exam: proxy.db and every answer
    // database are set aside, then the message says where.
    void testForeignExamCodeSetsTheRoomAside()
    {
        QVERIFY(env->prepareServerFolder(true));
        QVERIFY(runSql("insert into Examination_ExamCode(Examination_ExamCode_guid) values('OTHER');"));
        const QString guid = ZvDemoRoom::candidates().at(0).guid.toUpper();
        QVERIFY(writeAnswers("zvproxydata/db/" + guid + ".db", guid));
        MainWindow w;
        QVERIFY(w.initui());
        w.initmenu();
        w.netinfo->setexamcode("EC1");
        QStringList shown;
        answerDialogs(&w, {"ok"}, &shown);
        w.Loadpagehtml(w.netinfo, 0);
        QCOMPARE(w.netinfo->roomstate, 3);
        const QStringList folders = QDir(appdir + "resetback").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        const QString aside = "resetback/" + folders.first();
        QCOMPARE(shown, QStringList{"授权试卷编号与本地文件不匹配,本地数据已移至" + appdir + aside + ",请重新同步试卷。"});
        QCOMPARE(value("select count(1) from Examination_Student"), QString("0"));
        QVERIFY(QFile::exists(appdir + "backproxy"));
        QCOMPARE(answerOwner(aside + "/db/" + guid + ".db"), guid);
    }

    // The same on the running program, with a candidate in the exam and one
    // handed in and not uploaded: every answer database readable under the
    // program folder, the room's database beside them, log.txt naming the
    // folder; SIGTERM while the message is shown changes nothing more. A
    // set-aside killed after moving the answer databases (its folder with the
    // mark, an older copy of proxy.db and the answers; proxy.db still the
    // room) is finished at the start, into that folder.
    void testProgramSetsAForeignRoomAside_data()
    {
        QTest::addColumn<bool>("killedBefore");
        QTest::newRow("room in place") << false;
        QTest::newRow("set-aside killed after the move") << true;
    }

    void testProgramSetsAForeignRoomAside()
    {
        QFETCH(bool, killedBefore);
        QVERIFY(env->prepareServerFolder(true));
        const QString killed = "resetback/20200101080000";
        if (killedBefore) {
            QVERIFY(QDir().mkpath(appdir + killed));
            QVERIFY(ZvCommon::WriteWholeFile(appdir + killed + "/unfinished", ZvProxyDb::templateBytes()));
            QVERIFY(TzvSqlitectrol::wholeFile(appdir + "proxy.db", [&] {
                return QFile::copy(appdir + "proxy.db", appdir + killed + "/proxy.db");
            }));
        }
        QVERIFY(runSql("insert into Examination_ExamCode(Examination_ExamCode_guid) values('OTHER');"
                       "update Examination_Student set Examination_Student_dbstate=1 where Examination_Student_code='20260001';"
                       "update Examination_Student set Examination_Student_dbstate=2,Examination_Student_inceptASIRes=1 "
                       "where Examination_Student_code='20260002';"));
        const QStringList answers = {ZvDemoRoom::candidates().at(0).guid.toUpper(),
                                     ZvDemoRoom::candidates().at(1).guid.toUpper()};
        QMap<QString, QByteArray> bytes;
        for (const QString &guid : answers) {
            QVERIFY(writeAnswers("zvproxydata/db/" + guid + ".db", guid));
            QVERIFY(ZvCommon::getByteFromFile(appdir + "zvproxydata/db/" + guid + ".db", bytes[guid]));
        }
        if (killedBefore)
            QVERIFY(QDir().rename(appdir + "zvproxydata/db", appdir + killed + "/db"));
        // The test lets go of the room's database, as any other program must.
        QVERIFY(TzvSqlitectrol::wholeFile(appdir + "proxy.db", [] { return true; }));
        const quint16 linkPort = quint16(qgetenv("ZV_LINKPORT").toUInt());
        Program server;
        QVERIFY(server.start(env->programDir.path(), env->socketDir.path(), linkPort));
        QTRY_VERIFY_WITH_TIMEOUT(readLog().contains("本地数据已移至"), 30000);
        QVERIFY(ZvTest::stopProxy(server.process));
        QCOMPARE(server.process.exitCode(), 0);

        const QStringList folders = QDir(appdir + "resetback").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        const QString aside = "resetback/" + folders.first();
        if (killedBefore)
            QCOMPARE(aside, killed);
        QCOMPARE(readLog().count("本地数据已移至"), 1);
        QVERIFY(readLog().contains("本地数据已移至" + appdir + aside + "\n"));
        QVERIFY(!QFile::exists(appdir + aside + "/unfinished"));
        for (const QString &guid : answers) {
            QByteArray kept;
            QVERIFY(ZvCommon::getByteFromFile(appdir + aside + "/db/" + guid + ".db", kept));
            QCOMPARE(kept, bytes.value(guid));
            QCOMPARE(answerOwner(aside + "/db/" + guid + ".db"), guid);
        }
        tzvmodelparent room(nullptr);
        room.databasename = aside + "/proxy.db";
        QCOMPARE(room.Getobjliststr("select group_concat(Examination_Student_dbstate) from (select "
                                    "Examination_Student_dbstate from Examination_Student order by Examination_Student_code)",
                                    1),
                 QString("1,2,0"));
        QCOMPARE(value("select count(1) from Examination_Student"), QString("0"));
        QCOMPARE(QDir(appdir + "zvproxydata/db").entryList(QDir::Files), QStringList());
    }

    // A set-aside cut short by a kill, the room keeping its exam: the start
    // of the running program finishes it before the room loads. Killed after
    // the answer databases moved (proxy.db still the room), or after the
    // template replaced proxy.db (before the log line and the clean-up):
    // log.txt names the folder once, the room is empty, its paper.db and
    // stuinfo.db are gone, the answers lie in the folder as they were and no
    // mark is left.
    void testProgramFinishesASetAsideCutShort_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("killed after the move") << false;
        QTest::newRow("killed after the template replaced proxy.db") << true;
    }

    void testProgramFinishesASetAsideCutShort()
    {
        QFETCH(bool, replaced);
        QVERIFY(env->prepareServerFolder(true));
        QVERIFY(runSql("update Examination_Student set Examination_Student_dbstate=1 "
                       "where Examination_Student_code='20260001';"));
        const QString guid = ZvDemoRoom::candidates().at(0).guid.toUpper();
        QVERIFY(writeAnswers("zvproxydata/db/" + guid + ".db", guid));
        QByteArray bytes;
        QVERIFY(ZvCommon::getByteFromFile(appdir + "zvproxydata/db/" + guid + ".db", bytes));
        QVERIFY(ZvProxyDb::create(appdir + "paper.db") && ZvProxyDb::create(appdir + "stuinfo.db"));
        // The set-aside's steps up to the kill: the marks, the copy, the move.
        const QString killed = "resetback/20200101080000";
        QVERIFY(QDir().mkpath(appdir + killed));
        QVERIFY(ZvCommon::WriteWholeFile(appdir + killed + "/unfinished", ZvProxyDb::templateBytes()));
        QVERIFY(ZvCommon::WriteWholeFile(appdir + killed + "/unnamed", "1"));
        QVERIFY(TzvSqlitectrol::wholeFile(appdir + "proxy.db", [&] {
            return QFile::copy(appdir + "proxy.db", appdir + killed + "/proxy.db");
        }));
        QVERIFY(QDir().rename(appdir + "zvproxydata/db", appdir + killed + "/db"));
        if (replaced) {
            QVERIFY(TzvSqlitectrol::wholeFile(appdir + "proxy.db", [&] {
                return ZvSqlCipher::renameOver(appdir + killed + "/unfinished", appdir + "proxy.db");
            }));
        }
        QVERIFY(TzvSqlitectrol::wholeFile(appdir + "proxy.db", [] { return true; }));
        Program server;
        QVERIFY(server.start(env->programDir.path(), env->socketDir.path(), quint16(qgetenv("ZV_LINKPORT").toUInt())));
        QTRY_VERIFY_WITH_TIMEOUT(readLog().contains("本地数据已移至"), 30000);
        QVERIFY(ZvTest::stopProxy(server.process));
        QCOMPARE(server.process.exitCode(), 0);

        QCOMPARE(readLog().count("本地数据已移至"), 1);
        QVERIFY(readLog().contains("本地数据已移至" + appdir + killed + "\n"));
        QCOMPARE(QDir(appdir + "resetback").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        QCOMPARE(QDir(appdir + killed).entryList(QDir::Files), QStringList{"proxy.db"});
        QByteArray kept;
        QVERIFY(ZvCommon::getByteFromFile(appdir + killed + "/db/" + guid + ".db", kept));
        QCOMPARE(kept, bytes);
        QCOMPARE(value("select count(1) from Examination_Student"), QString("0"));
        QVERIFY(!QFile::exists(appdir + "paper.db"));
        QVERIFY(!QFile::exists(appdir + "stuinfo.db"));
        QCOMPARE(QDir(appdir + "zvproxydata/db").entryList(QDir::Files), QStringList());
    }

    void testBackupOfTheRoomDatabase()
    {
        QVERIFY(env->prepareServerFolder(true));
        QString stamp;
        QCOMPARE(ZvProxyBackup::run(stamp), QStringList());
        QVERIFY(!stamp.isEmpty());
        tzvmodelparent backup(nullptr);
        backup.databasename = "backproxy.db";
        QCOMPARE(backup.Getobjliststr("select count(1) from Examination_Student", 1), QString("3"));
        // Unchanged since: nothing is copied again.
        QFile::remove(appdir + "tempproxy.db");
        QCOMPARE(ZvProxyBackup::run(stamp), QStringList());
        QVERIFY(!QFile::exists(appdir + "tempproxy.db"));
    }
};

ZV_TEST(TestTeacherRoom)
#include "tst_teacherroom.moc"
