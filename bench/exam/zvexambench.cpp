// A whole exam room at once against one ZVProxy: N simulated candidates
// log in, start, fetch their papers, save their answers, hand in (scored at
// once) and read their scores, all starting together. Prints the requests
// per second, p50/p99/max per endpoint, the errors, the time from the first
// login to the last paper, the longest wait of a candidate for a pool paper
// and the machine's load average.
//
//   zvexambench N [papermethod] [assess] [spread seconds]
//
// The room is the demo room with N candidates in a fresh copy of the
// program folder build/programs/ZVProxy/, whose ZVProxy is started from
// that folder as a school starts it;
// papermethod 1 (default) gives every candidate the whole paper (0 and 3
// draw papers from the pool by the paper rules, 4 one rule-drawn paper for
// all, other values one-question papers), assess 0 (default) scores every
// paper at hand-in. With a spread the
// candidates begin one after another over that many seconds instead of all
// at the same moment. The paper has 30 questions (choice, typing,
// operation); every candidate saves every choice answer. ZV_SYNC_DELAY_MS=n
// adds n ms to every sync of the server (a school's hard disk);
// ZV_PACED_SECONDS=n has every candidate, once it has its paper, save an
// answer every 10 s +- 20 % and ask the time every 30 s for n seconds
// instead of saving all answers at once (ZV_PACED_TIME_MS=n asks the time
// every n ms instead: a page that asks every second); with
// ZV_PACED_NOWRITE=1 those saves carry rule values only, which the server
// does not store. Paced
// candidates hand in together once all of them have stopped answering, as
// at the end of an exam. ZV_RELOADS=k instead times k room loads (the
// teacher starts the running batch again) of a room whose candidates have
// logged in and not started.
//
// ZV_END=time or ZV_END=batch instead runs the end of an exam: all N start
// together, save answers (every ZV_END_ANSWER_MS ms +- 50 %, 3000) and ask
// the time every second until the room ends the exam: the time-up of a
// one-minute exam, the starts ZV_END_PHASE_MS (10) after a whole second of
// the room's count so that every time-up falls in the same one (time), or
// the teacher's 结束场次 a minute after the start (batch; ZV_END_AFTER_S
// seconds). Then each sends the saves the page carries and hands in. Once
// the room has stopped, its answer databases and proxy.db are checked: the
// answer of each save taken is the one stored and scored, no answer given
// after the end is taken, each answer given before it is kept, every
// candidate is handed in once; and the saves sent before the end that were
// refused as after it are counted. ZV_PROXY_FOLDER runs another build's
// program folder (an older ZVProxy) instead of this build's.
#include "zvbenchfloor.h"
#include "zvdemopaper.h"
#include "zvdemoroom.h"
#include "zvkeyedfile_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTime>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One keep-alive connection of one candidate; a reply the server ends with
// the connection (or a failed send) reconnects for the next request.
class Client
{
public:
    explicit Client(quint16 port)
        : port(port)
    {
    }
    ~Client() { drop(); }

    // The reply body, or false when no whole reply came within 60 s.
    bool request(const QByteArray &bytes, QByteArray *body)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd < 0 && !connectNow())
                return false;
            if (sendAll(bytes)) {
                sent = Clock::now();
                if (readReply(body))
                    return true;
            }
            drop();
        }
        return false;
    }

    Clock::time_point sent; // the last request was written whole

private:
    bool connectNow()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            drop();
            return false;
        }
        return true;
    }
    void drop()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        buffer.clear();
    }
    bool sendAll(const QByteArray &bytes)
    {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    bool fill()
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            return false;
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, int(n));
        return true;
    }
    bool readReply(QByteArray *body)
    {
        int end;
        while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
            if (!fill())
                return false;
        }
        const QByteArray head = buffer.left(end).toLower();
        const int at = head.indexOf("content-length:");
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        while (buffer.size() < end + 4 + length) {
            if (!fill())
                return false;
        }
        *body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        if (head.contains("connection: close"))
            drop();
        return true;
    }

    quint16 port;
    int fd = -1;
    QByteArray buffer;
};

struct Sample
{
    std::string endpoint;
    double ms;
    bool ok;
    Clock::time_point at; // sent
};

struct Results
{
    std::mutex mutex;
    std::vector<Sample> samples;
    std::vector<std::string> errors;
    std::vector<double> poolWaits;
    int emptyPool = 0; // logins told the paper is still being made
    int questions = 0; // of the largest paper
    Clock::time_point firstLogin = Clock::time_point::max();
    Clock::time_point lastPaper = Clock::time_point::min();
    std::atomic<int> papers{0}; // candidates that have their paper
    std::atomic<int> answered{0}; // candidates done with their answers, or out
    int count = 0;                // candidates
};

QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
}

QByteArray post(const QByteArray &target, const QByteArray &body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One candidate's exam, as the exam page makes its requests.
void takeExam(quint16 port, const QByteArray &code, const QByteArray &password, Results *results,
              std::atomic<bool> *go, double delayMs, int pacedSeconds)
{
    Client client(port);
    bool arrived = false; // counted in results->answered
    const QByteArray account = "usercode=" + code + "&userpasswd=" + password;
    std::vector<Sample> mine;
    std::vector<std::string> errors;
    auto call = [&](const char *endpoint, const QByteArray &request, QByteArray *reply) {
        const Clock::time_point start = Clock::now();
        const bool answered = client.request(request, reply);
        mine.push_back({endpoint, msSince(start), answered, start});
        if (!answered)
            errors.push_back(std::string(endpoint) + ": no reply (" + code.toStdString() + ")");
        return answered;
    };
    auto expect = [&](const char *endpoint, const QByteArray &reply, bool good) {
        if (!good)
            errors.push_back(std::string(endpoint) + ": " + reply.left(120).toStdString() + " (" + code.toStdString() + ")");
        return good;
    };
    while (!go->load())
        std::this_thread::yield();
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delayMs));

    QByteArray reply;
    const Clock::time_point firstTry = Clock::now();
    // A candidate whose paper is still being made tries again.
    for (;;) {
        if (!call("loginuser.ashx", get("/loginuser.ashx?" + account), &reply))
            break;
        if (reply != QByteArray("ERR试卷正在生成请稍后。") || msSince(firstTry) > 60000)
            break;
        {
            std::lock_guard<std::mutex> lock(results->mutex);
            ++results->emptyPool;
        }
        QThread::msleep(100);
    }
    const double waited = msSince(firstTry);
    if (!expect("loginuser.ashx", reply, reply == "+OK/student/studentindex.html"))
        goto done;
    if (!call("createpaper.ashx", get("/student/createpaper.ashx?" + account), &reply)
        || !expect("createpaper.ashx", reply, reply == "+OK"))
        goto done;
    if (!call("Getstudenttime.ashx", get("/student/Getstudenttime.ashx?" + account), &reply)
        || !expect("Getstudenttime.ashx", reply, reply.startsWith("+OK")))
        goto done;
    if (!call("getpaperdata.ashx", get("/student/getpaperdata.ashx?" + account), &reply))
        goto done;
    {
        const Clock::time_point paperAt = Clock::now();
        const QJsonObject paper = QJsonDocument::fromJson(reply).object();
        const QJsonArray questions = paper.value("data").toObject().value("questionlist").toArray();
        if (!expect("getpaperdata.ashx", reply, paper.value("result").toString() == "true" && !questions.isEmpty()))
            goto done;
        {
            std::lock_guard<std::mutex> lock(results->mutex);
            results->firstLogin = std::min(results->firstLogin, firstTry);
            results->lastPaper = std::max(results->lastPaper, paperAt);
            ++results->papers;
            results->poolWaits.push_back(waited);
        }
        std::vector<QJsonObject> answered; // operation questions are answered in the exam client
        for (const QJsonValue &value : questions) {
            if (value.toObject().value("interactionType").toString().toInt() <= 3)
                answered.push_back(value.toObject());
        }
        {
            std::lock_guard<std::mutex> lock(results->mutex);
            results->questions = std::max(results->questions, int(questions.size()));
        }
        // ZV_PACED_NOWRITE=1: the paced saves send rule values only (htmlid
        // 101), which the server takes without storing: the same road
        // without the commit, for what the road alone costs.
        static const bool noWrite = qEnvironmentVariableIntValue("ZV_PACED_NOWRITE") > 0;
        auto save = [&](const QJsonObject &question) {
            const int type = question.value("interactionType").toString().toInt();
            const QByteArray answer = type == 1 ? "A" : type == 2 ? "A%2CB%2CD" : "1";
            const QByteArray kind = pacedSeconds > 0 && noWrite ? "101" : "102";
            return call("update.ashx", post("/student/update.ashx?" + account,
                                            "htmlid=" + kind + "&action=save&questionguid="
                                                + question.value("guid").toString().toUtf8() + "&answer=" + answer),
                        &reply)
                   && expect("update.ashx", reply, reply.contains("\"result\":true"));
        };
        if (pacedSeconds > 0) {
            // A candidate at a human pace: an answer every 10 s +- 20 %, the
            // time asked every 30 s.
            std::mt19937 random(uint(qHash(code)));
            std::uniform_real_distribution<double> pace(8000, 12000);
            const Clock::time_point end = paperAt + std::chrono::seconds(pacedSeconds);
            Clock::time_point nextSave = paperAt + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double, std::milli>(pace(random)));
            const int timeEveryMs = qEnvironmentVariableIntValue("ZV_PACED_TIME_MS");
            const auto timeEvery = std::chrono::milliseconds(timeEveryMs > 0 ? timeEveryMs : 30000);
            Clock::time_point nextTime = paperAt + timeEvery;
            size_t at = 0;
            for (;;) {
                const Clock::time_point next = std::min(nextSave, nextTime);
                if (next >= end)
                    break;
                std::this_thread::sleep_until(next);
                if (next == nextTime) {
                    // Told apart from the first, which starts the exam.
                    if (!call("Getstudenttime, paced", get("/student/Getstudenttime.ashx?" + account), &reply)
                        || !expect("Getstudenttime.ashx", reply, reply.startsWith("+OK")))
                        goto done;
                    nextTime += timeEvery;
                } else {
                    if (!answered.empty() && !save(answered[at++ % answered.size()]))
                        goto done;
                    nextSave += std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(pace(random)));
                }
            }
        } else {
            for (const QJsonObject &question : answered) {
                if (!save(question))
                    goto done;
            }
        }
    }
    if (pacedSeconds > 0) {
        // The exam's end: the hand-ins come once every candidate has stopped
        // answering, not among the last answers of the others.
        ++results->answered;
        arrived = true;
        const Clock::time_point until = Clock::now() + std::chrono::seconds(120);
        while (results->answered.load() < results->count && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!call("commitpaper.ashx", get("/student/commitpaper.ashx?" + account), &reply)
        || !expect("commitpaper.ashx", reply, reply.contains("\"result\":true")))
        goto done;
    if (call("GetScore.ashx", get("/student/GetScore.ashx?" + account), &reply))
        expect("GetScore.ashx", reply, reply.startsWith("+OKSCORE"));
done:
    if (!arrived)
        ++results->answered;
    std::lock_guard<std::mutex> lock(results->mutex);
    results->samples.insert(results->samples.end(), mine.begin(), mine.end());
    results->errors.insert(results->errors.end(), errors.begin(), errors.end());
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

QString loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : QString("?");
}

