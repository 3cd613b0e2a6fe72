// The candidate's paper page in a browser (Debian's Chromium, headless,
// over WebDriver) at the end of the exam, as a candidate uses it: clicks
// and keys. The room answers saves seconds late: its disk syncs slowly
// (the disk-fault shim's "slow") and the room's other candidates save at
// the same time over HTTP, as their pages send them, so a save waits
// seconds for a job thread. The candidate answers a moment before the end
// (结束场次, 强制交卷 of a candidate whose exam client is not on the link,
// the time up by the room's count) and goes on after it: what was given
// before the end is stored and scored, nothing given after it counts, and
// the score page names each question whose last answer was not kept.
#include "zvbrowserpagetest.h"

#include "zvtypingscore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The room's other candidates, saving while the end comes.
constexpr int kOthers = 60;
// What the shim adds to every sync of the room (ms).
const char kSlowSyncMs[] = "150";
// A save waits this long at least (the others' median) when the candidate answers.
constexpr qint64 kLateMs = 3000;
// The teacher's end waits its turn as a save does: the candidate answers
// half a save's wait after it was sent (this long at least), before the
// room has written it and late enough that the room gets to the answers'
// saves only after it.
constexpr qint64 kAnswerAfterMs = 2000;
// The typing test's sample (信息技术改变生活。): typed and saved first, typed
// a moment before the end, typed after it.
constexpr int kSavedKeys = 3;
constexpr int kKeysBefore = 4;
constexpr int kKeysAfter = 2;
// An answer given this long before the end at least is before it beyond doubt.
constexpr qint64 kBeforeMs = 200;
// When the time is up: the answers are given from this long before it.
constexpr qint64 kAnswerAheadMs = 1200;
// The page learns of the end from a reply seconds late, then hands in;
// with a loaded machine's share on top.
constexpr int kEndedMs = 180000;

const QString kEndTexts[] = {QStringLiteral("考试已结束"), QStringLiteral("考试时间已到"), QStringLiteral("你已经交卷")};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One request on a connection of its own, as a page's XMLHttpRequest
// sends it: the reply's body, empty when no whole reply came within msecs.
// Plain sockets: the others' threads have no event loop.
QByteArray exchange(quint16 port, const QByteArray &method, const QString &path, const QByteArray &body, int msecs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QByteArray();
    timeval bound{msecs / 1000, (msecs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray reply;
    qint64 length = -1;
    int head = -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                             + "\r\n";
        if (method == "POST")
            request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                       + QByteArray::number(body.size()) + "\r\n";
        request += "Connection: close\r\n\r\n" + body;
        qint64 sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        char buffer[8192];
        while (sent == request.size()) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, int(n));
            if (head < 0 && (head = reply.indexOf("\r\n\r\n")) >= 0) {
                const QRegularExpressionMatch match =
                    QRegularExpression("\r\ncontent-length:\\s*(\\d+)", QRegularExpression::CaseInsensitiveOption)
                        .match(QString::fromLatin1(reply.left(head + 2)));
                length = match.hasMatch() ? match.captured(1).toLongLong() : -1;
            }
            if (head >= 0 && length >= 0 && reply.size() - head - 4 >= length)
                break;
        }
    }
    ::close(fd);
    if (head < 0 || (length >= 0 && reply.size() - head - 4 < length))
        return QByteArray();
    return reply.mid(head + 4);
}

// The room's other candidates, each saving its single choice again and
// again as soon as the room has answered the last save, until it is told
// the exam has ended or the test stops them.
class OtherCandidates
{
public:
    struct Candidate {
        QString account;
        QString question;
    };

    ~OtherCandidates() { stop(); }

    void start(quint16 port, const QList<Candidate> &candidates)
    {
        for (const Candidate &candidate : candidates)
            threads.emplace_back([this, port, candidate] { save(port, candidate); });
    }

    void stop()
    {
        stopping = true;
        for (std::thread &thread : threads)
            thread.join();
        threads.clear();
    }

