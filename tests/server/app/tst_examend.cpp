// The end of the exam on the running room server, over HTTP as the pages
// and the exam clients send their requests: the end of the batch keeps out
// who has not started and lets those in the exam save, hand in and see
// their score; the teacher's forced hand-in works with the batch running or
// ended, the client connected or gone; and a candidate still in the exam a
// grace time after its end (the batch's, the teacher's command, the time)
// is handed in by the room itself, once, with the answers it took. A
// restart in a running batch, proxy.db readable or not, ends no exam and
// counts the candidates' time only while the room serves.
#include "zvexamroomtest.h"

#include "chttpiocontext.h"
#include "zvexamend.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <algorithm>

namespace {

// The grace time the tests give the clients (the program's is 90 s).
const char kGraceMs[] = "5000";
// Seconds to wait for what the room does after a grace time: the grace,
// a few passes and a loaded machine.
constexpr int kAfterGraceMs = 60000;
// The room writes a hand-in's log line after the hand-in is stored.
constexpr int kLogLineMs = 10000;

const QString kEnded = QStringLiteral("ERR考试场次开启后重试。");
// While the room has not been read.
const QString kWait = QStringLiteral("ERR试卷正在生成请稍后。");
const QString kCannotRead = QStringLiteral("启动时读取proxy.db失败(磁盘读取出错或文件损坏),考场数据尚未载入");
const QString kReadAgain = QStringLiteral("proxy.db已能读取,启动继续。");

} // namespace

class tst_ExamEnd : public ZvExamRoomTest
{
    Q_OBJECT

    // The room scoring at hand-in, with the tests' grace time and extra
    // settings of its start.
    void startRoom(QMap<QString, QString> extra = {})
    {
        extra.insert("ZV_END_GRACE_MS", kGraceMs);
        startScoringRoom(extra);
    }

    // The exam client's link of a candidate, connected and heard once; it
    // says nothing more (a client that is stuck).
    bool connectLink(QTcpSocket &link, const QString &code)
    {
        link.connectToHost(QHostAddress::LocalHost, quint16(qgetenv("ZV_LINKPORT").toUInt()));
        if (!link.waitForConnected(5000))
            return false;
        link.write("heartbeat|" + guids.value(code).toUtf8());
        return readUntil(link, "status=100") == "status=100,command=OK+";
    }

    // What the link has received until wanted (the event loops of the
    // test's requests may have read some of it already).
    static QByteArray readUntil(QTcpSocket &link, const QByteArray &wanted)
    {
        QByteArray read = link.readAll();
        while (!read.contains(wanted) && link.waitForReadyRead(10000))
            read += link.readAll();
        return read;
    }

    // The used seconds proxy.db holds for the candidate.
    QString usedSeconds(const QString &code)
    {
        return query("select Examination_Student_remainstime from Examination_Student where Examination_Student_code='"
                     + code + "'");
    }