// A port free on every address, probed as the room server binds its ports
// (IPv4, any address): a port another program holds on one address only
// (127.0.0.2, say) is not taken.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

// Another program holds port, so that the room server cannot listen on it:
// nothing answers on 127.0.0.1 and a bind as the server's (any address,
// SO_REUSEADDR) is refused. The bind without a listen takes nothing from a
// server about to listen.
bool heldByAnother(quint16 port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0)
        return false;
    const bool answers = ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(client);
    if (answers)
        return false;
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return false;
    const int on = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool refused = ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(probe);
    return refused;
}

// The demo room with N candidates, the paper method, assess and the exam's length given.
bool writeRoom(const QString &folder, quint16 port, const QString &package, int count, int method, int assess,
               int examMinutes = 60)
{
    QString error;
    if (!ZvDemoRoom::writeDemoRoom(folder, port, package, &error, QString(), 1, examMinutes)) {
        std::fprintf(stderr, "room: %s\n", qPrintable(error));
        return false;
    }
    ZvDemoRoom::KeyedFile db(folder + "/proxy.db");
    db.run("begin");
    db.run("update Examination_examrtactics set examstate=replace(replace(examstate,'<assess>1</assess>',?),"
           "'<papermethod>1</papermethod>',?)",
           {QString("<assess>%1</assess>").arg(assess), QString("<papermethod>%1</papermethod>").arg(method)});
    // The exam paper of a school: 30 questions, 10 single-choice, 9
    // multiple-choice and 9 judgement (copies of the demo's), the demo's
    // typing question and its Word question (one operation question).
    db.run("update Examination_examrtactics set paperinfo=replace(replace(replace(replace(paperinfo,"
           "'{\"interactiontype\":1,\"sigqcount\":1,', '{\"interactiontype\":1,\"sigqcount\":10,'),"
           "'{\"interactiontype\":2,\"sigqcount\":1,', '{\"interactiontype\":2,\"sigqcount\":9,'),"
           "'{\"interactiontype\":3,\"sigqcount\":1,', '{\"interactiontype\":3,\"sigqcount\":9,'),"
           "',{\"interactiontype\":26,\"sigqcount\":1,\"knowledgeguid\":\"\"}', '')");
    db.run("create temp table network as select Zizezizidi_AssessmentItem_guid as guid from Zizezizidi_AssessmentItem "
           "where Zizezizidi_AssessmentItem_interactionType = 26");
    db.run("delete from Zizezizidi_RUDRuleItem where FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid in (select guid from network)");
    db.run("delete from Zizezizidi_RUDMaterial where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid in (select guid from network)");
    db.run("delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid in (select guid from network)");
    db.run("drop table network");
    db.run("create temp table base as select * from Zizezizidi_AssessmentItem "
           "where Zizezizidi_AssessmentItem_interactionType between 1 and 3");
    for (int copy = 1; copy <= 9; ++copy) {
        // Upper case, as guids are: the paper keeps its question guids in
        // upper case and the hand-in scores a question found by its guid.
        const QString suffix = QString("-C%1").arg(copy);
        db.run("create temp table q as select * from base where Zizezizidi_AssessmentItem_interactionType <= ?",
               {copy < 9 ? 3 : 1});
        db.run("create temp table o as select * from Zizezizidi_Option "
               "where FK_Zizezizidi_AssessmentItem_Option_Guid in (select Zizezizidi_AssessmentItem_guid from q)");
        db.run("update q set Zizezizidi_AssessmentItem_guid = Zizezizidi_AssessmentItem_guid || ?, "
               "Zizezizidi_AssessmentItem_sortID = Zizezizidi_AssessmentItem_sortID + ?",
               {suffix, 10 * copy});
        db.run("update o set Zizezizidi_Option_guid = Zizezizidi_Option_guid || ?1, "
               "FK_Zizezizidi_AssessmentItem_Option_Guid = FK_Zizezizidi_AssessmentItem_Option_Guid || ?1",
               {suffix});
        db.run("insert into Zizezizidi_AssessmentItem select * from q");
        db.run("insert into Zizezizidi_Option select * from o");
        db.run("drop table q");
        db.run("drop table o");
    }
    db.run("drop table base");
    db.run("delete from Examination_Student");
    for (int i = 0; i < count; ++i) {
        db.run("insert into Examination_Student (Examination_Student_guid, Examination_Student_code, "
               "Examination_Student_pass, Examination_Student_name, Examination_Student_examBatchGuid, "
               "FK_Examination_MachineRoom_Student_Guid, FK_Examination_School_Student_Guid) "
               "select ?, ?, ?, ?, Examination_ExamBatch_guid, FK_Examination_MachineRoom_Student_Guid, "
               "FK_Examination_School_Student_Guid from Examination_ExamBatch, "
               "(select Examination_MachineRoom_guid as FK_Examination_MachineRoom_Student_Guid, "
               "FK_Examination_School_MachineRoom_Guid as FK_Examination_School_Student_Guid from Examination_MachineRoom)",
               {QString("B%1").arg(i, 7, 10, QChar('0')) + "-0000-4000-8000-000000000000", QString("b%1").arg(i, 4, 10, QChar('0')),
                QString("p%1").arg(i), QString("考生%1").arg(i)});
    }
    db.run("commit");
    if (!db.ok())
        std::fprintf(stderr, "room: %s\n", qPrintable(db.error));
    return db.ok();
}

int countPool(const QString &folder)
{
    return QDir(folder + "/zvproxydata/dbback").entryList({"*.bak"}, QDir::Files).size();
}