    // The median time the room took to answer the saves it answered within
    // the last msecs; -1 when it answered none.
    qint64 recentReplyMs(qint64 msecs)
    {
        const qint64 since = nowMs() - msecs;
        std::vector<qint64> took;
        std::lock_guard<std::mutex> held(lock);
        for (const auto &reply : replies) {
            if (reply.first >= since)
                took.push_back(reply.second);
        }
        if (took.empty())
            return -1;
        std::nth_element(took.begin(), took.begin() + long(took.size() / 2), took.end());
        return took[took.size() / 2];
    }

    int stored() const { return saved.load(); }

private:
    void save(quint16 port, const Candidate &candidate)
    {
        for (int i = 0; !stopping; ++i) {
            const qint64 sent = nowMs();
            const QByteArray reply =
                exchange(port, "POST", "/student/update.ashx?" + candidate.account,
                         "htmlid=102&action=save&questionguid=" + candidate.question.toUtf8() + "&answer="
                             + (i % 2 ? "A" : "B"),
                         120000);
            const qint64 answered = nowMs();
            {
                std::lock_guard<std::mutex> held(lock);
                replies.emplace_back(answered, answered - sent);
            }
            const QJsonObject doc = resultOf(reply);
            if (doc.value("result").toBool()) {
                ++saved;
                continue;
            }
            const QString text = doc.value("data").toObject().value("msg").toString();
            if (std::find(std::begin(kEndTexts), std::end(kEndTexts), text) != std::end(kEndTexts))
                return; // its page hands in
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    std::atomic<int> saved{0};
    std::mutex lock;
    std::vector<std::pair<qint64, qint64>> replies; // answered at, took (ms)
};

} // namespace

class tst_BrowserEnd : public ZvBrowserPageTest
{
    Q_OBJECT

    // The answer the candidate's answer database holds for a choice question.
    QString storedChoice(const QString &code, const QString &question)
    {
        return query("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                     "Zizezizidi_AssessmentItem_guid='" + question + "'",
                     zvAnswerDbPath(guids.value(code)));
    }

    // The option of a choice question with that value, as the page shows it.
    static QString option(ZvTest::Browser &browser, const QString &question, const QString &value = QString())
    {
        return browser.find("input[name='q-" + question + "']" + (value.isEmpty() ? QString() : "[value='" + value + "']"));
    }

    // The question's number on the paper page.
    static QString numberOf(ZvTest::Browser &browser, const QString &question)
    {
        return browser.script("return document.querySelector('#question-' + arguments[0] + ' .qnumber').textContent;",
                              {question})
            .toString()
            .remove('.');
    }

    // The room's others: count candidates of the running batch written into
    // proxy.db beside the demo room's, before the room starts.
    static bool addOthers(int count)
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = "proxy.db";
        QString sql;
        for (int i = 0; i < count; ++i)
            sql += QString("insert into Examination_Student (Examination_Student_guid, Examination_Student_code, "
                           "Examination_Student_pass, Examination_Student_name, Examination_Student_examBatchGuid, "
                           "FK_Examination_MachineRoom_Student_Guid, FK_Examination_School_Student_Guid) "
                           "select '%1', '%2', '%3', '%4', Examination_Student_examBatchGuid, "
                           "FK_Examination_MachineRoom_Student_Guid, FK_Examination_School_Student_Guid "
                           "from Examination_Student where Examination_Student_code='%5';")
                       .arg(QString("C%1-0000-4000-8000-000000000000").arg(i, 7, 10, QChar('0')),
                            QString("o%1").arg(i, 4, 10, QChar('0')), QString("p%1").arg(i), QString("考生%1").arg(i),
                            ZvDemoRoom::candidates().at(0).code);
        return sqlite.exectran(sql.toUtf8());
    }