    // Waits for the room's next step of the candidates' time, seen as the
    // candidate's used seconds change: *before is when the last look that
    // found them unchanged began, *seen when the change was found.
    bool waitForStep(const QString &code, int timeoutMs, const QElapsedTimer &clock, qint64 *before, qint64 *seen)
    {
        *before = clock.elapsed();
        const QString was = usedSeconds(code);
        return QTest::qWaitFor(
            [&] {
                const qint64 looked = clock.elapsed();
                if (usedSeconds(code) == was) {
                    *before = looked;
                    return false;
                }
                *seen = clock.elapsed();
                return true;
            },
            timeoutMs);
    }

private slots:
    // Two candidates in the exam and one who never logged in when the
    // teacher ends the batch. The first goes on: its time answer says the
    // exam has ended, a save after the end is refused unless its hand-in
    // carries it (then taken and scored), its hand-in is taken. The second's
    // client is gone: the room hands it in after the grace time, with the
    // answer it took, once. The third gets no login and no paper.
    void testEndOfTheBatchEndsEveryExam()
    {
        startRoom();
        const QString first = "20260001", second = "20260002", never = "20260003";
        const QString judgement = start(first);
        QVERIFY(!judgement.isEmpty());
        QCOMPARE(saveChoice(account(first), judgement, "F"), QString("+OK"));
        QCOMPARE(start(second), judgement);
        QCOMPARE(saveChoice(account(second), judgement, "T"), QString("+OK"));
        QVERIFY(endBatch());

        // Nobody new.
        QCOMPARE(QString::fromUtf8(get("/loginuser.ashx?" + account(never))), kEnded);
        for (const QString &endpoint : {"createpaper.ashx", "Getstudenttime.ashx", "getpaperdata.ashx"})
            QCOMPARE(QString::fromUtf8(get(QString("/student/") + endpoint + "?" + account(never))), kEnded);

        // The first candidate's client goes on to its hand-in: the room tells
        // it the exam has ended and takes only what the hand-in carries.
        const QString who = account(first);
        QCOMPARE(saveChoice(who, judgement, "T"), QString("考试已结束"));
        QCOMPARE(saveChoice(who + "&handin=1", judgement, "T"), QString("+OK"));
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), QString("ERR考试已结束"));
        // A client started again comes back to hand in.
        QCOMPARE(get("/loginuser.ashx?" + who), QByteArray("+OK/student/studentindex.html"));
        QCOMPARE(get("/student/createpaper.ashx?" + who), QByteArray("+OK"));
        const QJsonObject own = resultOf(get("/student/commitpaper.ashx?" + who));
        QVERIFY2(own.value("result").toBool(), QJsonDocument(own).toJson().constData());
        QCOMPARE(handedIn(first), QString("2,2"));
        QCOMPARE(get("/student/GetScore.ashx?" + who), QByteArray("+OKSCORE2"));

        // The second one's client is gone: the room hands it in.
        QTRY_COMPARE_WITH_TIMEOUT(handedIn(second), QString("2,2"), kAfterGraceMs);
        QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains("考生" + second + "考试已结束(场次已结束)"), qPrintable(logTail()), kLogLineMs);
        QCOMPARE(saveChoice(account(second), judgement, "F"), QString("你已经交卷"));
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + account(second))), QString("ERR你已经交卷"));
        QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + account(second))).value("result").toBool(), true);

        // Each once; nothing for the third.
        QCOMPARE(scoreRows(first), 1);
        QCOMPARE(scoreRows(second), 1);
        QCOMPARE(handedIn(never), QString("0,0"));
        QVERIFY(!QFile::exists(appdir + zvAnswerDbPath(guids.value(never))));
        QVERIFY2(!wholeLog().contains("考生" + first + "考试已结束"), qPrintable(logTail()));
        stopServer();
    }

    // The batch ends with a candidate of 重考 in the exam beside one of the
    // first batch, and another candidate moved to 重考 who has not started:
    // the room hands in both in the exam, once each, with their answers;
    // the one who has not started gets no login and no paper.
    void testEndOfTheBatchWithRetakes()
    {
        QVERIFY(env->prepareServerFolder(true, central.url(QString())));
        readCandidates();
        scoreAtHandIn();
        const QString retake = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09";
        const QString sitting = "20260001", waiting = "20260002", first = "20260003";
        QVERIFY(askRetakes({sitting, waiting}, retake));
        startServer({{"ZV_END_GRACE_MS", kGraceMs}, {"ZV_REEXAM_CYCLE_MS", "300"}});
        QVERIFY(zvHttpCall(central.url("zvtest/reexam/approve"), "stucodes=" + sitting + "," + waiting, true, 10000)
                    .startsWith("+OK"));
        QTRY_COMPARE_WITH_TIMEOUT(reexamsAcked(), 2, 30000);
        const QString judgement = start(sitting);
        QVERIFY(!judgement.isEmpty());
        QCOMPARE(saveChoice(account(sitting), judgement, "T"), QString("+OK"));
        QCOMPARE(start(first), judgement);
        QCOMPARE(saveChoice(account(first), judgement, "T"), QString("+OK"));
        QVERIFY(endBatch());

        QCOMPARE(QString::fromUtf8(get("/loginuser.ashx?" + account(waiting))), kEnded);
        QCOMPARE(QString::fromUtf8(get("/student/createpaper.ashx?" + account(waiting))), kEnded);
        for (const QString &code : {sitting, first}) {
            QTRY_COMPARE_WITH_TIMEOUT(handedIn(code), QString("2,2"), kAfterGraceMs);
            QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains("考生" + code + "考试已结束(场次已结束)"), qPrintable(logTail()), kLogLineMs);
            QCOMPARE(scoreRows(code), 1);
        }
        QCOMPARE(studentRow(guids.value(sitting), "Examination_Student_examBatchGuid"), retake);
        QCOMPARE(studentRow(guids.value(waiting), "Examination_Student_examBatchGuid||','||Examination_Student_dbstate"),
                 retake + ",0");
        QVERIFY(!QFile::exists(appdir + zvAnswerDbPath(guids.value(waiting))));
        stopServer();
    }

    // The teacher's 强制交卷 with the batch running or ended: a connected
    // client is told and hands in itself; a client that is connected but
    // stuck is handed in by the room after the grace time; a client that is
    // gone is handed in at once.
    void testForcedHandIn_data()
    {
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("client"); // "hands in", "stuck", "gone"
        QTest::newRow("batch running, the client hands in") << false << "hands in";
        QTest::newRow("batch ended, the client hands in") << true << "hands in";
        QTest::newRow("batch running, the client stuck") << false << "stuck";
        QTest::newRow("batch ended, the client stuck") << true << "stuck";
        QTest::newRow("batch ended, the client gone") << true << "gone";
    }

    void testForcedHandIn()
    {
        QFETCH(bool, ended);
        QFETCH(QString, client);
        // A grace well past the room's wait for a page not on the link: the
        // gone client's hand-in is the teacher's request's, not the watch's.
        startScoringRoom({{"ZV_END_GRACE_MS", "15000"}});
        const QString code = "20260001";
        const QString judgement = start(code);
        QVERIFY(!judgement.isEmpty());
        QCOMPARE(saveChoice(account(code), judgement, "T"), QString("+OK"));
        QTcpSocket link;
        if (client != "gone")
            QVERIFY(connectLink(link, code));
        if (ended)
            QVERIFY(endBatch());

        const QString told = forceHandIn(code);
        if (client == "gone") {
            QCOMPARE(told, QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
            QCOMPARE(handedIn(code), QString("2,2"));
        } else {
            QCOMPARE(told, QString("操作指令已发送。"));
            QVERIFY(readUntil(link, "status=102,command=-7200").contains("status=102,command=-7200"));
            if (client == "hands in") {
                const QJsonObject own = resultOf(get("/student/commitpaper.ashx?" + account(code)));
                QVERIFY2(own.value("result").toBool(), QJsonDocument(own).toJson().constData());
                QCOMPARE(handedIn(code), QString("2,2"));
            } else {
                QCOMPARE(handedIn(code).left(2), QString("1,"));
                QTRY_COMPARE_WITH_TIMEOUT(handedIn(code), QString("2,2"), kAfterGraceMs);
                // The room ends the stuck client's link, and tells it when it is back.
                QTRY_COMPARE_WITH_TIMEOUT(link.state(), QAbstractSocket::UnconnectedState, 20000);
                QTcpSocket back;
                back.connectToHost(QHostAddress::LocalHost, quint16(qgetenv("ZV_LINKPORT").toUInt()));
                QVERIFY(back.waitForConnected(5000));
                back.write("heartbeat|" + guids.value(code).toUtf8());
                QCOMPARE(readUntil(back, "status=102"), QByteArray("status=100,command=OK+status=102,command=-7200"));
            }
        }
        QCOMPARE(scoreRows(code), 1);
        QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + account(code))).value("result").toBool(), true);
        QCOMPARE(scoreRows(code), 1);
        stopServer();
    }

    // A one-minute exam whose candidates' clients never hand in: the room,
    // which counts each candidate's time, hands in the one whose time is up
    // once the grace time has passed too; the one the teacher gave more time
    // (as much as it had used, 50 s) stays in the exam.
    void testTimeUpWithoutTheClientsHandIn()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        scoreAtHandIn();
        changeExamState("<examtime>60</examtime>", "<examtime>1</examtime>");
        startServer({{"ZV_END_GRACE_MS", kGraceMs}, {"ZV_STUDENT_STEP_MS", "1000"}});
        const QString late = "20260001", later = "20260002";
        const QString judgement = start(late);
        QVERIFY(!judgement.isEmpty());
        QCOMPARE(saveChoice(account(late), judgement, "T"), QString("+OK"));
        QCOMPARE(start(later), judgement);
        const QString used = "select Examination_Student_remainstime from Examination_Student where "
                             "Examination_Student_code='%1'";
        QTRY_VERIFY_WITH_TIMEOUT(query(used.arg(later)).toInt() >= 50, 60000);
        QVERIFY(handedIn(late).startsWith("1,"));
        const QJsonObject added = resultOf(post("/teacher/changestustate.ashx",
                                                (teacherAccount() + "&ftype=4&mes=50&stucodeid=" + later).toUtf8()));
        QCOMPARE(added.value("data").toObject().value("msg").toString(),
                 QString("考试机未连接,未能立即通知考生,考试机重新连接后通知。实际加时0分50秒"));

        QTRY_COMPARE_WITH_TIMEOUT(handedIn(late), QString("2,2"), 60000 + kAfterGraceMs);
        // Not before the exam's minute and the grace time were used.
        QVERIFY(query(used.arg(late)).toInt() >= 60 + 5);
        QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains("考生" + late + "考试已结束(考试时间已到)"), qPrintable(logTail()), kLogLineMs);
        QCOMPARE(handedIn(later).left(2), QString("1,"));
        QCOMPARE(saveChoice(account(later), judgement, "T"), QString("+OK"));
        QCOMPARE(scoreRows(late), 1);
        stopServer();
    }

    // The candidate's own hand-in on a disk failing both ways is in doubt
    // when the teacher ends the batch (once the disk is back). The room
    // settles it — not stored — and hands the candidate in after the grace
    // time, once, with the answer it took before.
    void testEndWhileAHandInIsInDoubt()
    {
        QTemporaryDir faults;
        QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(faults.path());
        startRoom(extra);
        const QString code = "20260001";
        const QString judgement = start(code);
        QVERIFY(!judgement.isEmpty());
        QCOMPARE(saveChoice(account(code), judgement, "T"), QString("+OK"));
        QProcess holder;
        QVERIFY(holdProxyDb(holder));
        QVERIFY(ZvTest::writeFile(faults.path() + "/failboth", "1 8000"));
        QCOMPARE(resultOf(get("/student/commitpaper.ashx?" + account(code))).value("data").toObject().value("msg").toString(),
                 QString::fromUtf8(CHttpIoContext::kHandInInDoubt));
        QTRY_VERIFY_WITH_TIMEOUT(endBatch(), 40000);
        QTRY_COMPARE_WITH_TIMEOUT(handedIn(code), QString("2,2"), kAfterGraceMs);
        QCOMPARE(scoreRows(code), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains("考生" + code + "考试已结束(场次已结束)"), qPrintable(logTail()), kLogLineMs);
        QCOMPARE(saveChoice(account(code), judgement, "F"), QString("你已经交卷"));
        stopServer();
        holder.kill();
        holder.waitForFinished(10000);
    }

    // The time answer is the room's count: it goes down between the room's
    // steps of the candidates' time and across them, from the candidate's
    // own start, which comes in the middle of a step's pause; answers asked
    // side by side while steps come see each step whole (the seconds it
    // wrote and its new mark together); a read of proxy.db that fails
    // answers no time (never the whole exam again).
    void testTimeAnswerIsTheRoomsCount_data()
    {
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("sideBySide");
        QTest::newRow("no step comes") << 600000 << 1;
        QTest::newRow("steps every 4 s") << 4000 << 1;
        QTest::newRow("steps every 4 s, answers side by side") << 4000 << 6;
    }

    void testTimeAnswerIsTheRoomsCount()
    {
        QFETCH(int, stepMs);
        QFETCH(int, sideBySide);
        QTemporaryDir faults;
        QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(faults.path());
        extra.insert("ZV_STUDENT_STEP_MS", QString::number(stepMs));
        startRoom(extra);
        // Into the step's pause (the whole of it where steps come).
        QTest::qWait(qMax(0, qMin(stepMs, 6000) - 500));
        const QString code = "20260001";
        QElapsedTimer beforeStart; // started before the start, the other after it
        beforeStart.start();
        QVERIFY(!start(code).isEmpty());
        QElapsedTimer afterStart;
        afterStart.start();
        const QString time = "/student/Getstudenttime.ashx?" + account(code);
        QNetworkAccessManager pages;
        // The seconds left (the least of the answers asked side by side),
        // and whether each is the exam's seconds since the start, give or
        // take one (the room counts whole seconds).
        bool counted = false;
        const auto remaining = [&] {
            const qint64 atLeast = afterStart.elapsed() / 1000;
            QList<QNetworkReply *> asked;
            for (int i = 0; i < sideBySide; ++i)
                asked << pages.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1%2").arg(env->httpPort).arg(time))));
            (void)QTest::qWaitFor([&] { return std::all_of(asked.begin(), asked.end(), [](QNetworkReply *r) { return r->isFinished(); }); },
                            20000);
            const qint64 atMost = beforeStart.elapsed() / 1000;
            int least = 3600;
            counted = true;
            for (QNetworkReply *reply : asked) {
                const QByteArray text = reply->isFinished() ? reply->readAll() : QByteArray();
                reply->deleteLater();
                const int left = text.startsWith("+OK") ? text.mid(3).toInt() : -1;
                counted = counted && left >= 3600 - atMost - 1 && left <= 3600 - atLeast + 1;
                least = qMin(least, left);
            }
            return least;
        };
        int left = 0;
        QTRY_VERIFY_WITH_TIMEOUT((left = remaining()) > 0 && left < 3600, 20000);
        QVERIFY2(counted, qPrintable(QString::number(left)));
        // Past a step of the room's count where steps come; side by side,
        // answers are asked all the time, across three steps.
        while (afterStart.elapsed() < (sideBySide > 1 ? 9000 : 6000)) {
            QTest::qWait(sideBySide > 1 ? 10 : 500);
            left = remaining();
            QVERIFY2(counted, qPrintable(QString::number(left)));
        }

        QVERIFY(ZvTest::writeFile(faults.path() + "/failread", ""));
        QCOMPARE(QString::fromUtf8(get(time)), QString("ERR读取考试时间失败,请稍后再试。"));
        QVERIFY(QFile::remove(faults.path() + "/failread"));
        int after = 0;
        QTRY_VERIFY_WITH_TIMEOUT((after = remaining()) > 0, 20000);
        QVERIFY2(after <= left && counted, qPrintable(QString::number(after)));
        stopServer();
    }

    // A command kept for a client that never came back (the teacher's
    // 强制交卷 of a candidate whose client was gone) does not reach the
    // candidate's next exam, a re-exam: that one begins untouched.
    void testKeptCommandsDoNotReachANewExam()
    {
        QVERIFY(env->prepareServerFolder(true, central.url(QString())));
        readCandidates();
        scoreAtHandIn();
        const QString retake = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09";
        const QString code = "20260001";
        QVERIFY(askRetakes({}, retake));
        startServer({{"ZV_END_GRACE_MS", kGraceMs}, {"ZV_REEXAM_CYCLE_MS", "300"}});
        QVERIFY(!start(code).isEmpty());
        QCOMPARE(forceHandIn(code), QString("已交卷,考试机未连接,未能立即通知考生,考试机重新连接后通知。"));
        // Uploaded and its re-exam asked, as the central service and the
        // teacher page leave it; then approved.
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        QVERIFY(sqlite.execsql("update Examination_Student set Examination_Student_dbstate=4,"
                               "Examination_Student_reExam=1 where Examination_Student_code='" + code + "'"));
        QVERIFY(zvHttpCall(central.url("zvtest/reexam/approve"), "stucodes=" + code, true, 10000).startsWith("+OK"));
        QTRY_COMPARE_WITH_TIMEOUT(reexamsAcked(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(handedIn(code), QString("0,0"), 30000);

        QVERIFY(!start(code).isEmpty());
        QTcpSocket link;
        QVERIFY2(connectLink(link, code), "the new exam's link got a command of the old one");
        QVERIFY(get("/student/Getstudenttime.ashx?" + account(code)).startsWith("+OK"));
        stopServer();
    }

    // The room server restarted in a running batch with three candidates in
    // the exam: with proxy.db reading, with its reads failing for a while
    // (the disk recovering), and stopped while they still fail. A start that
    // cannot read the room keeps the candidates waiting and reads again; no
    // start ends an exam: the candidates log in again and go on with their
    // answers and their time, and the room hands nobody in.
    void testRestartInARunningBatchEndsNoExam_data()
    {
        QTest::addColumn<QString>("reads"); // "work", "fail a while", "fail until stopped"
        QTest::newRow("reads work") << "work";
        QTest::newRow("reads fail a while") << "fail a while";
        QTest::newRow("reads fail until stopped") << "fail until stopped";
    }

    void testRestartInARunningBatchEndsNoExam()
    {
        QFETCH(QString, reads);
        QTemporaryDir faults;
        QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(faults.path());
        extra.insert("ZV_STUDENT_STEP_MS", "1000");
        startRoom(extra);
        const QStringList codes = {"20260001", "20260002", "20260003"};
        const QString judgement = start(codes[0]);
        QVERIFY(!judgement.isEmpty());
        for (const QString &code : codes) {
            if (code != codes[0])
                QCOMPARE(start(code), judgement);
            QCOMPARE(saveChoice(account(code), judgement, "T"), QString("+OK"));
        }
        const QString active = query("select Examination_ExamBatch_guid from Examination_ExamBatch where "
                                     "Examination_ExamBatch_activate=1");
        QVERIFY(!active.isEmpty());
        stopServer();

        extra.insert("ZV_END_GRACE_MS", kGraceMs);
        const QString failing = faults.path() + "/failread";
        if (reads != "work") {
            QVERIFY(ZvTest::writeFile(failing, QByteArray()));
            startServer(extra);
            QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains(kCannotRead), qPrintable(logTail()), 60000);
            // Meanwhile the candidates are told to wait, not that they are unknown.
            const QString who = account(codes[1]);
            QCOMPARE(QString::fromUtf8(get("/loginuser.ashx?" + who)), kWait);
            QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), kWait);
            QCOMPARE("ERR" + saveChoice(who, judgement, "F"), kWait);
            if (reads == "fail until stopped") {
                stopServer();
                QVERIFY(QFile::remove(failing));
                startServer(extra);
            } else {
                QVERIFY(QFile::remove(failing));
            }
        } else {
            startServer(extra);
        }

        for (const QString &code : codes)
            QTRY_COMPARE_WITH_TIMEOUT(get("/loginuser.ashx?" + account(code)),
                                      QByteArray("+OK/student/studentindex.html"), 60000);
        if (reads == "fail a while")
            QVERIFY2(wholeLog().contains(kReadAgain), qPrintable(logTail()));
        // Three grace times and more, as the room counts the candidates' time.
        const QString used = "select Examination_Student_remainstime from Examination_Student where "
                             "Examination_Student_code='" + codes[2] + "'";
        const int before = query(used).toInt();
        QTRY_VERIFY_WITH_TIMEOUT(query(used).toInt() >= before + 3 * 5, 60000);
        for (const QString &code : codes)
            QCOMPARE(handedIn(code), QString("1,0"));
        QVERIFY2(!wholeLog().contains("已由服务器交卷"), qPrintable(logTail()));
        QCOMPARE(query("select Examination_ExamBatch_guid from Examination_ExamBatch where "
                       "Examination_ExamBatch_activate=1"),
                 active);

        // Each goes on: its time, a save, and the first hands in with the
        // answer it gave before the restart.
        for (const QString &code : codes) {
            const QString who = account(code);
            QVERIFY(get("/student/Getstudenttime.ashx?" + who).startsWith("+OK"));
            if (code != codes[0])
                QCOMPARE(saveChoice(who, judgement, "F"), QString("+OK"));
        }
        const QJsonObject own = resultOf(get("/student/commitpaper.ashx?" + account(codes[0])));
        QVERIFY2(own.value("result").toBool(), QJsonDocument(own).toJson().constData());
        QCOMPARE(handedIn(codes[0]), QString("2,2"));
        stopServer();
    }

    // A one-minute exam: the candidate's time running out by the room's
    // count is an end the room holds. Its time answers count down to the
    // floor of 10 s and then say the time is up; from then on a save is
    // refused (saying how long ago the end was), extra time credits
    // nothing, and only a hand-in's carried answer given before the end is
    // taken; the room hands the candidate in shortly after that save.
    void testTimeUpIsAnEndTheRoomHolds()
    {
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        scoreAtHandIn();
        changeExamState("<examtime>60</examtime>", "<examtime>1</examtime>");
        startServer({{"ZV_STUDENT_STEP_MS", "1000"}});
        const QString code = "20260001";
        const QString who = account(code);
        const QString judgement = startWithAWrongAnswer(code);
        QVERIFY(!judgement.isEmpty());

        QStringList answers;
        QString last;
        QElapsedTimer asking;
        asking.start();
        while (asking.elapsed() < 120000) {
            last = QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who));
            if (!last.startsWith("+OK"))
                break;
            answers << last;
            QTest::qWait(200);
        }
        QCOMPARE(last, QString("ERR考试时间已到"));
        QVERIFY2(answers.last() == "+OK10", qPrintable(answers.mid(answers.size() - 30).join(' ')));
        for (int i = 1; i < answers.size(); ++i)
            QVERIFY2(answers.at(i).mid(3).toInt() <= answers.at(i - 1).mid(3).toInt(),
                     qPrintable(answers.mid(i - 5, 10).join(' ')));

        const QJsonObject refused = resultOf(post("/student/update.ashx?" + who, "htmlid=102&action=save&questionguid="
                                                                                    + judgement.toUtf8() + "&answer=T"));
        QCOMPARE(refused.value("data").toObject().value("msg").toString(), QString("考试时间已到"));
        QVERIFY(refused.value("data").toObject().value("ended").toDouble(-1) >= 0);
        QCOMPARE(resultOf(post("/teacher/changestustate.ashx", (teacherAccount() + "&ftype=4&mes=60&stucodeid=" + code).toUtf8()))
                     .value("data").toObject().value("msg").toString(),
                 QString("考生考试时间已到,未能加时。"));
        QCOMPARE(studentRow(guids.value(code), "Examination_Student_addTime"), QString("0"));
        // Carried: given after the end by its own age, then before it.
        QCOMPARE(saveChoice(who + "&handin=1&age=0", judgement, "T"), QString("考试时间已到"));
        QCOMPARE(saveChoice(who + "&handin=1&age=600000", judgement, "T"), QString("+OK"));
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)), QString("ERR考试时间已到"));
        QTRY_COMPARE_WITH_TIMEOUT(handedIn(code), QString("2,2"), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains("考生" + code + "考试已结束(考试时间已到),考试机15秒内未交卷,已由服务器交卷。"),
                 qPrintable(logTail()), kLogLineMs);
        stopServer();
    }

    // After 结束场次 a client posts carried saves ("handin=1") every 2 s
    // and never hands in: the first opens the hand-in's short window, the
    // room hands the candidate in when it is over, and no later save counts.
    void testCarriedSavesEndWithTheHandIn()
    {
        startScoringRoom(); // the clients' grace time as the program has it
        const QString code = "20260001";
        const QString who = account(code);
        const QString judgement = startWithAWrongAnswer(code);
        QVERIFY(!judgement.isEmpty());
        QVERIFY(endBatch());
        QElapsedTimer since;
        since.start();
        QString lastTaken;
        qint64 lastTakenAt = -1;
        QString reply;
        for (int i = 0; since.elapsed() < 60000 && reply != "你已经交卷"; ++i) {
            const QString given = i % 2 ? "F" : "T";
            reply = saveChoice(who + "&handin=1", judgement, given);
            if (reply == "+OK") {
                lastTaken = given;
                lastTakenAt = since.elapsed();
            } else {
                QVERIFY2(reply == "考试已结束" || reply == "你已经交卷", qPrintable(reply));
            }
            QTest::qWait(2000);
        }
        QCOMPARE(reply, QString("你已经交卷"));
        QVERIFY2(lastTakenAt >= 0 && lastTakenAt < ZvExamEnd::kCarryMs + 10000,
                 qPrintable(QString("carried saves taken until %1 ms after the end").arg(lastTakenAt)));
        QCOMPARE(handedIn(code), QString(lastTaken == "T" ? "2,2" : "2,0"));
        QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains("考生" + code + "考试已结束(场次已结束),考试机15秒内未交卷,已由服务器交卷。"),
                 qPrintable(logTail()), kLogLineMs);
        stopServer();
    }

    // A save that comes while proxy.db cannot be read: after the room's end
    // (the room holds it) it is refused as after the end; while the exam
    // runs it is refused with a text to try again. Nothing is stored.
    void testSaveWhileReadsFail_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("told");
        QTest::newRow("结束场次") << "batch" << "考试已结束";
        QTest::newRow("强制交卷") << "forced" << "考试已结束";
        QTest::newRow("no end") << "none" << "读取考试状态失败,请稍后再试。";
    }

    void testSaveWhileReadsFail()
    {
        QFETCH(QString, end);
        QFETCH(QString, told);
        QTemporaryDir faults;
        startRoom(ZvAppTestEnv::diskFaults(faults.path()));
        const QString code = "20260001";
        const QString who = account(code);
        const QString judgement = startWithAWrongAnswer(code);
        QVERIFY(!judgement.isEmpty());
        QTcpSocket link;
        if (end == "batch") {
            QVERIFY(endBatch());
        } else if (end == "forced") {
            QVERIFY(connectLink(link, code));
            QCOMPARE(forceHandIn(code), QString("操作指令已发送。"));
        }
        QVERIFY(ZvTest::writeFile(faults.path() + "/failread", ""));
        QCOMPARE(saveChoice(who, judgement, "T"), told);
        QCOMPARE(QString::fromUtf8(get("/student/Getstudenttime.ashx?" + who)),
                 end == "none" ? QString("ERR读取考试时间失败,请稍后再试。") : QString("ERR考试已结束"));
        QVERIFY(QFile::remove(faults.path() + "/failread"));
        const QString stored = "select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                               "Zizezizidi_AssessmentItem_guid='" + judgement + "'";
        QCOMPARE(query(stored, zvAnswerDbPath(guids.value(code))), QString("F"));
        stopServer();
    }

    // The room server stopped early in a five-minute exam, between two of
    // its steps of the candidates' time, and started again after a pause:
    // one candidate began some 20 s before the stop, the other in the pause
    // just before it (its count below 0 until the step's next count). Each
    // one's time answer after the restart has moved from the one before by
    // the time the room served in between (not while it was down or waited
    // for proxy.db to read), give or take the room's whole seconds, and never
    // says more than the exam's time; after a kill -9 at most the seconds
    // since the candidate's last count are given back besides.
    void testRestartCountsOnlyTheTimeServed_data()
    {
        QTest::addColumn<bool>("kill");       // SIGKILL, else SIGTERM
        QTest::addColumn<int>("stepMs");      // the room's pause between steps
        QTest::addColumn<int>("startAtMs");   // the later start, after a step
        QTest::addColumn<int>("stopAtMs");    // the stop, after the same step
        QTest::addColumn<int>("readsFailMs"); // reads of proxy.db failing at the restart
        QTest::newRow("SIGTERM late in a pause") << false << 10000 << 5500 << 8500 << 0;
        QTest::newRow("SIGKILL late in a pause") << true << 10000 << 5500 << 8500 << 0;
        // Stopped soon after a step: what the restart counts shows alone.
        QTest::newRow("SIGTERM, proxy.db failing to read at the restart") << false << 20000 << 0 << 2000 << 8000;
    }

    void testRestartCountsOnlyTheTimeServed()
    {
        QFETCH(bool, kill);
        QFETCH(int, stepMs);
        QFETCH(int, startAtMs);
        QFETCH(int, stopAtMs);
        QFETCH(int, readsFailMs);
        // The room counts whole seconds: each answer may be one off, the stop's count half of one.
        constexpr qint64 slackMs = 2500;
        constexpr int examSeconds = 300;
        QTemporaryDir faults;
        QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(faults.path());
        extra.insert("ZV_STUDENT_STEP_MS", QString::number(stepMs));
        QVERIFY(env->prepareServerFolder(true));
        changeExamState("<examtime>60</examtime>", "<examtime>5</examtime>");
        startServer(extra);
        QElapsedTimer clock;
        clock.start();
        const QString early = "20260002", late = "20260001";
        QVERIFY(!start(early).isEmpty());
        const qint64 earlyStarted = clock.elapsed();
        qint64 beforeStep = 0, stepSeen = 0;
        do {
            QVERIFY2(waitForStep(early, stepMs + 30000, clock, &beforeStep, &stepSeen), qPrintable(logTail()));
        } while (stepSeen - earlyStarted < 15000);
        // The later start and the stop in the pause after the step seen.
        QTest::qWait(int(qMax<qint64>(0, startAtMs - (clock.elapsed() - stepSeen))));
        const qint64 lateAsked = clock.elapsed();
        QVERIFY(!start(late).isEmpty());
        QTest::qWait(int(qMax<qint64>(0, stopAtMs - (clock.elapsed() - stepSeen))));
        const TimeAnswer before[] = {timeAnswer(early, clock), timeAnswer(late, clock)};
        const qint64 stopAsked = clock.elapsed();
        if (kill) {
            server.kill();
            QVERIFY(server.waitForFinished(10000));
        } else {
            stopServer();
        }
        const qint64 stopped = clock.elapsed();
        // As for a stop: no other program has the room's files open at the start.
        TzvSqlitectrol::closeIdleConnections();
        for (const TimeAnswer &answer : before)
            QVERIFY(answer.left > 0 && answer.left <= examSeconds);

        QTest::qWait(5000);
        const QString failing = faults.path() + "/failread";
        if (readsFailMs > 0)
            QVERIFY(ZvTest::writeFile(failing, QByteArray()));
        startServer(extra);
        if (readsFailMs > 0) {
            QTRY_VERIFY2_WITH_TIMEOUT(wholeLog().contains(kCannotRead), qPrintable(logTail()), 60000);
            QTest::qWait(readsFailMs);
            QVERIFY(QFile::remove(failing));
        }
        // The room serves again between the last login told to wait (or
        // not answered) and the first one taken.
        qint64 refused = stopped, served = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const qint64 asked = clock.elapsed();
                         if (get("/loginuser.ashx?" + account(early)) == "+OK/student/studentindex.html") {
                             served = clock.elapsed();
                             return true;
                         }
                         refused = asked;
                         return false;
                     },
                     60000),
                 qPrintable(logTail()));
        QCOMPARE(get("/loginuser.ashx?" + account(late)), QByteArray("+OK/student/studentindex.html"));

        // What may be given back besides the time the room was down: the
        // seconds since the candidate's last count when it was killed.
        const qint64 givenBack[] = {kill ? stopped - beforeStep : 0, kill ? stopped - lateAsked : 0};
        const TimeAnswer restarted[] = {timeAnswer(early, clock), timeAnswer(late, clock)};
        // And once the room's steps have gone on.
        QVERIFY2(waitForStep(early, stepMs + 30000, clock, &beforeStep, &stepSeen), qPrintable(logTail()));
        const TimeAnswer stepped[] = {timeAnswer(early, clock), timeAnswer(late, clock)};
        for (int i = 0; i < 2; ++i) {
            for (const TimeAnswer &after : {restarted[i], stepped[i]}) {
                // The time served between the two answers, at least and at most.
                const qint64 least = (stopAsked - before[i].got) + (after.asked - served);
                const qint64 most = (stopped - before[i].asked) + (after.got - refused);
                const qint64 moved = qint64(before[i].left - after.left) * 1000;
                const QString seen = QString("%1: %2 s left before the stop, %3 s %4 ms after it; the room served "
                                             "%5 to %6 ms of it, %7 ms may be given back")
                                         .arg(i == 0 ? early : late)
                                         .arg(before[i].left)
                                         .arg(after.left)
                                         .arg(after.asked - stopAsked)
                                         .arg(least)
                                         .arg(most)
                                         .arg(givenBack[i]);
                QVERIFY2(after.left > 0 && after.left <= examSeconds, qPrintable(seen));
                QVERIFY2(moved >= least - givenBack[i] - slackMs, qPrintable(seen));
                QVERIFY2(moved <= most + slackMs, qPrintable(seen));
            }
        }
        stopServer();
    }

    // The room server stopped right after the end of the batch and started
    // again: the candidate still in the exam is handed in by the room after
    // the grace time all the same.
    void testEndSurvivesARestart()
    {
        startRoom();
        const QString code = "20260001";
        const QString judgement = start(code);
        QVERIFY(!judgement.isEmpty());
        QCOMPARE(saveChoice(account(code), judgement, "T"), QString("+OK"));
        QVERIFY(endBatch());
        stopServer();
        QCOMPARE(handedIn(code), QString("1,0"));
        startServer({{"ZV_END_GRACE_MS", kGraceMs}});
        QTRY_COMPARE_WITH_TIMEOUT(handedIn(code), QString("2,2"), kAfterGraceMs);
        QCOMPARE(scoreRows(code), 1);
        stopServer();
    }
};

ZV_TEST(tst_ExamEnd)
#include "tst_examend.moc"