// ZV_RELOADS=k: every candidate logs in (a paper each, not started), then
// the teacher starts the running batch again k times (a room load, as the
// teacher's 开始 makes it), each timed. True when every step answered.
bool reloadWaitingRoom(quint16 port, const QString &folder, int count, int reloads)
{
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> logins;
    for (int t = 0; t < 16; ++t) {
        logins.emplace_back([&] {
            Client client(port);
            for (int i; (i = next++) < count;) {
                const QByteArray account = QString("usercode=b%1&userpasswd=p%2").arg(i, 4, 10, QChar('0')).arg(i).toUtf8();
                QByteArray reply;
                for (int attempt = 0; attempt < 600; ++attempt) {
                    if (!client.request(get("/loginuser.ashx?" + account), &reply) || reply != "ERR试卷正在生成请稍后。")
                        break;
                    QThread::msleep(100);
                }
                if (reply != "+OK/student/studentindex.html")
                    ++failed;
            }
        });
    }
    for (std::thread &login : logins)
        login.join();
    const int papers = QDir(folder + "/zvproxydata/db").entryList({"*.db"}, QDir::Files).size();
    std::printf("candidates %d logged in, not started (%d failed): %d answer databases\n", count, failed.load(), papers);
    QString batch;
    {
        ZvDemoRoom::KeyedFile db(folder + "/proxy.db");
        batch = db.value("select Examination_ExamBatch_guid from Examination_ExamBatch where "
                         "Examination_ExamBatch_activate=1");
    }
    const ZvDemoRoom::Account teacher = ZvDemoRoom::teacher();
    const QByteArray body = "usercode=" + teacher.code.toUtf8() + "&userpasswd=" + teacher.password.toUtf8()
                            + "&batchtype=1&BatchGuid=" + batch.toUtf8();
    Client client(port);
    std::vector<double> times;
    bool answered = !batch.isEmpty() && failed.load() == 0;
    for (int n = 0; n < reloads && answered; ++n) {
        QByteArray reply;
        const Clock::time_point start = Clock::now();
        answered = client.request(post("/teacher/editbatch.ashx", body), &reply) && reply.contains("\"result\":true");
        times.push_back(msSince(start));
        std::printf("reload %d: %.0f ms%s\n", n + 1, times.back(), answered ? "" : qPrintable(" " + QString::fromUtf8(reply.left(120))));
        // The candidates log in again, as they do at the start page.
        if (answered && n + 1 < reloads) {
            next = 0;
            std::vector<std::thread> again;
            for (int t = 0; t < 16; ++t) {
                again.emplace_back([&] {
                    Client one(port);
                    QByteArray login;
                    for (int i; (i = next++) < count;)
                        one.request(get("/loginuser.ashx?"
                                        + QString("usercode=b%1&userpasswd=p%2").arg(i, 4, 10, QChar('0')).arg(i).toUtf8()),
                                    &login);
                });
            }
            for (std::thread &login : again)
                login.join();
        }
    }
    const int setAside = QDir(folder + "/resetback").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    std::printf("reload of %d waiting candidates: median %.0f ms, max %.0f ms over %zu; %d folders set aside\n", count,
                percentile(times, 0.5), times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()), times.size(),
                setAside);
    return answered;
}


// ---- The end of an exam (ZV_END=time, ZV_END=batch) --------------------------
// Every candidate logs in, fetches its paper and waits; all start together
// (their first time request), then each gives an answer now and then and
// saves it at once (update.ashx as paper.js sends it) and asks the time
// every second, until the room tells it of the end: the time-up of a
// one-minute exam (time), or the teacher's 结束场次 a minute after the start
// (batch). Then it sends what the page carries ("handin=1" with "age": for
// a save refused as after the end, the answer last given before the end,
// taken as the reply's arrival less its "ended") and hands in. Moments are
// ms of the steady clock, the one the room's ZvTick counts.

double tickMs(Clock::time_point at)
{
    return std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
}

double nowMs()
{
    return tickMs(Clock::now());
}

Clock::time_point atMs(double ms)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

// A choice question of a candidate's paper.
struct EndQuestion
{
    QByteArray guid;
    int type = 0;
    QStringList options; // the option ids in the page's order (choice and multiple choice)
    QString initial;     // the answer the paper came with
};

// One request of a candidate.
struct EndRequest
{
    enum Kind { Time, Save, Carried, HandIn } kind = Time;
    int question = -1;
    QString value;
    double given = 0; // the answer was given
    double sent = 0;  // the request was written whole
    double back = 0;  // its reply came; 0 for none
    QByteArray reply;
    bool ok = false;   // taken, a time answer, handed in
    bool end = false;  // answered with the end
    qint64 ended = -1; // the end refusal's "ended"
    int remaining = -1; // a time answer's seconds
};

struct EndCandidate
{
    QByteArray code;
    QByteArray account; // "usercode=..&userpasswd=.."
    std::vector<EndQuestion> questions;
    std::mutex mutex; // the members below
    std::condition_variable wake;
    std::vector<EndRequest> requests;
    bool paper = false;   // it has its paper
    bool started = false; // a time answer came
    bool told = false;    // told of the end (or of a hand-in by the room)
    bool stop = false;    // the time requests end
};

struct EndRun
{
    quint16 port = 0;
    double answerMs = 3000; // the mean pause between two answers
    int timeMs = 1000;      // between two time requests
    double deadline = 0;    // no candidate answers past it
    std::mutex mutex;
    std::condition_variable start;
    int ready = 0; // candidates done with their papers (or failed)
    bool go = false;
};

const QString kTimeUpText = QStringLiteral("考试时间已到");
const QString kEndedText = QStringLiteral("考试已结束");
const QString kHandedInText = QStringLiteral("你已经交卷");

bool isEnd(const QString &message)
{
    return message == kTimeUpText || message == kEndedText;
}

void record(EndCandidate &c, const EndRequest &request)
{
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.requests.push_back(request);
        c.started = c.started || (request.kind == EndRequest::Time && request.ok);
        c.told = c.told || request.end
                 || (request.kind != EndRequest::HandIn && request.reply.contains(kHandedInText.toUtf8()));
    }
    c.wake.notify_all();
}

// Login, paper and the choice questions, as the existing candidates fetch them.
bool fetchPaper(Client &client, EndCandidate &c)
{
    QByteArray reply;
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (!client.request(get("/loginuser.ashx?" + c.account), &reply) || reply != "ERR试卷正在生成请稍后。")
            break;
        QThread::msleep(100);
    }
    if (reply != "+OK/student/studentindex.html"
        || !client.request(get("/student/createpaper.ashx?" + c.account), &reply) || reply != "+OK"
        || !client.request(get("/student/getpaperdata.ashx?" + c.account), &reply))
        return false;
    const QJsonObject paper = QJsonDocument::fromJson(reply).object();
    for (const QJsonValue &value : paper.value("data").toObject().value("questionlist").toArray()) {
        const QJsonObject question = value.toObject();
        EndQuestion one;
        one.type = question.value("interactionType").toString().toInt();
        if (one.type < 1 || one.type > 3)
            continue; // operation and typing questions are answered elsewhere
        one.guid = question.value("guid").toString().toUtf8();
        one.initial = question.value("answer").toString();
        const QJsonArray options =
            QJsonDocument::fromJson("[" + question.value("optionlist").toString().toUtf8() + "]").array();
        for (const QJsonValue &option : options)
            one.options << option.toObject().value("guid").toVariant().toString();
        if (one.type == 3)
            one.options = QStringList{"T", "F"};
        if (one.options.size() >= 2)
            c.questions.push_back(one);
    }
    return !c.questions.empty();
}

// Getstudenttime.ashx every second (JQ's clock asks so) until the end.
void askTime(const EndRun &run, EndCandidate &c)
{
    Client client(run.port);
    double next = nowMs();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(c.mutex);
            c.wake.wait_until(lock, atMs(next), [&] { return c.stop || c.told; });
            if (c.stop || c.told)
                return;
        }
        EndRequest request;
        request.kind = EndRequest::Time;
        const bool answered = client.request(
            get("/student/Getstudenttime.ashx?" + c.account + "&_=" + QByteArray::number(qint64(nowMs()))), &request.reply);
        request.back = answered ? nowMs() : 0;
        request.sent = answered ? tickMs(client.sent) : nowMs();
        if (answered && request.reply.startsWith("+OK")) {
            request.ok = true;
            request.remaining = request.reply.mid(3).toInt();
        }
        request.end = answered && isEnd(QString::fromUtf8(request.reply.mid(3)));
        record(c, request);
        next = std::max(next + run.timeMs, nowMs());
    }
}

// An answer other than the one given last to the question.
QString answerOf(const EndQuestion &question, std::mt19937 &random, const QString &last)
{
    for (;;) {
        QString value;
        if (question.type == 2) {
            QStringList picked;
            for (const QString &option : question.options) {
                if (random() % 2)
                    picked << option;
            }
            value = picked.isEmpty() ? question.options.at(int(random() % uint(question.options.size())))
                                     : picked.join(',');
        } else {
            value = question.options.at(int(random() % uint(question.options.size())));
        }
        if (value != last)
            return value;
    }
}