    // The others log in and start, as their pages do, all at once: each
    // one's account and single choice; empty when one could not start.
    QList<OtherCandidates::Candidate> startOthers(int count)
    {
        std::vector<std::future<bool>> starts;
        QList<OtherCandidates::Candidate> others;
        for (int i = 0; i < count; ++i) {
            const QString who = QString("usercode=o%1&userpasswd=p%2").arg(i, 4, 10, QChar('0')).arg(i);
            others.append({who, QString()});
            const quint16 port = env->httpPort;
            starts.push_back(std::async(std::launch::async, [port, who] {
                return exchange(port, "GET", "/loginuser.ashx?" + who, QByteArray(), 60000)
                           == "+OK/student/studentindex.html"
                       && exchange(port, "GET", "/student/createpaper.ashx?" + who, QByteArray(), 60000) == "+OK"
                       && exchange(port, "GET", "/student/Getstudenttime.ashx?" + who, QByteArray(), 60000)
                              .startsWith("+OK");
            }));
        }
        bool started = true;
        for (std::future<bool> &start : starts)
            started = start.get() && started;
        if (!started)
            return {};
        for (int i = 0; i < count; ++i) {
            others[i].question = questionOfType(
                1, zvAnswerDbPath(QString("C%1-0000-4000-8000-000000000000").arg(i, 7, 10, QChar('0'))));
            if (others[i].question.isEmpty())
                return {};
        }
        return others;
    }

    // The teacher's end ("batch": 结束场次, "forced": 强制交卷 of the
    // candidate) posted as the teacher page posts it, on a thread of its own:
    // the reply's body, empty when no whole reply came within msecs.
    std::future<QByteArray> teacherEnds(const QString &end, const QString &code, int msecs)
    {
        const QByteArray command = teacherAccount().toUtf8()
                                   + (end == "batch" ? "&batchtype=2" : "&ftype=2&stucodeid=" + code.toUtf8());
        const QString path = end == "batch" ? "/teacher/editbatch.ashx" : "/teacher/changestustate.ashx";
        const quint16 port = env->httpPort;
        return std::async(std::launch::async,
                          [port, path, command, msecs] { return exchange(port, "POST", path, command, msecs); });
    }

    // The moment (clock) the room's count reaches the candidate's exam time:
    // its time answers count down by whole seconds of that count, so the
    // second one changes tells when the count will reach the end. -1 when
    // no change was seen.
    qint64 timeUpAt(const QString &code, const QElapsedTimer &clock)
    {
        int last = -1;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            const qint64 asked = clock.elapsed();
            const QByteArray text = get("/student/Getstudenttime.ashx?" + account(code));
            if (!text.startsWith("+OK"))
                return -1;
            const int left = text.mid(3).toInt();
            // Above the room's floor of 10 s.
            if (last > 11 && left == last - 1)
                return asked + qint64(left) * 1000;
            last = left;
            QTest::qWait(20);
        }
        return -1;
    }

    // The candidate's end as proxy.db holds it: the force mark or the batch ended.
    bool endWritten(const QString &code)
    {
        return query("select Examination_Student_force from Examination_Student where Examination_Student_code='"
                     + code + "'") == "1"
               || query("select count(1) from Examination_ExamBatch where Examination_ExamBatch_dbstate=2").toInt() > 0;
    }

    // Waits until proxy.db holds the end: *before is when the last look
    // that found none began, *seen when it was found (clock).
    bool waitForEnd(const QString &code, const QElapsedTimer &clock, qint64 *before, qint64 *seen, int msecs)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < msecs) {
            const qint64 looked = clock.elapsed();
            if (endWritten(code)) {
                *seen = clock.elapsed();
                return true;
            }
            *before = looked;
            QTest::qWait(10);
        }
        return false;
    }

