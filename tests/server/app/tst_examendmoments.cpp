// The end of the exam against the moments things happen on the running
// room server, over HTTP as the pages send their requests: a save is judged
// by when its request came in, not by when a job thread got to it; the
// room's watch takes no end or carried save it notes during a pass as long
// past; a client told of the end late gets its grace from then; a forced
// hand-in that waits for its page holds no job thread meanwhile.
#include "zvexamroomtest.h"

#include "ciocp.h"
#include "zvexamend.h"
#include "zviocp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <vector>

#include <poll.h>

namespace {

// How long to wait for what the room does after a grace time: a few passes
// of its watch on a loaded machine.
constexpr int kAfterGraceMs = 60000;
// The room writes a hand-in's log line after the hand-in is stored.
constexpr int kLogLineMs = 10000;

// A page's request on a connection of its own ("Connection: close"), in
// flight while the test goes on: the moments (ms of the test's clock) it
// was sent and its reply was whole.
class PageCall
{
public:
    PageCall(quint16 port, const QString &target, const QByteArray &body, const QElapsedTimer &clock)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { reply += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this, &clock] {
            reply += socket.readAll();
            got = clock.elapsed();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(10000))
            return;
        QByteArray request = (body.isNull() ? "GET " : "POST ") + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!body.isNull())
            request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
                       + "\r\n";
        socket.write(request + "Connection: close\r\n\r\n" + body);
        if (socket.waitForBytesWritten(10000))
            sent = clock.elapsed();
    }

    bool done() const { return got >= 0; }
    // Whether any of the reply has come, read by the test or not.
    bool answered()
    {
        if (done() || !reply.isEmpty())
            return true;
        pollfd ready{int(socket.socketDescriptor()), POLLIN, 0};
        return ::poll(&ready, 1, 0) > 0;
    }
    QByteArray body() const
    {
        const int at = reply.indexOf("\r\n\r\n");
        return at < 0 ? QByteArray() : reply.mid(at + 4);
    }
    // A JSON reply's result: "+OK" when taken, else its message.
    QString outcome() const
    {
        const QJsonObject json = resultOf(body());
        return json.value("result").toBool() ? QString("+OK") : json.value("data").toObject().value("msg").toString();
    }

    QTcpSocket socket;
    QByteArray reply;
    qint64 sent = -1;
    qint64 got = -1;
};

using PageCalls = std::vector<std::unique_ptr<PageCall>>;

bool allDone(const PageCalls &calls)
{
    return std::all_of(calls.begin(), calls.end(), [](const std::unique_ptr<PageCall> &call) { return call->done(); });
}

} // namespace

class tst_ExamEndMoments : public ZvExamRoomTest
{
    Q_OBJECT

    // A choice saved by the candidate's page, in flight.
    std::unique_ptr<PageCall> saveCall(const QString &code, const QString &question, const QString &given,
                                       const QElapsedTimer &clock)
    {
        return std::make_unique<PageCall>(env->httpPort, "/student/update.ashx?" + account(code),
                                          "htmlid=102&action=save&questionguid=" + question.toUtf8() + "&answer="
                                              + given.toUtf8(),
                                          clock);
    }

