// epoll back end of the completion-port stand-in: a few poller threads, each
// with its own epoll set; a socket is watched by the set its number selects,
// edge-triggered for input and output. The threads only report readiness
// (zvIocpSocketReady moves the bytes and posts the completions). They run
// until the process ends.
#include "zviocp_p.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include <sys/epoll.h>
#include <unistd.h>

namespace {

std::vector<int> g_sets;

void pollLoop(int set)
{
    epoll_event events[256];
    for (;;) {
        const int n = ::epoll_wait(set, events, 256, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < n; ++i) {
            const quint32 what = events[i].events;
            const bool failed = what & (EPOLLHUP | EPOLLERR);
            zvIocpSocketReady(events[i].data.u64, failed || (what & (EPOLLIN | EPOLLRDHUP)),
                              failed || (what & EPOLLOUT));
        }
    }
}

bool start()
{
    // Two sets share the byte moving on a busy server; one is enough on a small machine.
    const int count = std::clamp(QThread::idealThreadCount() / 4, 1, 2);
    for (int i = 0; i < count; ++i) {
        const int set = ::epoll_create1(EPOLL_CLOEXEC);
        if (set < 0)
            return false;
        g_sets.push_back(set);
        std::thread(pollLoop, set).detach();
    }
    return true;
}

int setOf(int fd)
{
    return g_sets[size_t(fd) % g_sets.size()];
}

bool watch(int fd, quint64 tag)
{
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = tag;
    return ::epoll_ctl(setOf(fd), EPOLL_CTL_ADD, fd, &event) == 0;
}

void unwatch(int fd)
{
    epoll_event unused{};
    ::epoll_ctl(setOf(fd), EPOLL_CTL_DEL, fd, &unused);
}

const ZvIocpPoller g_epoll = {"epoll", start, watch, unwatch};

} // namespace

const ZvIocpPoller *zvIocpEpollPoller()
{
    return &g_epoll;
}