private slots:
    // The candidate has typed the first keys of the typing test and
    // answered the judgement wrong, both saved. Then the room gets slow:
    // its disk syncs 150 ms late and 60 other candidates save as fast as
    // the room answers, a save waits seconds. Before the end (the time-up:
    // about a second before; the teacher's end: while its request waits
    // its turn, a few seconds before the room writes it) the candidate
    // types on and answers the judgement right; just after it,
    // types the last keys, answers the judgement wrong again and picks the
    // single choice. Nobody touches the page after that: it ends the exam
    // by itself and shows the score. The room holds and has scored what
    // was given before the end, however late it handled it; nothing given
    // after the end; the score page names the three questions answered
    // after the end: the single choice as not scored, the judgement and the
    // typing test as scored by what the room holds.
    void testAnswersBeforeTheEndAreKeptOnASlowRoom_data()
    {
        QTest::addColumn<QString>("end"); // "batch": 结束场次, "forced": 强制交卷, "time": the time-up
        QTest::newRow("end of the batch") << "batch";
        QTest::newRow("forced hand-in, the exam client not on the link") << "forced";
        QTest::newRow("time up by the room's count") << "time";
    }

    void testAnswersBeforeTheEndAreKeptOnASlowRoom()
    {
        QFETCH(QString, end);
        QTemporaryDir faults;
        QVERIFY(faults.isValid());
        QVERIFY(env->prepareServerFolder(true));
        readCandidates();
        scoreAtHandIn();
        QVERIFY(addOthers(kOthers));
        QMap<QString, QString> extra = ZvAppTestEnv::diskFaults(faults.path());
        if (end == "time") {
            // A one-minute exam, the room's count stepping every second.
            changeExamState("<examtime>60</examtime>", "<examtime>1</examtime>");
            extra.insert("ZV_STUDENT_STEP_MS", "1000");
        }
        startServer(extra);
        waitForPool();
        QElapsedTimer clock;
        clock.start();

        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        ZvTest::Browser browser;
        openPaper(browser, candidate);
        if (QTest::currentTestFailed())
            return;
        const QString answers = zvAnswerDbPath(guids.value(candidate.code));
        const QString typingQuestion = questionOfType(25, answers);
        const QString judgement = questionOfType(3, answers);
        const QString single = questionOfType(1, answers);
        QVERIFY(!typingQuestion.isEmpty() && !judgement.isEmpty() && !single.isEmpty());
        QString sample;
        const QString typing = typingField(browser, typingQuestion, &sample);
        QVERIFY2(!typing.isEmpty(), qPrintable(browser.error()));
        QCOMPARE(sample.size(), kSavedKeys + kKeysBefore + kKeysAfter);
        const QString right = option(browser, judgement, "T");
        const QString wrong = option(browser, judgement, "F");
        const QString pick = option(browser, single);
        QVERIFY2(!right.isEmpty() && !wrong.isEmpty() && !pick.isEmpty(), qPrintable(browser.error()));
        // The questions answered after the end, as the score page names them.
        const QString lost = numberOf(browser, single);
        QStringList kept = {numberOf(browser, judgement), numberOf(browser, typingQuestion)};
        std::sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QVERIFY(!lost.isEmpty() && !kept.contains(QString()));

        // Saved while the room is quick.
        QVERIFY2(browser.click(typing) && browser.sendKeys(typing, sample.left(kSavedKeys)) && browser.click(wrong),
                 qPrintable(browser.error()));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(browser, "saved-" + typingQuestion) + textOf(browser, "saved-" + judgement),
                                  QString("已保存已保存"), 30000);
        QCOMPARE(storedText(candidate.code, typingQuestion), sample.left(kSavedKeys));
        QCOMPARE(storedChoice(candidate.code, judgement), QString("F"));

        // The time-up: when the room's count reaches the minute. The others
        // start after the candidate: their time is up later.
        qint64 timeUp = -1;
        if (end == "time") {
            timeUp = timeUpAt(candidate.code, clock);
            QVERIFY(timeUp > 0);
        }
        const QList<OtherCandidates::Candidate> others = startOthers(kOthers);
        QCOMPARE(others.size(), kOthers);
        if (end == "time") {
            QVERIFY2(clock.elapsed() < timeUp - 12000, qPrintable(QString("%1 ms left").arg(timeUp - clock.elapsed())));
            QTest::qWait(int(qMax<qint64>(0, timeUp - 20000 - clock.elapsed())));
        }

        // The room gets slow.
        QFile slow(faults.path() + "/slow");
        QVERIFY(slow.open(QIODevice::WriteOnly) && slow.write(kSlowSyncMs) > 0);
        slow.close();
        OtherCandidates saving;
        saving.start(env->httpPort, others);
        qint64 late = -1;
        QTRY_VERIFY2_WITH_TIMEOUT((late = saving.recentReplyMs(2000)) >= kLateMs,
                                  qPrintable(QString("the room answers the others' saves in %1 ms").arg(late)), 60000);

        // The end, and the answers a moment before it.
        qint64 endBefore = 0, endSeen = 0; // the end between the two (clock)
        qint64 givenFrom = 0, givenUntil = 0;
        std::future<QByteArray> teacher;
        qint64 posted = -1;
        if (end == "time") {
            QVERIFY2(clock.elapsed() < timeUp - kAnswerAheadMs,
                     qPrintable(QString("%1 ms left with saves answered in %2 ms").arg(timeUp - clock.elapsed()).arg(late)));
            QTest::qWait(int(timeUp - kAnswerAheadMs - clock.elapsed()));
        } else {
            teacher = teacherEnds(end, candidate.code, 120000);
            posted = clock.elapsed();
            QVERIFY2(!waitForEnd(candidate.code, clock, &endBefore, &endSeen, int(qMax(kAnswerAfterMs, late / 2))),
                     qPrintable(QString("the end was written %1 ms after the teacher's request").arg(endSeen - posted)));
        }
        givenFrom = clock.elapsed();
        QVERIFY2(browser.sendKeys(typing, sample.mid(kSavedKeys, kKeysBefore)) && browser.click(right),
                 qPrintable(browser.error()));
        givenUntil = clock.elapsed();
        const int late2 = int(saving.recentReplyMs(2000));
        if (end == "time") {
            endBefore = timeUp - 50;
            endSeen = timeUp + 50;
            QTest::qWait(int(qMax<qint64>(0, endSeen + 200 - clock.elapsed())));
        } else {
            QVERIFY2(waitForEnd(candidate.code, clock, &endBefore, &endSeen, 60000), "the end was not written");
        }
        // After the end, before the page knows of it (unless its time
        // request came back with the end just then: no answer is taken).
        const qint64 afterFrom = clock.elapsed();
        const bool takesAnswers =
            browser.script("return !document.getElementById(arguments[0]).disabled;", {"typing-" + typingQuestion}).toBool();
        if (takesAnswers)
            QVERIFY2(browser.sendKeys(typing, sample.mid(kSavedKeys + kKeysBefore)) && browser.click(wrong)
                         && browser.click(pick),
                     qPrintable(browser.error()));
        const QString timing = QString("the room answered saves in %1 ms (%2 ms as the end was asked, %3 ms before it); "
                                       "the answers given %4..%5 ms before the end (written between %6 and %7 ms), "
                                       "the last ones %8 ms after it%9")
                                   .arg(late2)
                                   .arg(late)
                                   .arg(posted < 0 ? 0 : endSeen - posted)
                                   .arg(endBefore - givenUntil)
                                   .arg(endSeen - givenFrom)
                                   .arg(endBefore)
                                   .arg(endSeen)
                                   .arg(afterFrom - endSeen)
                                   .arg(takesAnswers ? "" : ": the page had ended the exam");
        qInfo().noquote() << timing;
        QVERIFY2(givenUntil <= endBefore - kBeforeMs, qPrintable(timing));

        // Nobody touches the page from here on.
        QTRY_VERIFY2_WITH_TIMEOUT(browser.currentUrl().contains("/student/score.html"),
                                  qPrintable(textOf(browser, "commitmsg") + browser.error() + "\n" + timing), kEndedMs);
        QTRY_VERIFY_WITH_TIMEOUT(handedIn(candidate.code).startsWith("2,"), 60000);
        saving.stop();
        if (teacher.valid())
            QVERIFY(!teacher.get().isEmpty());

        const QString typed = sample.left(kSavedKeys + kKeysBefore);
        const int score = 2 + ZvTest::typingScore(typed, sample);
        const QString stored = storedText(candidate.code, typingQuestion) + ' ' + storedChoice(candidate.code, judgement)
                               + ' ' + storedChoice(candidate.code, single);
        const QString scored = handedIn(candidate.code);
        QVERIFY2(stored == typed + " T " && scored == "2," + QString::number(score),
                 qPrintable(QString("given before the end: %1, T (score %2); stored (typing, judgement, single): %3; "
                                    "handed in (state,score): %4; %5")
                                .arg(typed)
                                .arg(score)
                                .arg(stored, scored, timing)));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(browser, "score"), QString::number(score), 30000);
        QCOMPARE(textOf(browser, "unsavedmsg"),
                 takesAnswers ? "第" + lost + "题的答案未能保存，未计入成绩。第" + kept.join("、")
                                    + "题最后一次作答未能保存，按已保存的答案计分。"
                              : QString());
        stopServer();
    }

    // On a room that answers at once: the candidate types on in the typing
    // test once the teacher has ended the exam, before the page knows of
    // it. The room refuses the keys' save and the page passes them over as
    // given after the end; it hands in, and the score page names the
    // question: scored by the text the room holds, which it shows.
    void testAnswerGivenAfterTheEndIsNamed_data()
    {
        QTest::addColumn<QString>("end"); // "batch": 结束场次, "forced": 强制交卷
        QTest::newRow("end of the batch") << "batch";
        QTest::newRow("forced hand-in, the exam client not on the link") << "forced";
    }

    void testAnswerGivenAfterTheEndIsNamed()
    {
        QFETCH(QString, end);
        startScoringRoom();
        waitForPool();
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        ZvTest::Browser browser;
        QString question, typing, sample;
        openTypingTest(browser, candidate, &question, &typing, &sample);
        if (QTest::currentTestFailed())
            return;
        const QString number = numberOf(browser, question);
        QVERIFY(!number.isEmpty());
        QVERIFY2(browser.click(typing) && browser.sendKeys(typing, sample.left(kSavedKeys)), qPrintable(browser.error()));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(browser, "saved-" + question), QString("已保存"), 30000);

        // The teacher's end; the room answers the teacher once the page
        // has handed in (强制交卷) or at once.
        std::future<QByteArray> teacher = teacherEnds(end, candidate.code, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(endWritten(candidate.code), 30000);
        QVERIFY2(browser.sendKeys(typing, sample.mid(kSavedKeys, kKeysBefore)), qPrintable(browser.error()));

        // Nobody touches the page from here on.
        QTRY_VERIFY2_WITH_TIMEOUT(browser.currentUrl().contains("/student/score.html"),
                                  qPrintable(textOf(browser, "commitmsg") + browser.error()), 60000);
        const QJsonObject told = resultOf(teacher.get());
        QVERIFY2(told.value("result").toBool() || end == "forced", qPrintable(QJsonDocument(told).toJson()));
        if (end == "forced")
            QCOMPARE(told.value("data").toObject().value("msg").toString(), QString("操作指令已发送。"));
        const int score = ZvTest::typingScore(sample.left(kSavedKeys), sample);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(browser, "score"), QString::number(score), 30000);
        QCOMPARE(textOf(browser, "unsavedmsg"), "第" + number + "题最后一次作答未能保存，按已保存的答案计分。");
        QCOMPARE(storedText(candidate.code, question), sample.left(kSavedKeys));
        QCOMPARE(handedIn(candidate.code), "2," + QString::number(score));
        stopServer();
    }
};

ZV_TEST(tst_BrowserEnd)
#include "tst_browserend.moc"
