// A served demo room for the tests of a whole exam over HTTP: the room
// server from its own folder (beside the central stand-in), the demo room's
// candidates and teacher, and the requests their pages send.
#pragma once

#include "zvapptestenv.h"
#include "zvcentralprocess.h"
#include "zvdemoroom.h"
#include "zvguid.h"
#include "zvhttpcall.h"
#include "zvproxytest.h"
#include "zvsqlcipher.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include "tzvsqlitectrol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

inline QJsonObject resultOf(const QByteArray &reply)
{
    return QJsonDocument::fromJson(reply).object();
}

class ZvExamRoomTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test its own room folder; the central stand-in serves them all.
    void initTestCase() { QVERIFY(central.start()); }
    void init()
    {
        env.reset(new ZvAppTestEnv);
        addedPasswords.clear();
    }
    void cleanup()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
        env.reset();
    }

protected:
    using QObject::QObject;

    static QString query(const QString &sql, const QString &database = QStringLiteral("proxy.db"))
    {
        return ZvTest::query(sql, database);
    }

    std::unique_ptr<ZvAppTestEnv> env;
    ZvCentralProcess central;
    QProcess server;
    QMap<QString, QString> guids; // code -> guid
    QMap<QString, QString> addedPasswords; // code -> password of a candidate addCandidates added

    // From the room's own folder, as a school starts it.
    void startServer(const QMap<QString, QString> &extra = {})
    {
        QVERIFY(ZvTest::startProxyInFolder(server, ZvTest::built(ZV_PROXY_PROGRAM), env->programDir.path(), extra));
    }

    // Another program with proxy.db open (the SQLCipher shell), as a busy
    // server's other connections keep it open: proxy.db's log is not folded
    // away when the connections a failing disk touched are closed. It is
    // killed with the server, as everything is when the machine goes down.
    bool holdProxyDb(QProcess &holder)
    {
        holder.start("sqlcipher", {appdir + "proxy.db"});
        if (!holder.waitForStarted(10000))
            return false;
        holder.write("PRAGMA key = \"" + ZvSqlCipher::rawKeyText(ZvSqlCipher::configuredKey())
                     + "\";\nPRAGMA cipher_page_size = 1024;\nPRAGMA cipher_hmac_algorithm = HMAC_SHA1;\n"
                       "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;\nselect count(*) from Examination_Student;\n");
        QByteArray out;
        return QTest::qWaitFor(
            [&] {
                holder.waitForReadyRead(100);
                out += holder.readAllStandardOutput();
                return out.trimmed().endsWith("3");
            },
            10000);
    }

    void stopServer()
    {
        QVERIFY(ZvTest::stopProxy(server));
        QCOMPARE(server.exitCode(), 0);
    }

    // The pool has made the batch's two variants (log.txt's tail if not).
    void waitForPool()
    {
        const QDir pool(appdir + "zvproxydata/dbback");
        QTRY_VERIFY2_WITH_TIMEOUT(pool.entryList({"*.bak"}, QDir::Files).size() == 2,
                                  qPrintable(pool.entryList(QDir::Files).join(' ') + "\nlog.txt: " + logTail()), 60000);
    }

    QString logTail() { return QString::fromUtf8(ZvTest::readFile(appdir + "log.txt").right(2000)); }

    QByteArray get(const QString &path)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(env->httpPort).arg(path), QString(), false, 10000);
    }

    void readCandidates()
    {
        guids.clear();
        for (const QString &row : query("select Examination_Student_code,Examination_Student_guid from "
                                        "Examination_Student").split('|'))
            guids.insert(row.section(',', 0, 0), row.section(',', 1));
        QCOMPARE(guids.size(), 3);
    }

    QByteArray post(const QString &path, const QByteArray &body)
    {
        return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(env->httpPort).arg(path), QString::fromUtf8(body), true,
                          10000);
    }

    // Hand-in at once: the exam scores the papers when they come in.
    void scoreAtHandIn()
    {
        const QString state = query("select examstate from Examination_examrtactics");
        QVERIFY(state.contains("<assess>1</assess>"));
        changeExamState("<assess>1</assess>", "<assess>0</assess>");
    }

    // The exam's rules in proxy.db with from replaced by to.
    static void changeExamState(const QString &from, const QString &to)
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        QVERIFY(sqlite.execsql("update Examination_examrtactics set examstate=replace(examstate,'" + from + "','" + to
                               + "')"));
    }

    static QString teacherAccount()
    {
        return "usercode=" + ZvDemoRoom::teacher().code + "&userpasswd=" + ZvDemoRoom::teacher().password;
    }

    // The guid of the paper's question of an interaction type in a
    // database of the room (proxy.db unless named).
    static QString questionOfType(int type, const QString &database = "proxy.db")
    {
        return query("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem where "
                     "Zizezizidi_AssessmentItem_interactionType=" + QString::number(type),
                     database);
    }

    QString account(const QString &code) const
    {
        for (const ZvDemoRoom::Candidate &c : ZvDemoRoom::candidates()) {
            if (c.code == code)
                return "usercode=" + code + "&userpasswd=" + c.password;
        }
        if (addedPasswords.contains(code))
            return "usercode=" + code + "&userpasswd=" + addedPasswords.value(code);
        return QString();
    }

    // More candidates of the running batch in the room's proxy.db before
    // the start, as the central service's data brings a bigger class (codes
    // 2027nnnn, each a password of its own); in guids and account().
    bool addCandidates(int count)
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        QString sql;
        for (int i = 1; i <= count; ++i) {
            const QString code = QString("2027%1").arg(i, 4, 10, QChar('0'));
            const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            const QString password = QString("pw%1").arg(i);
            sql += "insert into Examination_Student (Examination_Student_guid,Examination_Student_code,"
                   "Examination_Student_pass,Examination_Student_name,Examination_Student_examBatchGuid,"
                   "FK_Examination_MachineRoom_Student_Guid,FK_Examination_School_Student_Guid) select '"
                   + guid + "','" + code + "','" + password + "','考生" + code + "',Examination_ExamBatch_guid,"
                   "Examination_MachineRoom_guid,FK_Examination_School_MachineRoom_Guid from Examination_ExamBatch,"
                   "Examination_MachineRoom where Examination_ExamBatch_activate=1;";
            guids.insert(code, guid);
            addedPasswords.insert(code, password);
        }
        sql += "update Examination_ExamBatch set Examination_ExamBatch_stucount=(select count(1) from "
               "Examination_Student where Examination_Student_examBatchGuid=Examination_ExamBatch_guid);";
        return sqlite.exectran(sql.toUtf8());
    }

    QString studentRow(const QString &guid, const QString &columns)
    {
        return query("select " + columns + " from Examination_Student where Examination_Student_guid='" + guid + "'");
    }

    // The teacher's 结束场次, as the teacher page posts it: whether it was taken.
    bool endBatch()
    {
        return resultOf(post("/teacher/editbatch.ashx", (teacherAccount() + "&batchtype=2").toUtf8())).value("result").toBool();
    }

    // The teacher's 强制交卷 of a candidate: the reply's message.
    QString forceHandIn(const QString &code)
    {
        return resultOf(post("/teacher/changestustate.ashx", (teacherAccount() + "&ftype=2&stucodeid=" + code).toUtf8()))
            .value("data").toObject().value("msg").toString();
    }

    // dbstate,score of the candidate in proxy.db.
    QString handedIn(const QString &code)
    {
        return studentRow(guids.value(code), "Examination_Student_dbstate,Examination_Student_score");
    }

    // How many moved candidates the central service has been told of.
    int reexamsAcked()
    {
        return QJsonDocument::fromJson(zvHttpCall(central.url("zvtest/reexam/received"), QString(), false, 10000))
            .object()
            .value("acked")
            .toArray()
            .size();
    }

    // The candidates handed in and uploaded, their re-exams asked; the batch
    // 重考 as the central service lists it, which has approved nothing yet.
    bool askRetakes(const QStringList &codes, const QString &retake)
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        return sqlite.exectran(("insert into Examination_ExamBatch(Examination_ExamBatch_guid,"
                                "Examination_ExamBatch_number,Examination_ExamBatch_name,Examination_ExamBatch_minute,"
                                "Examination_ExamBatch_activate,Examination_ExamBatch_dbstate) values ('"
                                + retake + "',3,'重考',60,0,1);update Examination_Student set "
                                "Examination_Student_dbstate=4,Examination_Student_score=80,Examination_Student_reExam=1 "
                                "where Examination_Student_code in ('" + codes.join("','") + "')")
                                   .toUtf8())
               && zvHttpCall(central.url("zvtest/reexam/reset"), QString(), true, 10000).startsWith("+OK");
    }

    // The demo room scoring at hand-in, served from its folder.
    void startScoringRoom(const QMap<QString, QString> &extra = {}, bool atHandIn = true)
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        if (atHandIn)
            scoreAtHandIn();
        startServer(extra);
    }

    // The room server with the test's disk faults preloaded, armed by files
    // in faults (see diskfaults.c).
    void startScoringRoomWithDiskFaults(const QTemporaryDir &faults, bool atHandIn = true)
    {
        startScoringRoom(ZvAppTestEnv::diskFaults(faults.path()), atHandIn);
    }

    // A choice answer saved through update.ashx: the reply's result and text.
    QString saveChoice(const QString &who, const QString &question, const QString &given)
    {
        const QJsonObject reply = resultOf(post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid="
                                                                                  + question.toUtf8() + "&answer=" + given.toUtf8()));
        return reply.value("result").toBool() ? QString("+OK") : reply.value("data").toObject().value("msg").toString();
    }

    // The candidate logs in and starts: its answer database's judgement question.
    QString start(const QString &code)
    {
        const QString who = account(code);
        if (!QTest::qWaitFor([&] { return get("/loginuser.ashx?" + who) == "+OK/student/studentindex.html"; }, 20000)
            || get("/student/createpaper.ashx?" + who) != "+OK" || !get("/student/Getstudenttime.ashx?" + who).startsWith("+OK"))
            return QString();
        return questionOfType(3, zvAnswerDbPath(guids.value(code)));
    }

    // The candidate starts and saves the wrong judgement "F": the judgement question.
    QString startWithAWrongAnswer(const QString &code)
    {
        const QString judgement = start(code);
        return !judgement.isEmpty() && saveChoice(account(code), judgement, "F") == "+OK" ? judgement : QString();
    }

    QString wholeLog() { return QString::fromUtf8(ZvTest::readFile(appdir + "log.txt")); }

    // The candidate's "uploadscore" rows: one per hand-in scored.
    int scoreRows(const QString &code)
    {
        return query("select count(1) from RuRA_Message_Message where RuRA_Message_Message_to='uploadscore' and "
                     "RuRA_Message_Message_guid='" + guids.value(code) + "'")
            .toInt();
    }

    // A time answer and the moments (ms of the test's clock) it was asked and got.
    struct TimeAnswer
    {
        qint64 asked = 0;
        qint64 got = 0;
        int left = -1; // seconds; -1 when no time
    };

    TimeAnswer timeAnswer(const QString &code, const QElapsedTimer &clock)
    {
        TimeAnswer answer;
        answer.asked = clock.elapsed();
        const QByteArray text = get("/student/Getstudenttime.ashx?" + account(code));
        answer.got = clock.elapsed();
        answer.left = text.startsWith("+OK") ? text.mid(3).toInt() : -1;
        return answer;
    }

    // The candidate logs in, starts and answers its single-choice question
    // "A": the question's guid, empty when a step failed.
    QString startWithAnAnswer(const QString &code)
    {
        const QString who = account(code);
        if (!QTest::qWaitFor([&] { return get("/loginuser.ashx?" + who) == "+OK/student/studentindex.html"; }, 20000)
            || get("/student/createpaper.ashx?" + who) != "+OK")
            return QString();
        const QString single = questionOfType(1, zvAnswerDbPath(guids.value(code)));
        return saveChoice(who, single, "A") == "+OK" ? single : QString();
    }
};