// One candidate to the end of its exam: its answers on one connection, one
// save at a time, its time requests on another.
void sitToTheEnd(EndRun &run, EndCandidate &c)
{
    Client client(run.port);
    const bool paper = fetchPaper(client, c);
    {
        std::unique_lock<std::mutex> lock(run.mutex);
        c.paper = paper;
        ++run.ready;
        run.start.notify_all();
        run.start.wait(lock, [&] { return run.go; });
    }
    if (!paper)
        return;
    std::thread timer(askTime, std::cref(run), std::ref(c));
    std::mt19937 random(uint(qHash(c.code)));
    std::uniform_real_distribution<double> pause(run.answerMs * 0.5, run.answerMs * 1.5);
    struct Given {
        int question;
        QString value;
        double at;
        int tries;
    };
    std::vector<std::vector<Given>> given(c.questions.size()); // given and not stored, oldest first
    std::vector<QString> last(c.questions.size());
    std::deque<Given> carry; // for the hand-in
    auto save = [&](const Given &answer) {
        EndRequest request;
        request.question = answer.question;
        request.value = answer.value;
        request.given = answer.at;
        bool carried;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            carried = c.told;
        }
        request.kind = carried ? EndRequest::Carried : EndRequest::Save;
        QByteArray target = "/student/update.ashx?" + c.account;
        if (carried)
            target += "&handin=1&age=" + QByteArray::number(std::max<qint64>(0, qint64(nowMs() - answer.at)));
        const EndQuestion &question = c.questions[size_t(answer.question)];
        const bool answered = client.request(
            post(target, "htmlid=102&action=save&questionguid=" + QUrl::toPercentEncoding(question.guid)
                             + "&answer=" + QUrl::toPercentEncoding(answer.value)),
            &request.reply);
        request.back = answered ? nowMs() : 0;
        request.sent = answered ? tickMs(client.sent) : nowMs();
        const QJsonObject doc = QJsonDocument::fromJson(request.reply).object();
        const QJsonObject data = doc.value("data").toObject();
        request.ok = doc.value("result").toBool();
        request.end = !request.ok && isEnd(data.value("msg").toString());
        if (request.end && data.contains("ended"))
            request.ended = qint64(data.value("ended").toDouble());
        record(c, request);
        std::vector<Given> &list = given[size_t(answer.question)];
        if (request.ok) {
            list.erase(std::remove_if(list.begin(), list.end(), [&](const Given &g) { return g.at <= answer.at; }),
                       list.end());
        } else if (request.end) {
            // The page's rule: the end was the reply's arrival less "ended";
            // the answer last given before it is carried (after a carried
            // save refused, one given before that one).
            const double cutoff = request.ended >= 0 ? request.back - double(request.ended) : -1e300;
            const Given *pick = nullptr;
            for (auto it = list.rbegin(); it != list.rend() && !pick; ++it) {
                if (it->at < cutoff && (!carried || it->at < answer.at))
                    pick = &*it;
            }
            const std::vector<Given> kept = pick ? std::vector<Given>{*pick} : std::vector<Given>{};
            list = kept;
            if (!kept.empty())
                carry.push_back(kept.front());
        } else if (!data.value("msg").toString().contains(kHandedInText) && answer.tries < 3) {
            // Not saved (the page keeps it and sends it again).
            Given again = answer;
            ++again.tries;
            carry.push_back(again);
        }
    };

    {
        std::unique_lock<std::mutex> lock(c.mutex);
        c.wake.wait_until(lock, atMs(run.deadline), [&] { return c.started || c.told; });
    }
    double next = nowMs() + std::uniform_real_distribution<double>(0, run.answerMs)(random);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(c.mutex);
            c.wake.wait_until(lock, atMs(std::min(next, run.deadline)), [&] { return c.told; });
            if (c.told || nowMs() >= run.deadline)
                break;
        }
        const int q = int(random() % uint(c.questions.size()));
        const Given answer{q, answerOf(c.questions[size_t(q)], random, last[size_t(q)]), nowMs(), 0};
        last[size_t(q)] = answer.value;
        given[size_t(q)].push_back(answer);
        save(answer);
        next += pause(random);
    }
    {
        // No answer from here on; the page's hand-in.
        std::lock_guard<std::mutex> lock(c.mutex);
        c.told = true;
    }
    c.wake.notify_all();
    while (!carry.empty()) {
        const Given answer = carry.front();
        carry.pop_front();
        save(answer);
    }
    // The end's hand-in is tried again until it lands, as the page does.
    for (int attempt = 0; attempt < 40; ++attempt) {
        EndRequest request;
        request.kind = EndRequest::HandIn;
        const bool answered = client.request(get("/student/commitpaper.ashx?" + c.account + "&kind=1&_="
                                                 + QByteArray::number(qint64(nowMs()))),
                                             &request.reply);
        request.back = answered ? nowMs() : 0;
        request.sent = answered ? tickMs(client.sent) : nowMs();
        request.ok = QJsonDocument::fromJson(request.reply).object().value("result").toBool();
        record(c, request);
        if (request.ok)
            break;
        QThread::msleep(3000);
    }
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.stop = true;
    }
    c.wake.notify_all();
    timer.join();
}

// A whole second of the room's count, on which every time-up lies: a
// candidate apart starts and asks the time until its seconds left go
// down. The window of that moment (ms, some 10 ms wide), or {0, 0}.
std::pair<double, double> countSecond(quint16 port, const QByteArray &account)
{
    Client client(port);
    QByteArray reply;
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (!client.request(get("/loginuser.ashx?" + account), &reply) || reply != "ERR试卷正在生成请稍后。")
            break;
        QThread::msleep(100);
    }
    if (reply != "+OK/student/studentindex.html" || !client.request(get("/student/createpaper.ashx?" + account), &reply)
        || reply != "+OK")
        return {0, 0};
    int before = -1;
    double sentBefore = 0;
    for (int ask = 0; ask < 300; ++ask) {
        if (!client.request(get("/student/Getstudenttime.ashx?" + account), &reply) || !reply.startsWith("+OK"))
            return {0, 0};
        const int left = reply.mid(3).toInt();
        if (before >= 0 && left < before)
            return {std::floor(sentBefore), std::ceil(nowMs())};
        before = left;
        sentBefore = tickMs(client.sent);
        QThread::msleep(10);
    }
    return {0, 0};
}

// Where a candidate's end lies, as its replies place it: [lo, hi] (ms).
struct EndBounds
{
    double lo = -1e300;
    double hi = 1e300;
    const EndRequest *loFrom = nullptr; // the replies that set them
    const EndRequest *hiFrom = nullptr;
    bool known() const { return lo <= hi && hi - lo < 2000; }
    double mid() const { return (lo + hi) / 2; }
};

// What a reply takes at most from the room's "ended" to its arrival, when
// the replies only place the end within a wider window.
constexpr double kReplyWayMs = 5;

// An end refusal's "ended" places the end between the request's arrival and
// its reply, less "ended" (the room's ticks are whole ms).
std::pair<double, double> endedWindow(const EndRequest &r)
{
    return {std::floor(r.sent) - double(r.ended) - 1, std::floor(r.back) - double(r.ended) + 1};
}

EndBounds boundsOf(const EndCandidate &c, bool timeUp, double teacherSent, double teacherBack)
{
    EndBounds b;
    if (!timeUp && teacherBack > 0) {
        b.lo = teacherSent;
        b.hi = teacherBack;
    }
    auto after = [&](double at, const EndRequest &r) {
        if (at > b.lo) {
            b.lo = at;
            b.loFrom = &r;
        }
    };
    auto before = [&](double at, const EndRequest &r) {
        if (at < b.hi) {
            b.hi = at;
            b.hiFrom = &r;
        }
    };
    for (const EndRequest &r : c.requests) {
        if (r.back == 0)
            continue;
        if (r.kind == EndRequest::Time && r.ok) {
            // In the exam when the room answered (its ticks are whole ms);
            // with more than the room's floor of 10 s left, the end is that
            // many whole seconds on.
            after(r.sent - 1, r);
            if (timeUp && r.remaining > 10)
                after(r.sent - 1 + (r.remaining - 1) * 1000.0, r);
            if (timeUp && r.remaining >= 10)
                before(r.back + r.remaining * 1000.0, r);
        }
        if (r.end)
            before(r.back, r);
        if (r.end && r.ended >= 0) {
            const auto window = endedWindow(r);
            after(window.first, r);
            before(window.second, r);
        }
    }
    return b;
}

