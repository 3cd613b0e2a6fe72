// The whole exam against the central stand-in, on the running program:
// a room written with the stand-in's school (its exam code and admin guid,
// its address), the candidates log in over HTTP (each gets a copy of a
// pool paper as answer database), they answer the paper and hand in, and the program started from its folder reports
// states, scores and answer papers back to the stand-in, which records
// them; each paper as the upload text of the candidate's answer database.
//
// Each phase is a function of its own. Until the exam run exists (hand-in
// over update.ashx, scoring and summing), handIn() writes what those leave
// behind through the records: answers, marks and the Word answer file in
// the answer database, dbstate 2 and the score in proxy.db, the
// 'uploadscore' outbox row.
#include "zvtest.h"
#include "zvapptestenv.h"
#include "zvdemoroom.h"

#include "tzvassessmentitem.h"
#include "tzvmessage.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvrudmaterial.h"
#include "tzvsqlitectrol.h"
#include "tzvstudent.h"
#include "zvcentralprocess.h"
#include "zvhttpcall.h"
#include "zvsyncworkers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <memory>

namespace {

QJsonObject demoSchool()
{
    QFile file(ZvTest::sourceDir() + "/tools/central/demo/school.json");
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object().value("school").toObject();
}

QString query(const QString &sql, const QString &db = "proxy.db")
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = db;
    return sqlite.readquery(sql, ",", "|");
}

// What each candidate answers on the demo paper and earns, by question type.
struct Answer
{
    int type;
    const char *answer;
    float obtained;
};

const Answer kAnswers[] = {
    {1, "B", 2}, {2, "A,D", 0}, {3, "1", 2}, {5, "WordAnswer", 7.5}, {25, "TypingAnswer", 5},
};

} // namespace

class tst_ExamFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    ZvCentralProcess central;
    QProcess server;
    QMap<QString, QString> guids; // code -> guid

    void startServer()
    {
        QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
        penv.insert("QT_QPA_PLATFORM", "offscreen");
        penv.insert("ZV_ROOM_CONFIRM", "1");
        server.setProcessEnvironment(penv);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(ZvTest::built(ZV_PROXY_PROGRAM), QStringList());
        QVERIFY(server.waitForStarted(10000));
    }

    void stopServer()
    {
        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitCode(), 0);
    }

    QByteArray get(const QString &path)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(env->httpPort).arg(path), QString(), false, 10000);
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
        for (const QString &row : query("select Examination_Student_code,Examination_Student_guid from "
                                        "Examination_Student").split('|'))
            guids.insert(row.section(',', 0, 0), row.section(',', 1));
        QCOMPARE(guids.size(), 3);
    }

    void candidatesLogIn()
    {
        QMap<QString, QString> passwords; // each candidate has a password of its own
        for (const ZvDemoRoom::Candidate &c : ZvDemoRoom::candidates())
            passwords.insert(c.code, c.password);
        for (const QString &code : guids.keys()) {
            QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?usercode=" + code + "&userpasswd=" + passwords.value(code)),
                                      QByteArray("+OK/student/studentindex.html"), 20000);
            QVERIFY(QFile::exists(appdir + "zvproxydata/db/" + guids.value(code) + ".db"));
        }
    }

    void handIn()
    {
        int n = 0;
        for (const QString &code : guids.keys()) {
            const QString guid = guids.value(code);
            const QString answers = "zvproxydata/db/" + guid + ".db";
            float total = 0;
            const QStringList questions =
                query("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem", answers).split('|');
            QCOMPARE(questions.size(), int(std::size(kAnswers)));
            for (const QString &question : questions) {
                tzvAssessmentItem item;
                item.databasename = answers;
                item.Getobj("select * from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid='" + question + "'");
                QVERIFY(item.maptoobj());
                const Answer *given = nullptr;
                for (const Answer &a : kAnswers)
                    given = a.type == item.GETinteractionType() ? &a : given;
                QVERIFY(given);
                item.SETanswer(given->answer);
                item.SETscore(given->obtained + n);
                total += given->obtained + n;
                QString update;
                QString where = "where Zizezizidi_AssessmentItem_guid='" + question + "'";
                QVERIFY(item.updatesql(update, where));
                if (given->type != 5)
                    continue;
                // The Word answer file, in the material row the paper brought.
                tzvRUDMaterial file;
                file.databasename = answers;
                file.Getobj("select * from Zizezizidi_RUDMaterial where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid='"
                            + question + "'");
                QVERIFY(file.maptoobj());
                file.SETcontent(" <answer>" + code + "</answer>\r\n");
                update.clear();
                where = "where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid='" + question + "'";
                QVERIFY(file.updatesql(update, where));
            }

            tzvStudent student;
            student.Getobj("select * from Examination_Student where Examination_Student_guid='" + guid + "'");
            QVERIFY(student.maptoobj());
            student.SETdbstate(2);
            student.SETscore(total);
            student.SETstartTime("2026-06-20 09:00:00");
            student.SETsubmitTime("2026-06-20 09:40:00");
            QString update;
            QString where = "where Examination_Student_guid='" + guid + "'";
            QVERIFY(student.updatesql(update, where));
            tzvMessage queued;
            queued.setguid(guid);
            queued.SETTO("uploadscore");
            QString insert;
            QVERIFY(queued.addsql(insert));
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
            const QByteArray paper = zvHttpCall(central.url("zvtest/upload/paper?stuguid=" + guid), QString(), false, 10000);
            QCOMPARE(QString::fromUtf8(paper), papers.value(guid));
            QVERIFY(paper.contains("<answerGuids>b,a|d,1,WordAnswer,TypingAnswer</answerGuids>"));
            QVERIFY(paper.contains(QByteArray("<contentfile>")
                                   + QByteArray("<answer>" + guids.key(guid).toUtf8() + "</answer>").toBase64()));
        }
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
        env.reset();
    }

    void testWholeExamReachesTheCentralService()
    {
        writeRoomFromCentral();
        startServer();
        candidatesLogIn();
        stopServer();

        handIn();
        // The upload texts of the answer databases as they are now.
        QMap<QString, QString> papers;
        TZVUploadStuScore builder;
        for (const QString &guid : guids)
            papers.insert(guid, builder.GetStupaperContent(guid));

        startServer();
        uploadsReachCentral(papers);
        stopServer();
    }
};

ZV_TEST(tst_ExamFlow)
#include "tst_examflow.moc"
