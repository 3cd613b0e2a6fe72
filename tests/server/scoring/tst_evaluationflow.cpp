// The evaluation of operation answers on the running program: ZVProxy
// started headless from its folder with the scoring component beside it,
// the demo room with a composite question of the network settings and the
// typing test added to its paper. A candidate logs in over HTTP, uploads
// the answer folder written by zvip's dialog and the typing library (in
// this process), and hands in; the evaluation worker scores the composite
// question per application (inceptASIRes 2), the summing thread sums the
// paper (3). With a component that hangs, the worker gives up after its
// time-out and the candidate stays handed in.
#include "ipv4dialog.h"
#include "zvipentry.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsqlitectrol.h"
#include "zvapptestenv.h"
#include "zvcentralprocess.h"
#include "zvcipher.h"
#include "zvdirdata.h"
#include "zvhttpcall.h"
#include "zvsecurity.h"
#include "zvtest.h"
#include "zvtypinghost.h"
#include "zvproxytest.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QtTest>

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace {

const char kTyped[] = "信息技术改变生活";
const char kModel[] = "信息技术改变生活。";

QByteArray componentKey()
{
    return ZvSecurity::componentKey().toLatin1();
}

// The typing library's host callbacks: the file form is the encryption
// library's cipher text of the Base64 of the text.
using ZvTypingHost::put;
int hostEncode(const char *input, char *output)
{
    return put(ZvCipher::encrypt(componentKey(), QByteArray(input).toBase64()), output);
}
int hostDecode(const char *input, char *output)
{
    QByteArray plain;
    ZvCipher::decrypt(componentKey(), QByteArray(input), &plain);
    return put(plain, output);
}

using ZvTest::query;
using ZvTest::rulesWithValue;

bool exec(const QString &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = "proxy.db";
    return sqlite.execsql(sql);
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestEvaluationFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    std::unique_ptr<QTemporaryDir> drives;
    QByteArray savedDrives;
    ZvCentralProcess central;
    QProcess server;
    ZvDemoRoom::Candidate candidate;
    QString guid; // the candidate's

    QString programFolder() const { return QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).path(); }
    QString daylog() const { return appdir + QDate::currentDate().toString("yyyyMMdd") + ".txt"; }
    QString who() const { return "usercode=" + candidate.code + "&userpasswd=" + candidate.password; }

    QByteArray get(const QString &path)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(env->httpPort).arg(path), QString(), false, 10000);
    }
    QByteArray post(const QString &path, const QByteArray &body)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(env->httpPort).arg(path), QString::fromLatin1(body),
                          true, 10000);
    }

    QString state() const
    {
        return query("select Examination_Student_inceptASIRes from Examination_Student where Examination_Student_code='"
                     + candidate.code + "'");
    }

    // The demo room with the central stand-in's address, the component
    // library beside the program, and the composite question Q21 in the
    // paper: the network settings (two rules) and the typed text (one rule
    // of weight 2), 10 marks.
    void prepare(const QString &component)
    {
        QVERIFY(env->prepareServerFolder(true));
        TZVProxyBaseNetWorkInfo settings;
        QCOMPARE(settings.Readclientxml(appdir + "client.xml"), QString("+OK"));
        settings.setserverip(central.url(QString()));
        QVERIFY(settings.Writeclientxml(appdir + "client.xml"));
        QVERIFY(QFile::copy(component, appdir + "libProjectserverzvass.so"));
        const QString paper = query("select Zizezizidi_Assessment_guid from Zizezizidi_Assessment where "
                                    "Zizezizidi_Assessment_dbstate=1");
        QVERIFY(!paper.isEmpty());
        const QString parameters = "[{\"AAMname\":\"AAMIP\",\"docname\":\"answer.xml\"},"
                                   "{\"AAMname\":\"RUDCharacterInput\",\"docname\":\"1.txt\"}]";
        QVERIFY(exec(QString("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                             "Zizezizidi_AssessmentItem_sortID,Zizezizidi_AssessmentItem_title,"
                             "Zizezizidi_AssessmentItem_content,Zizezizidi_AssessmentItem_interactionType,"
                             "Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score,"
                             "Zizezizidi_AssessmentItem_zongheparm,FK_Zizezizidi_Assessment_AssessmentItem_Guid,"
                             "Zizezizidi_AssessmentItem_metadataGuid,FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid) "
                             "values ('Q21',6,'综合题','<p>设置网络并录入文字</p>',21,'',10,'%1','%2','%2','')")
                         .arg(parameters, paper)));
        QVERIFY(exec(QString("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,"
                             "Zizezizidi_RUDRuleItem_rudSectionID,Zizezizidi_RUDRuleItem_rudItemID,"
                             "Zizezizidi_RUDRuleItem_weight,Zizezizidi_RUDRuleItem_args,Zizezizidi_RUDRuleItem_argv,"
                             "Zizezizidi_RUDRuleItem_intertype,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values "
                             "('R21A',1,1,1,'Ipaddress','192.168.1.10','AAMIP','Q21'),"
                             "('R21B',1,2,1,'ipset/mask','255.255.255.0','AAMIP','Q21'),"
                             "('R21C',2,1,2,'zvtype/@Correct','%1','RUDCharacterInput','Q21')")
                         .arg(QString::fromUtf8(kTyped))));
        QVERIFY(exec("insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_fileName,"
                     "Zizezizidi_RUDMaterial_content,Zizezizidi_RUDMaterial_size,"
                     "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values ('M21','answer.xml','',0,'Q21')"));
        candidate = ZvDemoRoom::candidates().at(0);
        guid = query("select Examination_Student_guid from Examination_Student where Examination_Student_code='"
                     + candidate.code + "'");
        QVERIFY(!guid.isEmpty());
    }

    void startServer(const QString &timeoutMs = QString())
    {
        QMap<QString, QString> extra;
        if (!timeoutMs.isEmpty())
            extra.insert("ZV_COMMIT_TIMEOUT_MS", timeoutMs);
        QVERIFY(ZvTest::startProxy(server, ZvTest::built(ZV_PROXY_PROGRAM), extra));
    }

    void stopServer()
    {
        QVERIFY(ZvTest::stopProxy(server));
        QCOMPARE(server.exitCode(), 0);
    }

    // The network settings as zvip's dialog saves them into x:/doc/answer.xml.
    void zvipAnswer(const QString &doc)
    {
        QVERIFY(ZvZvipEntry::typeNetworkSettings<IPv4Dialog>());
        QVERIFY(QFile::exists(doc + "/answer.xml"));
    }

    // The typing test as the typing library writes it (doc/1.txt), copied into doc.
    void typingAnswer(const QString &doc)
    {
        ZvTypingHost::Library library;
        QVERIFY2(library.load(ZvTest::built(ZV_TYPE_LIBRARY)), qPrintable(library.error()));
        QTemporaryDir task;
        QVERIFY(QDir().mkpath(task.path() + "/doc"));
        QFile model(task.path() + "/doc/2.txt");
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.write(ZvCipher::encrypt(componentKey(), QByteArray(kModel).toBase64()));
        model.close();
        QTextEdit *typing = library.open(task.path(), hostEncode, hostDecode);
        QVERIFY(typing);
        typing->insertPlainText(QString::fromUtf8(kTyped));
        QVERIFY(library.close());
        QVERIFY(QFile::copy(task.path() + "/doc/1.txt", doc + "/1.txt"));
    }

    // The candidate logs in, starts, saves the typing test (60 % right) and
    // the composite question's answer folder, and hands in.
    void candidateHandsIn(const QByteArray &answerFolder)
    {
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who()), QByteArray("+OK/student/studentindex.html"), 30000);
        QCOMPARE(get("/student/createpaper.ashx?" + who()), QByteArray("+OK"));
        const QJsonObject paper = QJsonDocument::fromJson(get("/student/getpaperdata.ashx?" + who())).object();
        QString typingGuid;
        bool composite = false;
        for (const QJsonValue &value : paper.value("data").toObject().value("questionlist").toArray()) {
            const QJsonObject question = value.toObject();
            if (question.value("interactionType").toString() == "25")
                typingGuid = question.value("guid").toString();
            composite = composite || question.value("guid").toString() == "Q21";
        }
        QVERIFY(composite && !typingGuid.isEmpty());
        const QByteArray typingRules =
            rulesWithValue(get("/student/getdata.ashx?" + who() + "&action=aammaterialxml&questionguid=" + typingGuid), "60");
        QVERIFY(!typingRules.isEmpty());
        QByteArray reply = post("/student/update.ashx?" + who().toUtf8() + "&htmlid=100&action=save&questionguid="
                                    + typingGuid.toUtf8(),
                                "norvelcontent=" + QByteArray("TypingAnswer").toBase64() + "&tzvaamrulexml=" + typingRules);
        QVERIFY2(QJsonDocument::fromJson(reply).object().value("result").toBool(), reply.constData());
        // The composite question's rules come back without values: the server scores them.
        const QByteArray rules =
            rulesWithValue(get("/student/getdata.ashx?" + who() + "&action=aammaterialxml&questionguid=Q21"), QString());
        QVERIFY(!rules.isEmpty());
        reply = post("/student/update.ashx?" + who().toUtf8() + "&htmlid=100&action=save&questionguid=Q21",
                     "norvelcontent=" + answerFolder + "&tzvaamrulexml=" + rules);
        QVERIFY2(QJsonDocument::fromJson(reply).object().value("result").toBool(), reply.constData());
        reply = get("/student/commitpaper.ashx?" + who());
        QVERIFY2(QJsonDocument::fromJson(reply).object().value("result").toBool(), reply.constData());
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        env.reset(new ZvAppTestEnv);
        drives.reset(new QTemporaryDir);
        savedDrives = qgetenv("ZV_DRIVES");
        // The task programs here and the server share the drives.
        qputenv("ZV_DRIVES", drives->path().toLocal8Bit());
    }

    void cleanup()
    {
        if (server.state() != QProcess::NotRunning) {
            QFile release(appdir + "release-hang");
            release.open(QIODevice::WriteOnly);
            server.kill();
            server.waitForFinished(10000);
        }
        qputenv("ZV_DRIVES", savedDrives);
        drives.reset();
        env.reset();
    }

    void testHandedInCandidateIsEvaluatedAndSummed()
    {
        prepare(programFolder() + "/libProjectserverzvass.so");
        const QString doc = drives->path() + "/x/doc";
        QVERIFY(QDir().mkpath(doc));
        zvipAnswer(doc);
        typingAnswer(doc);
        QByteArray folder;
        QVERIFY(ZvDirData::packFolder(doc, &folder));

        startServer();
        candidateHandsIn(folder);
        // Handed in, then evaluated (2) and summed (3).
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("3"), 60000);
        const QString answers = "zvproxydata/db/" + guid.toUpper() + ".db";
        QCOMPARE(query("select Zizezizidi_RUDRuleItem_guid||'='||Zizezizidi_RUDRuleItem_argv from Zizezizidi_RUDRuleItem "
                       "where FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid='Q21' order by Zizezizidi_RUDRuleItem_guid",
                       answers),
                 "R21A=192.168.1.10|R21B=255.255.255.0|R21C=" + QString::fromUtf8(kTyped));
        // The composite question's 10; the typing test's forged 60 % counts for
        // nothing (the stored typed text matches none of the text to type).
        QCOMPARE(query("select Examination_Student_score from Examination_Student where Examination_Student_code='"
                       + candidate.code + "'"),
                 QString("10"));
        QVERIFY(!query("select RuRA_Message_Message_to from RuRA_Message_Message where RuRA_Message_Message_guid='"
                       + guid + "'")
                     .isEmpty());
        // The evaluation clears its work folder and writes 测评结束 after the
        // state, so the day log is waited for, then the folder looked at.
        const QRegularExpression evaluated("\\d{14}:开始测评" + candidate.code + "#13#10---.*\\d{14}:测评结束"
                                           + candidate.code + "#13#10------");
        QTRY_VERIFY2_WITH_TIMEOUT(readAll(daylog()).contains(evaluated), qPrintable(readAll(daylog())), 60000);
        QVERIFY(!QFileInfo::exists(drives->path() + "/c/myexam/" + candidate.code));
        stopServer();
    }

    // An answer file that does not unpack is refused when it is uploaded
    // (the exam client keeps it and tries again), and nothing is stored.
    void testUndecodableUploadIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("action");
        QTest::newRow("AAAA, the client's upload") << QByteArray("AAAA") << "uploaddata";
        QTest::newRow("AAAA, saved from the page") << QByteArray("AAAA") << "save";
        QByteArray cut;
        QTemporaryDir doc;
        QFile file(doc.path() + "/answer.xml");
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(3000, 'a'));
        file.close();
        ZvDirData::packFolder(doc.path(), &cut);
        QTest::newRow("a packed folder cut short") << cut.left(cut.size() / 2) << "uploaddata";
        QTest::newRow("not Base64") << QByteArray("%%%%") << "uploaddata";
    }

    void testUndecodableUploadIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, action);
        prepare(programFolder() + "/libProjectserverzvass.so");
        startServer();
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who()), QByteArray("+OK/student/studentindex.html"), 30000);
        QCOMPARE(get("/student/createpaper.ashx?" + who()), QByteArray("+OK"));
        const QByteArray reply = post("/student/update.ashx?" + who().toUtf8() + "&htmlid=100&action=" + action.toUtf8()
                                          + "&questionguid=Q21",
                                      "norvelcontent=" + content + "&tzvaamrulexml=");
        const QString refused = "ERR答案文件已损坏,无法解压,请重新提交。";
        if (action == "uploaddata")
            QCOMPARE(QString::fromUtf8(reply), refused);
        else
            QVERIFY2(!QJsonDocument::fromJson(reply).object().value("result").toBool(), reply.constData());
        const QString answers = "zvproxydata/db/" + guid.toUpper() + ".db";
        QCOMPARE(query("select Zizezizidi_RUDMaterial_content||'/'||Zizezizidi_RUDMaterial_size from "
                       "Zizezizidi_RUDMaterial where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid='Q21'",
                       answers),
                 QString("/0"));
        stopServer();
    }

    // An answer file stored that cannot be read (here written into the
    // answer database directly, as a room of an earlier version stored
    // one) scores 0 for its rules, log.txt says so, and the candidate is
    // scored and summed like any other.
    void testUnreadableStoredAnswerScoresZero()
    {
        prepare(programFolder() + "/libProjectserverzvass.so");
        startServer();
        QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + who()), QByteArray("+OK/student/studentindex.html"), 30000);
        QCOMPARE(get("/student/createpaper.ashx?" + who()), QByteArray("+OK"));
        const QString answers = "zvproxydata/db/" + guid.toUpper() + ".db";
        {
            TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Client, nullptr);
            sqlite.databasename = answers;
            QVERIFY(sqlite.execsql("update Zizezizidi_RUDMaterial set Zizezizidi_RUDMaterial_content='AAAA',"
                                   "Zizezizidi_RUDMaterial_size=18 where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid='Q21'"));
            QVERIFY(sqlite.execsql("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer='18' "
                                   "where Zizezizidi_AssessmentItem_guid='Q21'"));
        }
        const QByteArray handed = get("/student/commitpaper.ashx?" + who());
        QVERIFY2(QJsonDocument::fromJson(handed).object().value("result").toBool(), handed.constData());
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("3"), 60000);
        QCOMPARE(query("select Examination_Student_score from Examination_Student where Examination_Student_code='"
                       + candidate.code + "'"),
                 QString("0"));
        QCOMPARE(query("select group_concat(Zizezizidi_RUDRuleItem_argv,'') from Zizezizidi_RUDRuleItem "
                       "where FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid='Q21'",
                       answers),
                 QString());
        const QString log = readAll(appdir + "log.txt");
        QVERIFY2(log.contains("考生" + candidate.code + "的试题Q21答案文件无法解压,不能测评,该题按0分计。"), qPrintable(log));
        stopServer();
    }

    void testHangingComponentLeavesTheCandidateHandedIn()
    {
        prepare(ZvTest::built(ZV_HANGING_LIBRARY));
        startServer("1500");
        QTemporaryDir doc;
        QByteArray folder;
        QVERIFY(ZvDirData::packFolder(doc.path(), &folder));
        candidateHandsIn(folder);
        QTRY_VERIFY2_WITH_TIMEOUT(readAll(daylog()).contains("测评结束" + candidate.code + "等待测评组件超时"),
                                  qPrintable(readAll(daylog())), 60000);
        QCOMPARE(state(), QString("1"));
        // While the document step hangs, nothing more is tried.
        QTest::qWait(8000);
        QCOMPARE(readAll(daylog()).count("开始测评" + candidate.code), 1);
        QCOMPARE(state(), QString("1"));

        // Once it has come back (failing), the candidate is tried again, three times in all.
        QFile release(appdir + "release-hang");
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.close();
        QTRY_VERIFY_WITH_TIMEOUT(readAll(daylog()).contains("测评失败3次,不再测评" + candidate.code), 60000);
        QCOMPARE(state(), QString("1"));
        stopServer();
    }
};

ZV_TEST(TestEvaluationFlow)
#include "tst_evaluationflow.moc"