    // The stored answer of a question in the candidate's answer database.
    QString storedAnswer(const QString &code, const QString &question)
    {
        return query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                     "Zizezizidi_AssessmentItem_guid='" + question + "'",
                     zvAnswerDbPath(guids.value(code)));
    }

    // Many candidates in the exam whose clients are gone (codes 2028nnnnnn),
    // in proxy.db before the start, read before every other candidate.
    bool addCandidatesReadFirst(int count)
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        return sqlite.exectran(("with recursive n(i) as (select 1 union all select i+1 from n where i<"
                                + QByteArray::number(count)
                                + ") insert into Examination_Student (Examination_Student_guid,Examination_Student_code,"
                                  "Examination_Student_pass,Examination_Student_name,Examination_Student_examBatchGuid,"
                                  "Examination_Student_dbstate,FK_Examination_MachineRoom_Student_Guid,"
                                  "FK_Examination_School_Student_Guid) select printf('%08X-0000-4000-8000-000000000000',i),"
                                  "printf('2028%06d',i),'x','考生',Examination_ExamBatch_guid,1,Examination_MachineRoom_guid,"
                                  "FK_Examination_School_MachineRoom_Guid from n,Examination_ExamBatch,Examination_MachineRoom "
                                  "where Examination_ExamBatch_activate=1;"
                                  "update Examination_Student set rowid=rowid+100000000 where "
                                  "Examination_Student_code not like '2028%';"));
    }

    // Waits until the room's watch is seen beginning its pass over the
    // candidates in the exam: it reads them under the time count's lock,
    // which the teacher's extra time takes too, so a request of extra time
    // (too much to be given: nothing changes) held up a while is answered
    // as the pass over the rows begins. False when none was held up in a
    // few passes.
    bool waitForAPassToBegin(const QString &code)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 8000) {
            QElapsedTimer held;
            held.start();
            const QString told = resultOf(post("/teacher/changestustate.ashx",
                                               (teacherAccount() + "&ftype=4&mes=1000000&stucodeid=" + code).toUtf8()))
                                     .value("data").toObject().value("msg").toString();
            if (!told.startsWith("添加无效"))
                return false;
            if (held.elapsed() >= 100)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

private slots:
    // A save whose request came in before the end is stored however long it
    // waited for a job thread; one that came in after it is refused. Every
    // job thread of the room is held by other candidates' saves on a slow
    // disk while the candidate's save waits in the queue across the end:
    // the time-up by the room's count, or the teacher's 结束场次, whose
    // write on the slow disk was under way when the save came in.
    void testSaveQueuedAcrossTheEndIsStored_data()
    {
        QTest::addColumn<bool>("timeUp");
        QTest::newRow("time-up") << true;
        QTest::newRow("结束场次") << false;
    }

    void testSaveQueuedAcrossTheEndIsStored()
    {
        QFETCH(bool, timeUp);
        // Each save waits for syncs of its answer database: a few of these.
        const char slowSyncMs[] = "1000";
        const int threads = CIOCP::ThreadCountFor(ZvIocp::usableProcessors());
        QTemporaryDir faults;
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        // Enough to hold every job thread, and two waiting before the save.
        QVERIFY(addCandidates(threads));
        scoreAtHandIn();
        QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(faults.path());
        if (timeUp) {
            changeExamState("<examtime>60</examtime>", "<examtime>1</examtime>");
            extra.insert("ZV_STUDENT_STEP_MS", "1000");
        }
        startServer(extra);
        const QString code = "20260001";
        const QString who = account(code);
        const QString judgement = startWithAWrongAnswer(code);
        QVERIFY(!judgement.isEmpty());
        // The others start after it: their time is not up at its end.
        QStringList others = guids.keys();
        others.removeOne(code);
        for (const QString &other : qAsConst(others))
            QCOMPARE(start(other), judgement);
        QElapsedTimer clock;
        clock.start();
        if (timeUp) {
            // The time answers stop at 10 s: the first "+OK10" comes 10 s
            // before the end, give or take one. The saves go 3 s before it.
            QVERIFY(QTest::qWaitFor([&] { return get("/student/Getstudenttime.ashx?" + who) == "+OK10"; }, 120000));
            QTest::qWait(7000);
        }
        QVERIFY(ZvTest::writeFile(faults.path() + "/slow", slowSyncMs));
        PageCalls holding;
        if (!timeUp)
            holding.push_back(std::make_unique<PageCall>(env->httpPort, "/teacher/editbatch.ashx",
                                                         (teacherAccount() + "&batchtype=2").toUtf8(), clock));
        for (const QString &other : qAsConst(others))
            holding.push_back(saveCall(other, judgement, "T", clock));
        const std::unique_ptr<PageCall> queued = saveCall(code, judgement, "T", clock);
        QVERIFY(QTest::qWaitFor([&] { return queued->done() && allDone(holding); }, 180000));
        QVERIFY(QFile::remove(faults.path() + "/slow"));
        QString seen;
        for (const std::unique_ptr<PageCall> &call : holding)
            seen += QString(" %1-%2:%3").arg(call->sent).arg(call->got).arg(call->outcome());
        seen = QString("the save %1-%2:%3, the others%4").arg(queued->sent).arg(queued->got).arg(queued->outcome()).arg(seen);

        // After the end: refused, saying how long ago the end was, which
        // puts the end on the test's clock within the reply's round trip
        // (asked again while a step of the slow disk makes that long).
        qint64 endedFrom = 0, endedTo = 0;
        for (int i = 0; i < 10 && (i == 0 || endedTo - endedFrom > 1000); ++i) {
            const qint64 asked = clock.elapsed();
            const QJsonObject late = resultOf(post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid="
                                                                                    + judgement.toUtf8() + "&answer=F"));
            const qint64 answered = clock.elapsed();
            const QJsonObject told = late.value("data").toObject();
            QCOMPARE(told.value("msg").toString(), timeUp ? QString("考试时间已到") : QString("考试已结束"));
            QVERIFY(told.value("ended").toDouble(-1) >= 0);
            endedFrom = asked - qint64(told.value("ended").toDouble());
            endedTo = answered - qint64(told.value("ended").toDouble());
        }
        seen += QString("; the end %1-%2").arg(endedFrom).arg(endedTo);
        // It came in before the end and a job thread got to it after it.
        QVERIFY2(queued->sent < endedFrom && queued->got > endedTo, qPrintable(seen));
        QCOMPARE(queued->outcome(), QString("+OK"));
        for (const std::unique_ptr<PageCall> &call : holding)
            QVERIFY2(call->outcome() == "+OK", qPrintable(seen));
        QCOMPARE(storedAnswer(code, judgement), QString("T"));

        const QJsonObject own = resultOf(get("/student/commitpaper.ashx?" + who));
        QVERIFY2(own.value("result").toBool(), QJsonDocument(own).toJson().constData());
        QCOMPARE(handedIn(code), QString("2,2"));
        QCOMPARE(get("/student/GetScore.ashx?" + who), QByteArray("+OKSCORE2"));
        stopServer();
    }

    // The teacher's 强制交卷 of more candidates than the room has job
    // threads, their clients not on the link, each over a connection of its
    // own at once: each waits a few seconds for its page to hand in holding
    // no job thread, so the other candidates' time answers and saves come
    // as usual while every forced one still waits. Then each is handed in
    // by the room, once, with its answer; the one whose page hands in
    // during the wait gets its own hand-in.
    void testForcedHandInsWaitForTheirPagesHoldingNoJobThread()
    {
        const int threads = CIOCP::ThreadCountFor(ZvIocp::usableProcessors());
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        // Two candidates go on; the others, two more than the threads, are forced.
        QVERIFY(addCandidates(threads + 1));
        scoreAtHandIn();
        startServer(); // the program's grace time: the room's own hand-ins come after the test
        const QStringList codes = guids.keys();
        const QStringList going = codes.mid(0, 2);
        const QStringList forced = codes.mid(2);
        const QString own = forced.first(); // its page hands in during the wait
        const QString judgement = start(codes.first());
        QVERIFY(!judgement.isEmpty());
        for (const QString &code : codes) {
            if (code != codes.first())
                QCOMPARE(start(code), judgement);
            QCOMPARE(saveChoice(account(code), judgement, "T"), QString("+OK"));
        }

        QElapsedTimer clock;
        clock.start();
        PageCalls teacher;
        for (const QString &code : forced)
            teacher.push_back(std::make_unique<PageCall>(env->httpPort, "/teacher/changestustate.ashx",
                                                         (teacherAccount() + "&ftype=2&stucodeid=" + code).toUtf8(),
                                                         clock));
        // As many forced hand-ins have marked their candidates as the room has job threads.
        const QString marked = "select count(1) from Examination_Student where Examination_Student_force=1";
        QTRY_VERIFY_WITH_TIMEOUT(query(marked).toInt() >= threads, 30000);
        PageCalls pages;
        for (const QString &code : going) {
            pages.push_back(std::make_unique<PageCall>(env->httpPort, "/student/Getstudenttime.ashx?" + account(code),
                                                       QByteArray(), clock));
            pages.push_back(saveCall(code, judgement, "F", clock));
        }
        const std::unique_ptr<PageCall> handIn =
            std::make_unique<PageCall>(env->httpPort, "/student/commitpaper.ashx?" + account(own), QByteArray(), clock);
        QVERIFY(QTest::qWaitFor([&] { return allDone(pages); }, 60000));
        // All answered while every forced hand-in still waits.
        QString seen;
        for (const std::unique_ptr<PageCall> &call : teacher)
            seen += QString(" %1%2").arg(call->sent).arg(call->answered() ? "+" : "-");
        for (const std::unique_ptr<PageCall> &call : pages)
            seen += QString(" page %1-%2").arg(call->sent).arg(call->got);
        for (const std::unique_ptr<PageCall> &call : teacher)
            QVERIFY2(!call->answered(), qPrintable("forced hand-ins (answered +):" + seen));
        for (int i = 0; i < going.size(); ++i) {
            QVERIFY2(pages[size_t(2 * i)]->body().startsWith("+OK"), pages[size_t(2 * i)]->body().constData());
            QCOMPARE(pages[size_t(2 * i + 1)]->outcome(), QString("+OK"));
        }
        QVERIFY(QTest::qWaitFor([&] { return handIn->done(); }, 60000));
        QVERIFY2(resultOf(handIn->body()).value("result").toBool(), handIn->body().constData());

        QVERIFY(QTest::qWaitFor([&] { return allDone(teacher); }, 120000));
        for (int i = 0; i < forced.size(); ++i) {
            const QString code = forced.at(i);
            QCOMPARE(teacher[size_t(i)]->outcome(),
                     code == own ? QString("操作指令已发送。")
                                 : QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
            QCOMPARE(handedIn(code), QString("2,2"));
            QCOMPARE(scoreRows(code), 1);
        }
        for (const QString &code : going) {
            QCOMPARE(handedIn(code).left(2), QString("1,"));
            QCOMPARE(storedAnswer(code, judgement), QString("F"));
        }
        stopServer();
    }

    // A one-minute exam with a grace time of 20 s. One candidate's client
    // asks nothing from early in the exam until 15 s after its time is up,
    // and is then told so: the room leaves it the whole grace time from
    // then to hand in. The other's client never comes back: the room hands
    // it in about the grace time after its end, as before.
    void testGraceCountsFromWhenTheClientIsTold()
    {
        constexpr qint64 graceMs = 20000;
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        scoreAtHandIn();
        changeExamState("<examtime>60</examtime>", "<examtime>1</examtime>");
        startServer({{"ZV_END_GRACE_MS", QString::number(graceMs)}, {"ZV_STUDENT_STEP_MS", "1000"}});
        const QString late = "20260001", gone = "20260002";
        QElapsedTimer clock;
        clock.start();
        // Each one's end on the test's clock, from a time answer of its
        // exam (the whole seconds left, rounded up).
        QMap<QString, qint64> endFrom, endTo;
        for (const QString &code : {late, gone}) {
            QVERIFY(!startWithAWrongAnswer(code).isEmpty());
            const TimeAnswer answer = timeAnswer(code, clock);
            QVERIFY2(answer.left > 10, qPrintable(QString::number(answer.left)));
            endFrom[code] = answer.asked + (answer.left - 1) * 1000;
            endTo[code] = answer.got + answer.left * 1000;
        }

        QTest::qWait(int(qMax<qint64>(0, endTo[late] + 15000 - clock.elapsed())));
        const qint64 told = clock.elapsed();
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + account(late))), QString("ERR考试时间已到"));
        // When each is seen handed in.
        QMap<QString, qint64> seen;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const QString &code : {late, gone}) {
                             if (!seen.contains(code) && handedIn(code).startsWith("2,"))
                                 seen[code] = clock.elapsed();
                         }
                         return seen.size() == 2;
                     },
                     int(endTo[late] + 15000 + graceMs + kAfterGraceMs - clock.elapsed())),
                 qPrintable(logTail()));
        const QString times = QString("%1 ended %2-%3 ms, told at %4 ms, handed in by %5 ms; %6 ended %7-%8 ms, "
                                      "handed in by %9 ms")
                                  .arg(late).arg(endFrom[late]).arg(endTo[late]).arg(told).arg(seen[late])
                                  .arg(gone).arg(endFrom[gone]).arg(endTo[gone]).arg(seen[gone]);
        QVERIFY2(seen[late] >= told + graceMs, qPrintable(times));
        QVERIFY2(seen[late] <= told + graceMs + kAfterGraceMs / 2, qPrintable(times));
        QVERIFY2(seen[gone] >= endFrom[gone] + graceMs, qPrintable(times));
        QVERIFY2(seen[gone] <= endTo[gone] + graceMs + kAfterGraceMs / 2, qPrintable(times));
        for (const QString &code : {late, gone}) {
            const QString line = "考生" + code + "考试已结束(考试时间已到),考试机" + QString::number(graceMs / 1000)
                                 + "秒内未交卷,已由服务器交卷。";
            QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains(line), qPrintable(logTail()), kLogLineMs);
            QCOMPARE(scoreRows(code), 1);
        }
        stopServer();
    }

    // 结束场次 in a big room (many candidates in the exam, this test's read
    // last), the end noted while the room's watch goes over the rows in a
    // pass; then each candidate's client sends its first carried save
    // while a pass goes over the rows, and a second one a pass later. The
    // room takes both and hands each candidate in once its window (from
    // its first carried save) is over, never before; the one whose client
    // sends nothing is not handed in while the grace time runs.
    void testCarriedSavesAndTheEndWhileThePassRuns()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        QVERIFY(addCandidates(2));
        scoreAtHandIn();
        QVERIFY(addCandidatesReadFirst(25000));
        startServer({{"ZV_END_GRACE_MS", "600000"}});
        const QStringList codes = guids.keys();
        const QString silent = codes.first();
        const QString absent = codes.last(); // never comes
        const QStringList carrying = codes.mid(1, codes.size() - 2);
        const QString judgement = startWithAWrongAnswer(silent);
        QVERIFY(!judgement.isEmpty());
        for (const QString &code : carrying)
            QCOMPARE(startWithAWrongAnswer(code), judgement);

        QElapsedTimer clock;
        clock.start();
        QMap<QString, qint64> first, seen;
        QMap<QString, QString> replies;
        // When each is seen handed in.
        const auto look = [&] {
            for (const QString &code : carrying) {
                if (!seen.contains(code) && handedIn(code).startsWith("2,"))
                    seen[code] = clock.elapsed();
            }
            return seen.size() == carrying.size();
        };
        const auto carry = [&](const QString &code, const QString &given) {
            if (!first.contains(code))
                first[code] = clock.elapsed();
            replies[code] += " " + saveChoice(account(code) + "&handin=1&age=600000", judgement, given);
        };
        int passes = waitForAPassToBegin(absent);
        QVERIFY(endBatch());
        const qint64 ended = clock.elapsed();
        for (int i = 0; i <= carrying.size(); ++i) {
            passes += waitForAPassToBegin(absent);
            if (i < carrying.size())
                carry(carrying.at(i), "F");
            if (i > 0)
                carry(carrying.at(i - 1), "T");
            look();
        }
        QVERIFY(QTest::qWaitFor(look, 60000));
        QString times = QString("ended at %1 ms, %2 passes of the watch seen beginning\n").arg(ended).arg(passes);
        for (const QString &code : carrying)
            times += QString("%1: first carried save at %2 ms, handed in by %3 ms; told%4\n")
                         .arg(code).arg(first[code]).arg(seen[code]).arg(replies[code]);
        QVERIFY2(passes > 0, qPrintable(times));
        for (const QString &code : carrying) {
            QVERIFY2(replies[code] == " +OK +OK", qPrintable(times));
            QVERIFY2(seen[code] >= first[code] + ZvExamEnd::kCarryMs, qPrintable(times));
            QCOMPARE(handedIn(code), QString("2,2"));
            QCOMPARE(scoreRows(code), 1);
            QVERIFY2(wholeLog().contains("考生" + code + "考试已结束(场次已结束),考试机15秒内未交卷,已由服务器交卷。"),
                     qPrintable(logTail()));
        }
        QCOMPARE(handedIn(silent), QString("1,0"));
        stopServer();
    }
};

ZV_TEST(tst_ExamEndMoments)
#include "tst_examendmoments.moc"