// The time-up of every candidate lies on one grid of whole seconds (the
// room counts whole seconds from its count's start): the phase within the
// second that the most end refusals agree on, [from, to] ms past a whole
// second of the steady clock; to - from >= 1000 when none tells.
std::pair<int, int> gridOf(const std::vector<std::unique_ptr<EndCandidate>> &candidates,
                           std::pair<double, double> probed, int *agreeing, int *windows)
{
    std::vector<int> cover(1000, 0);
    *windows = 0;
    auto add = [&](std::pair<double, double> window) {
        if (window.second - window.first >= 999)
            return;
        ++*windows;
        for (qint64 m = qint64(window.first); m <= qint64(window.second); ++m)
            ++cover[size_t(((m % 1000) + 1000) % 1000)];
    };
    if (probed.second > 0)
        add(probed);
    for (const auto &c : candidates) {
        for (const EndRequest &r : c->requests) {
            if (r.end && r.ended >= 0 && r.back != 0)
                add(endedWindow(r));
        }
    }
    const int most = *std::max_element(cover.begin(), cover.end());
    *agreeing = most;
    if (most == 0)
        return {0, 1000};
    // The longest run at the most, around the circle.
    int best = -1;
    int bestLength = 0;
    for (int start = 0; start < 1000; ++start) {
        if (cover[size_t(start)] != most || cover[size_t((start + 999) % 1000)] == most)
            continue;
        int length = 0;
        while (length < 1000 && cover[size_t((start + length) % 1000)] == most)
            ++length;
        if (length > bestLength) {
            best = start;
            bestLength = length;
        }
    }
    if (best < 0)
        return {0, 1000};
    return {best, best + bestLength - 1};
}

// The answers, scores and hand-ins the room holds after the run.
struct Held
{
    struct Row {
        QString answer;
        double score = 0;
    };
    std::map<QString, Row> answers; // by question guid (upper case)
    int dbstate = 0;
    double score = -1;
    int handIns = 0; // "uploadscore" rows
};

std::vector<QStringList> rowsOf(ZvDemoRoom::KeyedFile &db, const char *sql)
{
    std::vector<QStringList> rows;
    const QString text = db.value(sql);
    if (text.isEmpty())
        return rows;
    for (const QString &line : text.split(QChar(0x1e)))
        rows.push_back(line.split(QChar(0x1f)));
    return rows;
}

QSet<QString> choicesOf(QString text)
{
    text.remove(' ');
    QSet<QString> choices;
    for (const QString &part : text.trimmed().toLower().split(',')) {
        if (!part.trimmed().isEmpty())
            choices.insert(part.trimmed());
    }
    return choices;
}

bool sameAnswer(int type, const QString &a, const QString &b)
{
    return type == 2 ? choicesOf(a) == choicesOf(b) : a.trimmed().toLower() == b.trimmed().toLower();
}

std::string latencies(std::vector<double> values)
{
    if (values.empty())
        return "none";
    return QString("%1 (p50 %2 ms, p99 %3 ms, max %4 ms)")
        .arg(values.size())
        .arg(percentile(values, 0.5), 0, 'f', 1)
        .arg(percentile(values, 0.99), 0, 'f', 1)
        .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 1)
        .toStdString();
}

