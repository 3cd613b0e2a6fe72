// What a save request costs the least under the room server's rules, with
// nothing of the room server in it: each POST on a connection of its own
// (a POST reply closes its connection), framed by an I/O thread (epoll) and
// answered by one of ten job threads, which with "commit" first updates one
// answer in a keyed answer database of its candidate (1 KiB cipher pages,
// rollback journal, full syncs, kept-open connections, as zvcommitbound).
// The requests come at a steady rate from one client thread; the server
// runs in a child process, whose processor time per request is printed.
// A floor under the exam bench's paced figures for update.ashx (its server
// also checks the candidate, parses the form and hands the send completion
// back to an I/O thread).
//
//   zvroadbound [requests per second] [seconds] [candidates] [commit]
#include "zvbenchfloor.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kJobThreads = 10;

struct Job {
    int fd;
    int candidate;
};

std::mutex jobsMutex;
std::condition_variable jobsReady;
std::deque<Job> jobs;

void jobThread(std::vector<sqlite3 *> *answers, std::vector<std::mutex> *locks)
{
    static const char reply[] = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                "Content-Length: 27\r\n\r\n{\"result\":true,\"msg\":\"+OK\"}";
    for (int n = 0;; ++n) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(jobsMutex);
            jobsReady.wait(lock, [] { return !jobs.empty(); });
            job = jobs.front();
            jobs.pop_front();
        }
        if (!answers->empty()) {
            const size_t at = size_t(job.candidate) % answers->size();
            std::lock_guard<std::mutex> one((*locks)[at]);
            ZvBenchFloor::saveAnswer((*answers)[at], 1 + n % 32, "ABCD"[n % 4]);
        }
        ::send(job.fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::shutdown(job.fd, SHUT_WR);
        ::close(job.fd);
    }
}

// The server: accepts, reads each request whole and queues it as a job.
// Its answer databases go into folder (the parent removes it once the
// server is killed); a byte on ready tells that they are made.
[[noreturn]] void serve(int listener, int ready, const QString &folder, int candidates, bool commit)
{
    std::vector<sqlite3 *> answers;
    for (int c = 0; commit && c < candidates; ++c) {
        answers.push_back(ZvBenchFloor::makeAnswerDatabase(folder + QString("/answers%1.db").arg(c)));
        if (!answers.back())
            std::exit(1);
    }
    std::vector<std::mutex> locks(answers.size());
    for (int t = 0; t < kJobThreads; ++t)
        std::thread(jobThread, &answers, &locks).detach();
    if (::write(ready, "+", 1) != 1)
        std::exit(1);
    ::close(ready);
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
    std::vector<std::string> buffers(65536);
    for (;;) {
        epoll_event ready[64];
        const int count = epoll_wait(poller, ready, 64, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                for (;;) {
                    const int client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (client < 0)
                        break;
                    int one = 1;
                    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    buffers[size_t(client)].clear();
                    epoll_event in{};
                    in.events = EPOLLIN;
                    in.data.fd = client;
                    epoll_ctl(poller, EPOLL_CTL_ADD, client, &in);
                }
                continue;
            }
            std::string &buffer = buffers[size_t(fd)];
            char chunk[32768];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
                ::close(fd);
                continue;
            }
            buffer.append(chunk, size_t(n));
            const size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            const size_t length = size_t(atoi(buffer.c_str() + buffer.find("Content-Length: ") + 16));
            if (buffer.size() < end + 4 + length)
                continue;
            const int candidate = atoi(buffer.c_str() + buffer.find("usercode=") + 9);
            epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
            {
                std::lock_guard<std::mutex> lock(jobsMutex);
                jobs.push_back({fd, candidate});
            }
            jobsReady.notify_one();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const double rate = argc > 1 ? std::max(1.0, atof(argv[1])) : 100;
    const double seconds = argc > 2 ? std::max(1.0, atof(argv[2])) : 20;
    const int candidates = argc > 3 ? std::max(1, atoi(argv[3])) : 1000;
    const bool commit = argc > 4 && std::strcmp(argv[4], "commit") == 0;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 1000) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        std::perror("listen");
        return 1;
    }
    int ready[2];
    if (::pipe(ready) != 0) {
        std::perror("pipe");
        return 1;
    }
    const QTemporaryDir folder;
    const pid_t server = fork();
    if (server == 0) {
        ::close(ready[0]);
        serve(listener, ready[1], folder.path(), candidates, commit);
    }
    ::close(listener);
    ::close(ready[1]);
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its writes settle

    // One request after another at the rate given, each on a new connection.
    const auto interval = std::chrono::duration<double>(1.0 / rate);
    const int total = int(rate * seconds);
    std::vector<double> wall;
    int failed = 0;
    const double before = ZvBenchFloor::processorSeconds(server);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(i * interval));
        const auto at = std::chrono::steady_clock::now();
        const std::string body = "htmlid=102&action=save&questionguid=Q" + std::to_string(i % 32) + "&answer=A";
        const std::string request = "POST /student/update.ashx?usercode=" + std::to_string(i % candidates)
                                    + "&userpasswd=p HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                                    + std::to_string(body.size()) + "\r\n\r\n" + body;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char reply[1024];
        bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                  && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
        ssize_t got = 0;
        while (ok && (got = ::recv(fd, reply, sizeof reply, 0)) > 0) {
        }
        ok = ok && got == 0;
        ::close(fd);
        failed += ok ? 0 : 1;
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count());
    }
    const double processor = ZvBenchFloor::processorSeconds(server) - before;
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    std::sort(wall.begin(), wall.end());
    std::printf("%d POSTs at %.0f a second, each on its own connection, %d candidates%s: %d failed\n", total, rate,
                candidates, commit ? ", one answer committed each" : "", failed);
    std::printf("server processor time per request %.3f ms; wall p50 %.2f ms, p99 %.2f ms\n",
                processor * 1000.0 / total, wall[wall.size() / 2],
                wall[std::min(wall.size() - 1, size_t(0.99 * double(wall.size() - 1) + 0.5))]);
    return failed == 0 ? 0 : 1;
}
