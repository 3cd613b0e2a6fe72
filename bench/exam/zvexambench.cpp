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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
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
            if (sendAll(bytes) && readReply(body))
                return true;
            drop();
        }
        return false;
    }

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

// The demo room with N candidates, the paper method and assess given.
bool writeRoom(const QString &folder, quint16 port, const QString &package, int count, int method, int assess)
{
    QString error;
    if (!ZvDemoRoom::writeDemoRoom(folder, port, package, &error)) {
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
        const QString suffix = QString("-c%1").arg(copy);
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
    const QString programs = QDir(app.applicationDirPath() + "/../../programs/ZVProxy").absolutePath();
    QTemporaryDir folder;
    QTemporaryDir sockets; // the single-instance channel of this server only
    const quint16 port = freePort();
    if (QProcess::execute("cp", {"-a", programs + "/.", folder.path() + "/"}) != 0) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(programs));
        return 1;
    }
    if (!writeRoom(folder.path(), port, programs + "/data.db", count, method, assess))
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