int envInt(const char *name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// The whole run: candidates to the end of their exam, the teacher's
// 结束场次 for batch; the room stopped, then read and checked. True when
// every check held and every request was answered.
bool endOfExam(QProcess &server, const QString &folder, quint16 port, int count, bool timeUp, int examMinutes)
{
    EndRun run;
    run.port = port;
    run.answerMs = envInt("ZV_END_ANSWER_MS", 3000);
    const int endAfter = envInt("ZV_END_AFTER_S", 60);
    QString batch;
    {
        ZvDemoRoom::KeyedFile db(folder + "/proxy.db");
        batch = db.value("select Examination_ExamBatch_guid from Examination_ExamBatch where "
                         "Examination_ExamBatch_activate=1");
    }
    std::vector<std::unique_ptr<EndCandidate>> candidates;
    for (int i = 0; i < count; ++i) {
        candidates.emplace_back(new EndCandidate);
        candidates.back()->code = QString("b%1").arg(i, 4, 10, QChar('0')).toUtf8();
        candidates.back()->account = "usercode=" + candidates.back()->code + "&userpasswd=p" + QByteArray::number(i);
    }
    std::vector<std::thread> threads;
    run.deadline = 1e300;
    for (auto &c : candidates)
        threads.emplace_back(sitToTheEnd, std::ref(run), std::ref(*c));
    const double papersFrom = nowMs();
    {
        std::unique_lock<std::mutex> lock(run.mutex);
        run.start.wait(lock, [&] { return run.ready == count; });
    }
    const double papersTook = nowMs() - papersFrom;
    // The starts take a few hundred ms: they begin ZV_END_PHASE_MS (10)
    // after a whole second of the room's count, so that every time-up falls
    // on the same one, 60 on (each candidate then asks the time in the phase
    // it started in, as JQ's clock reaches 00:00:00).
    std::pair<double, double> probed{0, 0};
    if (timeUp) {
        const QString apart = QString("usercode=b%1&userpasswd=p%2").arg(count, 4, 10, QChar('0')).arg(count);
        probed = countSecond(port, apart.toUtf8());
        if (probed.second > 0) {
            double at = probed.second + envInt("ZV_END_PHASE_MS", 10);
            while (at < nowMs() + 50)
                at += 1000;
            std::this_thread::sleep_until(atMs(at));
        }
    }
    const QString loadBefore = loadAverage();
    const double processorBefore = ZvBenchFloor::processorSeconds(server.processId());
    const double start = nowMs();
    const double plannedEnd = start + (timeUp ? examMinutes * 60000.0 : endAfter * 1000.0);
    run.deadline = plannedEnd + 60000;
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.go = true;
    }
    run.start.notify_all();
    std::this_thread::sleep_until(atMs(plannedEnd - 5000));
    const double processorBeforeEnd = ZvBenchFloor::processorSeconds(server.processId());
    // 结束场次 as the teacher page posts it, amid the time requests of that
    // second (each candidate asks in the phase it started in).
    double teacherAt = plannedEnd;
    if (!timeUp) {
        double first = 1e300;
        double last = -1e300;
        for (const auto &c : candidates) {
            std::lock_guard<std::mutex> lock(c->mutex);
            if (!c->requests.empty() && c->requests.front().kind == EndRequest::Time) {
                first = std::min(first, c->requests.front().sent);
                last = std::max(last, c->requests.front().sent);
            }
        }
        if (first <= last)
            teacherAt = first + endAfter * 1000.0 + (last - first) / 2;
    }
    std::this_thread::sleep_until(atMs(teacherAt));
    double teacherSent = 0;
    double teacherBack = 0;
    QByteArray teacherReply;
    if (!timeUp) {
        const ZvDemoRoom::Account teacher = ZvDemoRoom::teacher();
        Client client(port);
        if (client.request(post("/teacher/editbatch.ashx", "usercode=" + teacher.code.toUtf8() + "&userpasswd="
                                                               + teacher.password.toUtf8() + "&batchtype=2&BatchGuid="
                                                               + batch.toUtf8()),
                           &teacherReply)) {
            teacherBack = nowMs();
            teacherSent = tickMs(client.sent);
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    const double finished = nowMs();
    const double processorAtHandIns = ZvBenchFloor::processorSeconds(server.processId());
    const QString loadAfter = loadAverage();
    // Two passes of the room's watch: a hand-in it would add comes now.
    QThread::msleep(7000);
    ::kill(pid_t(server.processId()), SIGTERM);
    server.waitForFinished(60000);

    // What the room holds.
    std::map<QString, std::pair<QString, double>> keys; // question: key, full score
    std::map<QByteArray, Held> held;
    {
        ZvDemoRoom::KeyedFile db(folder + "/proxy.db");
        for (const QStringList &row :
             rowsOf(db, "select group_concat(upper(Zizezizidi_AssessmentItem_guid) || char(31) || "
                        "ifnull(Zizezizidi_AssessmentItem_answer,'') || char(31) || ifnull(Zizezizidi_AssessmentItem_score,0), "
                        "char(30)) from Zizezizidi_AssessmentItem"))
            keys[row.value(0)] = {row.value(1), row.value(2).toDouble()};
        for (const QStringList &row :
             rowsOf(db, "select group_concat(Examination_Student_code || char(31) || Examination_Student_guid || char(31) || "
                        "ifnull(Examination_Student_dbstate,0) || char(31) || ifnull(Examination_Student_score,-1) || "
                        "char(31) || (select count(*) from RuRA_Message_Message where RuRA_Message_Message_guid="
                        "Examination_Student_guid and RuRA_Message_Message_to='uploadscore'), char(30)) "
                        "from Examination_Student")) {
            Held &one = held[row.value(0).toUtf8()];
            one.dbstate = row.value(2).toInt();
            one.score = row.value(3).toDouble();
            one.handIns = row.value(4).toInt();
            ZvDemoRoom::KeyedFile answers(folder + "/zvproxydata/db/" + row.value(1).toUpper() + ".db");
            for (const QStringList &item :
                 rowsOf(answers, "select group_concat(upper(Zizezizidi_AssessmentItem_guid) || char(31) || "
                                 "ifnull(Zizezizidi_AssessmentItem_answer,'') || char(31) || "
                                 "ifnull(Zizezizidi_AssessmentItem_score,0), char(30)) from Zizezizidi_AssessmentItem"))
                one.answers[item.value(0)] = {item.value(1), item.value(2).toDouble()};
        }
    }
    QFile logFile(folder + "/log.txt");
    int roomHandIns = 0;
    if (logFile.open(QIODevice::ReadOnly))
        roomHandIns = QString::fromUtf8(logFile.readAll()).count(QStringLiteral("已由服务器交卷"));

    // Where each candidate's end lies.
    int agreeing = 0;
    int windows = 0;
    const std::pair<int, int> grid =
        timeUp ? gridOf(candidates, probed, &agreeing, &windows) : std::pair<int, int>{0, 1000};
    const bool gridKnown = timeUp && grid.second - grid.first < 500;
    std::vector<EndBounds> bounds;
    int offGrid = 0;
    std::map<qint64, int> seconds; // candidates by the whole second their end lies on
    for (const auto &c : candidates) {
        EndBounds b = boundsOf(*c, timeUp, teacherSent, teacherBack);
        if (gridKnown && b.known()) {
            int matches = 0;
            qint64 second = 0;
            EndBounds snapped = b;
            for (qint64 k = qint64(std::floor(b.lo / 1000.0)) - 1; k <= qint64(std::ceil(b.hi / 1000.0)) + 1; ++k) {
                const double from = double(k * 1000 + grid.first) - 1;
                const double to = double(k * 1000 + grid.second) + 1;
                if (to < b.lo || from > b.hi)
                    continue;
                ++matches;
                second = k;
                snapped.lo = std::max(b.lo, from);
                snapped.hi = std::min(b.hi, to);
            }
            if (matches == 1) {
                b = snapped;
                ++seconds[second];
            } else if (matches == 0) {
                ++offGrid;
            }
        }
        bounds.push_back(b);
    }

    // The figures and the checks.
    size_t requests = 0;
    size_t noReply = 0;
    size_t odd = 0; // answered with neither the answer nor the end
    std::vector<std::string> oddReplies;
    std::map<int, std::vector<double>> all;
    std::vector<double> savesNear;
    std::vector<double> timesNear;
    size_t saved = 0;
    size_t carriedSent = 0;
    size_t carriedTaken = 0;
    size_t carriedRefused = 0;
    size_t carriedBeforeRefused = 0;
    size_t refusedBefore = 0;
    size_t refusedSurely = 0;
    size_t notStored = 0;
    size_t storedAfter = 0;
    size_t lostBefore = 0;
    size_t wrongScores = 0;
    size_t wrongTotals = 0;
    size_t unknownEnds = 0;
    size_t contradicted = 0;
    double largestMargin = 0;
    std::set<QByteArray> refusedCandidates;
    std::set<QByteArray> lostCandidates;
    int once = 0;
    int twice = 0;
    int none = 0;
    int notHandedIn = 0;
    int noPaper = 0;
    int neverTold = 0;
    // A few of each kind are shown.
    enum Fault { Ends, TakenAfter, CarriedRefused, RefusedBefore, NotStored, NotKept };
    std::map<Fault, std::vector<std::string>> faults;
    double endsFrom = 1e300;
    double endsTo = -1e300;
    double firstStart = 1e300;
    double lastStart = -1e300;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const EndCandidate &c = *candidates[i];
        const EndBounds &b = bounds[i];
        if (!c.paper) {
            ++noPaper;
            continue;
        }
        if (b.lo > b.hi) {
            ++contradicted;
            auto told = [&](const EndRequest *r) {
                return !r ? QString("the teacher's request")
                          : QString("%1 sent at %2 ms, back at %3 ms: %4")
                                .arg(r->kind == EndRequest::Time ? "a time request" : "a save")
                                .arg(r->sent - start, 0, 'f', 0)
                                .arg(r->back - start, 0, 'f', 0)
                                .arg(QString::fromUtf8(r->reply.left(80)));
            };
            faults[Ends].push_back(QString("%1: the end after %2 ms (%3) and before %4 ms (%5)")
                                 .arg(QString::fromUtf8(c.code))
                                 .arg(b.lo - start, 0, 'f', 0)
                                 .arg(told(b.loFrom))
                                 .arg(b.hi - start, 0, 'f', 0)
                                 .arg(told(b.hiFrom))
                                 .toStdString());
        }
        else if (!b.known())
            ++unknownEnds;
        if (b.known()) {
            endsFrom = std::min(endsFrom, b.mid());
            endsTo = std::max(endsTo, b.mid());
        }
        bool told = false;
        bool handedIn = false;
        bool firstTime = true;
        std::vector<QString> lastTaken(c.questions.size());
        std::vector<bool> taken(c.questions.size(), false);
        for (const EndRequest &r : c.requests) {
            ++requests;
            if (r.back == 0) {
                ++noReply;
                continue;
            }
            all[r.kind].push_back(r.back - r.sent);
            const bool near = b.known() && std::abs(r.sent - b.mid()) <= 5000;
            if (r.kind == EndRequest::Time) {
                if (near)
                    timesNear.push_back(r.back - r.sent);
                if (firstTime && r.ok) {
                    firstStart = std::min(firstStart, r.sent);
                    lastStart = std::max(lastStart, r.sent);
                }
                firstTime = false;
                told = told || r.end;
                if (!r.ok && !r.end && !r.reply.contains(kHandedInText.toUtf8())) {
                    ++odd;
                    oddReplies.push_back(c.code.toStdString() + " time: " + r.reply.left(100).toStdString());
                }
                continue;
            }
            if (r.kind == EndRequest::HandIn) {
                handedIn = handedIn || r.ok;
                continue;
            }
            if (near)
                savesNear.push_back(r.back - r.sent);
            told = told || r.end;
            const bool carried = r.kind == EndRequest::Carried;
            carriedSent += carried ? 1 : 0;
            if (r.ok) {
                ++saved;
                carriedTaken += carried ? 1 : 0;
                lastTaken[size_t(r.question)] = r.value;
                taken[size_t(r.question)] = true;
                if (r.given > b.hi) {
                    ++storedAfter;
                    faults[TakenAfter].push_back(QString("%1: an answer given %2 ms after the end was taken (%3)")
                                         .arg(QString::fromUtf8(c.code))
                                         .arg(r.given - b.hi, 0, 'f', 0)
                                         .arg(carried ? "carried" : "saved")
                                         .toStdString());
                }
            } else if (r.end) {
                carriedRefused += carried ? 1 : 0;
                if (carried && r.given < b.lo) {
                    ++carriedBeforeRefused;
                    faults[CarriedRefused].push_back(QString("%1: a carried answer given %2 ms before the end refused: sent %3 ms "
                                             "after the end, age %4, reply %5")
                                         .arg(QString::fromUtf8(c.code))
                                         .arg(b.lo - r.given, 0, 'f', 0)
                                         .arg(r.sent - b.mid(), 0, 'f', 0)
                                         .arg(qint64(r.sent - r.given))
                                         .arg(QString::fromUtf8(r.reply))
                                         .toStdString());
                }
                // Before the end: before the earliest moment the replies
                // allow, or before the latest by more than a reply's way back.
                if (!carried && r.sent < std::max(b.lo, b.hi - kReplyWayMs)) {
                    ++refusedBefore;
                    refusedSurely += r.sent < b.lo ? 1 : 0;
                    refusedCandidates.insert(c.code);
                    largestMargin = std::max(largestMargin, b.hi - r.sent);
                    faults[RefusedBefore].push_back(QString("%1: a save sent %2 ms before the end (%3 ms after the start) "
                                                 "refused %4 ms later: %5")
                                             .arg(QString::fromUtf8(c.code))
                                             .arg(b.lo <= r.sent ? QString("up to %1").arg(b.hi - r.sent, 0, 'f', 0)
                                                                 : QString("%1 to %2").arg(b.lo - r.sent, 0, 'f', 0)
                                                                       .arg(b.hi - r.sent, 0, 'f', 0))
                                             .arg(r.sent - start, 0, 'f', 0)
                                             .arg(r.back - r.sent, 0, 'f', 0)
                                             .arg(QString::fromUtf8(r.reply))
                                             .toStdString());
                }
            } else {
                ++odd;
                oddReplies.push_back(c.code.toStdString() + " save: " + r.reply.left(100).toStdString());
            }
        }
        neverTold += told ? 0 : 1;
        notHandedIn += handedIn ? 0 : 1;
        const Held &room = held[c.code];
        if (room.handIns == 1 && room.dbstate == 2)
            ++once;
        else if (room.handIns > 1)
            ++twice;
        else
            ++none;
        // Each question: the answer last taken is the one stored and
        // scored; the answer last given before the end is kept (or one
        // given while the end may have been).
        double total = 0;
        for (const auto &item : room.answers)
            total += item.second.score;
        if (std::abs(std::floor(total + 0.5) - room.score) > 0.01)
            ++wrongTotals;
        for (size_t q = 0; q < c.questions.size(); ++q) {
            const EndQuestion &question = c.questions[q];
            const QString guid = QString::fromUtf8(question.guid).toUpper();
            const auto stored = room.answers.find(guid);
            const QString value = stored == room.answers.end() ? QString() : stored->second.answer;
            const QString expected = taken[q] ? lastTaken[q] : question.initial;
            if (!sameAnswer(question.type, value, expected)) {
                ++notStored;
                faults[NotStored].push_back(QString("%1: question %2 holds \"%3\", its last save taken was \"%4\"")
                                     .arg(QString::fromUtf8(c.code), guid, value, expected)
                                     .toStdString());
            }
            const auto key = keys.find(guid);
            if (key != keys.end() && stored != room.answers.end()) {
                const double score = sameAnswer(question.type, value, key->second.first) ? key->second.second : 0;
                if (std::abs(score - stored->second.score) > 0.01)
                    ++wrongScores;
            }
            QStringList allowed{question.initial};
            double lastBefore = -1e300;
            for (const EndRequest &r : c.requests) {
                if ((r.kind != EndRequest::Save && r.kind != EndRequest::Carried) || r.question != int(q))
                    continue;
                if (r.given < b.lo && r.given > lastBefore) {
                    lastBefore = r.given;
                    allowed[0] = r.value;
                } else if (r.given >= b.lo && r.given <= b.hi) {
                    allowed << r.value;
                }
            }
            if (b.lo <= b.hi
                && std::none_of(allowed.begin(), allowed.end(),
                                [&](const QString &a) { return sameAnswer(question.type, value, a); })) {
                ++lostBefore;
                lostCandidates.insert(c.code);
                faults[NotKept].push_back(QString("%1: question %2 holds \"%3\", not \"%4\" given %5 ms before the end")
                                     .arg(QString::fromUtf8(c.code), guid, value, allowed[0])
                                     .arg(b.lo - lastBefore, 0, 'f', 0)
                                     .toStdString());
            }
        }
    }
    size_t errors = noReply + odd + size_t(noPaper + neverTold + notHandedIn);

    std::printf("the end of an exam: %s; candidates %d, all starting together, an answer every %.0f ms +- 50 %%, "
                "the time every %d ms; load average before %s, after %s\n",
                timeUp ? qPrintable(QString("time-up of a %1-minute exam").arg(examMinutes))
                       : qPrintable(QString("结束场次 %1 s after the start").arg(endAfter)),
                count, run.answerMs, run.timeMs, qPrintable(loadBefore), qPrintable(loadAfter));
    std::printf("papers for all in %.1f s; the starts %.0f ms apart; the run (start to the last hand-in) %.1f s\n",
                papersTook / 1000, lastStart - firstStart, (finished - start) / 1000);
    if (timeUp) {
        QStringList split;
        for (const auto &second : seconds)
            split << QString::number(second.second);
        std::printf("the ends: on the count's seconds (%d..%d ms past, %d of %d windows agree), in %zu whole "
                    "second(s) (%s candidates), %.0f ms from the first to the last; %d off them\n",
                    grid.first, grid.second, agreeing, windows, seconds.size(), qPrintable(split.join(" + ")),
                    endsTo - endsFrom, offGrid);
    } else {
        std::printf("结束场次: %s in %.0f ms; the ends %.0f ms from the first to the last\n",
                    qPrintable(QString::fromUtf8(teacherReply.left(60))), teacherBack - teacherSent,
                    endsTo - endsFrom);
    }
    std::printf("%zu requests, %zu answered; %zu errors (%zu without reply, %zu unexpected replies, %d without a "
                "paper, %d never told of the end, %d not handed in)\n",
                requests, requests - noReply, errors, noReply, odd, noPaper, neverTold, notHandedIn);
    std::printf("server processor time %.2f s (%.2f s from 5 s before the end to the last hand-in)\n",
                processorAtHandIns - processorBefore, processorAtHandIns - processorBeforeEnd);
    const char *names[] = {"time requests", "saves", "carried saves", "hand-ins"};
    for (const auto &entry : all)
        std::printf("  %-14s %s\n", names[entry.first], latencies(entry.second).c_str());
    std::printf("within 5 s of the end: saves %s; time answers %s\n", latencies(savesNear).c_str(),
                latencies(timesNear).c_str());
    std::printf("checks:\n");
    std::printf("  saves taken %zu; the last taken of a question not the one stored: %zu\n", saved, notStored);
    std::printf("  question scores not as the stored answer gives: %zu; totals not the sum: %zu\n", wrongScores,
                wrongTotals);
    std::printf("  answers given after the end taken: %zu\n", storedAfter);
    std::printf("  answers given before the end not kept: %zu (%zu candidates)\n", lostBefore, lostCandidates.size());
    std::printf("  saves sent before the end refused as after it: %zu of %zu candidates (%zu surely; the earliest "
                "%.0f ms before the end)\n",
                refusedBefore, refusedCandidates.size(), refusedSurely, largestMargin);
    std::printf("  carried saves %zu: %zu taken, %zu refused (%zu of answers given before the end)\n", carriedSent,
                carriedTaken, carriedRefused, carriedBeforeRefused);
    std::printf("  handed in once %d, more than once %d, not %d; by the room (log.txt) %d\n", once, twice, none,
                roomHandIns);
    std::printf("  ends the replies do not place within 2 s: %zu; ends they contradict: %zu\n", unknownEnds,
                contradicted);
    for (const auto &kind : faults) {
        for (size_t i = 0; i < kind.second.size() && i < 3; ++i)
            std::printf("fault: %s\n", kind.second[i].c_str());
    }
    for (size_t i = 0; i < oddReplies.size() && i < 5; ++i)
        std::printf("unexpected: %s\n", oddReplies[i].c_str());
    return errors == 0 && notStored == 0 && wrongScores == 0 && wrongTotals == 0 && storedAfter == 0
           && lostBefore == 0 && refusedBefore == 0 && twice == 0 && none == 0 && contradicted == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zvexambench N [papermethod] [assess] [spread seconds]\n");
        return 2;
    }
    const int count = atoi(argv[1]);
    const int method = argc > 2 ? atoi(argv[2]) : 1;
    const int assess = argc > 3 ? atoi(argv[3]) : 0;
    const double spread = argc > 4 ? atof(argv[4]) : 0;
    const int pacedSeconds = qEnvironmentVariableIntValue("ZV_PACED_SECONDS");
    // ZV_PROXY_FOLDER: another build's program folder (an older ZVProxy).
    const QString programs = QDir(qEnvironmentVariable("ZV_PROXY_FOLDER", app.applicationDirPath()
                                                                               + "/../../programs/ZVProxy"))
                                 .absolutePath();
    const QString endMode = qEnvironmentVariable("ZV_END");
    const int examMinutes = endMode == "time" ? 1 : 60;
    QTemporaryDir folder;
    QTemporaryDir sockets; // the single-instance channel of this server only
    const quint16 port = freePort();
    if (QProcess::execute("cp", {"-a", programs + "/.", folder.path() + "/"}) != 0) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(programs));
        return 1;
    }
    // The time-up's run has one candidate more, apart: it finds the count's seconds.
    if (!writeRoom(folder.path(), port, programs + "/data.db", count + (endMode == "time" ? 1 : 0), method, assess,
                   examMinutes))
        return 1;

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZV_ROOM_CONFIRM", "1");
    env.remove("ZV_APPDIR");
    env.insert("ZV_LINKPORT", QString::number(freePort()));
    env.insert("TMPDIR", sockets.path());
    // A slow disk: every sync of the server waits ZV_SYNC_DELAY_MS more.
    const int syncDelayMs = qEnvironmentVariableIntValue("ZV_SYNC_DELAY_MS");
    if (syncDelayMs > 0)
        env.insert("LD_PRELOAD", app.applicationDirPath() + "/libzvslowsync.so");
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer started;
    started.start();
    server.setWorkingDirectory(folder.path());
    server.start(folder.path() + "/ZVProxy", QStringList());
    if (!server.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(folder.path() + "/ZVProxy"));
        return 1;
    }
    // The pool is made ahead of the logins. A server that ended or cannot
    // listen (it stops at its "端口被占用" message) is waited for no longer.
    const int wanted = method == 1 ? 2 : method == 4 ? 1 : count;
    int heldChecks = 0;
    qint64 nextCheck = 0;
    while (countPool(folder.path()) < wanted && started.elapsed() < 600000) {
        if (server.waitForFinished(50)) {
            std::fprintf(stderr, "the room server ended before its papers were ready (exit code %d)\n", server.exitCode());
            return 1;
        }
        if (started.elapsed() < nextCheck)
            continue;
        nextCheck = started.elapsed() + 1000;
        heldChecks = heldByAnother(port) ? heldChecks + 1 : 0;
        if (heldChecks >= 3) {
            std::fprintf(stderr, "port %u is held by another program: the room server cannot listen (端口被占用)\n",
                         unsigned(port));
            server.kill();
            server.waitForFinished(10000);
            return 1;
        }
    }
    const double poolReady = started.elapsed() / 1000.0;
    const int pooled = countPool(folder.path());
    const QString loadBefore = loadAverage();
    const int reloads = qEnvironmentVariableIntValue("ZV_RELOADS");
    if (reloads > 0) {
        const bool answered = reloadWaitingRoom(port, folder.path(), count, reloads);
        ::kill(pid_t(server.processId()), SIGTERM);
        server.waitForFinished(60000);
        return answered ? 0 : 1;
    }

    if (!endMode.isEmpty())
        return endOfExam(server, folder.path(), port, count, endMode == "time", examMinutes) ? 0 : 1;

    Results results;
    results.count = count;
    std::atomic<bool> go{false};
    std::vector<std::thread> candidates;
    for (int i = 0; i < count; ++i) {
        candidates.emplace_back(takeExam, port, QString("b%1").arg(i, 4, 10, QChar('0')).toUtf8(),
                                QString("p%1").arg(i).toUtf8(), &results, &go, spread * 1000.0 * i / count,
                                pacedSeconds);
    }
    // ZV_TRACE_CALLS=1: the server's path look-ups, file opens and yields
    // are counted by strace during the run (which slows it: its times and
    // processor figures are not comparable then).
    QProcess tracer;
    const QString traceFile = folder.path() + "/calls.txt";
    // ZV_TRACE_PATHS=<file>: each call with its path goes to that file instead.
    const QString pathsFile = qEnvironmentVariable("ZV_TRACE_PATHS");
    if (qEnvironmentVariableIntValue("ZV_TRACE_CALLS") > 0) {
        const QString traced = "trace=stat,lstat,newfstatat,statx,readlink,readlinkat,access,faccessat,faccessat2,"
                               "open,openat,sched_yield";
        if (pathsFile.isEmpty())
            tracer.start("strace", {"-f", "-c", "-q", "-o", traceFile, "-e", traced, "-p",
                                    QString::number(server.processId())});
        else
            tracer.start("strace", {"-f", "-q", "-tt", "-s", "200", "-o", pathsFile, "-e", traced, "-p",
                                    QString::number(server.processId())});
        tracer.waitForStarted(10000);
        QThread::msleep(1000);
    }
    const double processorBefore = ZvBenchFloor::processorSeconds(server.processId());
    const Clock::time_point start = Clock::now();
    go = true;
    // Once every candidate has its paper the room is in its steady part (the
    // paced saves): its processor time is taken apart from the start's.
    std::atomic<bool> joined{false};
    Clock::time_point papersAt = Clock::time_point::max();
    QTime papersClock; // the same moment on the wall clock, for strace's times
    double processorAtPapers = 0;
    std::thread watcher([&] {
        while (!joined && results.papers.load() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (joined)
            return;
        papersAt = Clock::now();
        papersClock = QTime::currentTime();
        processorAtPapers = ZvBenchFloor::processorSeconds(server.processId());
    });
    for (std::thread &candidate : candidates)
        candidate.join();
    joined = true;
    watcher.join();
    const double seconds = msSince(start) / 1000.0;
    const QString loadAfter = loadAverage();
    const double processorAtEnd = ZvBenchFloor::processorSeconds(server.processId());
    const double processor = processorAtEnd - processorBefore;

    if (tracer.state() != QProcess::NotRunning) {
        ::kill(pid_t(tracer.processId()), SIGINT);
        tracer.waitForFinished(30000);
    }
    ::kill(pid_t(server.processId()), SIGTERM);
    server.waitForFinished(60000);

    std::map<std::string, std::vector<double>> byEndpoint;
    size_t failed = 0;
    for (const Sample &sample : results.samples) {
        byEndpoint[sample.endpoint].push_back(sample.ms);
        failed += sample.ok ? 0 : 1;
    }
    std::printf("candidates %d (%s), paper method %d, assess %d; %s\n", count,
                spread > 0 ? qPrintable(QString("beginning over %1 s").arg(spread)) : "all at once", method, assess,
                qPrintable("load average before " + loadBefore + ", after " + loadAfter));
    if (syncDelayMs > 0)
        std::printf("every sync of the server %d ms slower\n", syncDelayMs);
    if (pacedSeconds > 0)
        std::printf("paced: an answer every 10 s +- 20 %%, the time every 30 s, for %d s\n", pacedSeconds);
    std::printf("papers of %d questions\n", results.questions);
    std::printf("pool of %d papers ready %.1f s after the start\n", pooled, poolReady);
    std::printf("%zu requests in %.2f s: %.0f requests/s; %zu errors\n", results.samples.size(), seconds,
                double(results.samples.size()) / seconds, results.errors.size() + failed);
    if (!results.samples.empty())
        std::printf("server processor time %.2f s: %.2f ms per request, %.2f processors on average\n", processor,
                    processor * 1000.0 / double(results.samples.size()), processor / seconds);
    size_t steadyRequests = 0;
    size_t steadySaves = 0;
    for (const Sample &sample : results.samples) {
        if (sample.at >= papersAt) {
            ++steadyRequests;
            steadySaves += sample.endpoint == "update.ashx" ? 1 : 0;
        }
    }
    if (pacedSeconds > 0 && steadyRequests > 0)
        std::printf("after the last paper (the paced part): %zu requests (%zu saves), server processor %.2f ms per "
                    "request\n",
                    steadyRequests, steadySaves, (processorAtEnd - processorAtPapers) * 1000.0 / double(steadyRequests));
    std::printf("%-22s %7s %9s %9s %9s\n", "endpoint", "count", "p50 ms", "p99 ms", "max ms");
    for (const auto &entry : byEndpoint) {
        std::printf("%-22s %7zu %9.1f %9.1f %9.1f\n", entry.first.c_str(), entry.second.size(),
                    percentile(entry.second, 0.5), percentile(entry.second, 0.99),
                    *std::max_element(entry.second.begin(), entry.second.end()));
    }
    if (results.lastPaper > results.firstLogin)
        std::printf("first login to last paper: %.2f s\n",
                    std::chrono::duration<double>(results.lastPaper - results.firstLogin).count());
    if (!results.poolWaits.empty())
        std::printf("logins told the paper is being made: %d; longest time from a candidate's first login try "
                    "to its login with a paper: %.0f ms\n",
                    results.emptyPool, *std::max_element(results.poolWaits.begin(), results.poolWaits.end()));
    QFile calls(traceFile);
    if (calls.open(QIODevice::ReadOnly)) {
        const double requests = double(std::max<size_t>(1, results.samples.size()));
        size_t saves = byEndpoint.count("update.ashx") ? byEndpoint["update.ashx"].size() : 0;
        std::printf("system calls of the server (strace), per request; opens also per save (%zu saves):\n", saves);
        for (const QByteArray &line : calls.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 5 || !fields[0].at(0) || !QChar(fields[0].at(0)).isDigit())
                continue;
            const double n = fields[3].toDouble();
            const QByteArray name = fields.last();
            std::printf("  %-12s %9.0f  %7.2f per request%s\n", name.constData(), n, n / requests,
                        name.startsWith("open") && saves
                            ? qPrintable(QString("  %1 per save").arg(n / double(saves), 0, 'f', 3))
                            : "");
        }
    }
    // Keyed opens of answer databases (each open keys its connection): all
    // of them, and those after the last paper, per save.
    QFile paths(pathsFile);
    if (!pathsFile.isEmpty() && papersClock.isValid() && paths.open(QIODevice::ReadOnly)) {
        int opens = 0;
        int opensAfter = 0;
        while (!paths.atEnd()) {
            const QByteArray line = paths.readLine();
            const int at = line.indexOf("openat(");
            if (at < 0 || !line.contains("/zvproxydata/db/") || !line.contains(".db\", O_"))
                continue;
            ++opens;
            const QList<QByteArray> fields = line.simplified().split(' ');
            const QTime when = fields.size() > 1 ? QTime::fromString(QString::fromLatin1(fields[1].left(12)), "hh:mm:ss.zzz")
                                                 : QTime();
            if (when.isValid() && when > papersClock)
                ++opensAfter;
        }
        std::printf("answer-database opens: %d in all (%d candidates); %d after the last paper, for %zu saves: "
                    "%.3f per save\n",
                    opens, count, opensAfter, steadySaves, steadySaves ? double(opensAfter) / double(steadySaves) : 0.0);
    }
    for (size_t i = 0; i < results.errors.size() && i < 10; ++i)
        std::printf("error: %s\n", results.errors[i].c_str());
    return results.errors.empty() && failed == 0 ? 0 : 1;
}
