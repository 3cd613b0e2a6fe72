// epoll back end of the completion-port stand-in: a set is an epoll
// descriptor plus an eventfd that kicks a wait. Sockets are watched
// edge-triggered for input, and for output once a send waited for room.
// Sets live until the process ends.
#include "zviocp_p.h"

#include <cerrno>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr quint64 kKickTag = ~quint64(0);
constexpr int kBatch = 64;

struct Set {
    int epoll;
    int kick;
};

void *createSet()
{
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0)
        return nullptr;
    const int kick = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kKickTag;
    if (kick < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, kick, &event) != 0) {
        ::close(epoll);
        if (kick >= 0)
            ::close(kick);
        return nullptr;
    }
    return new Set{epoll, kick};
}

bool watch(void *set, int fd, quint64 tag)
{
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.u64 = tag;
    return ::epoll_ctl(static_cast<Set *>(set)->epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

// A modification looks at the socket again: room that is there already is
// reported like a new edge.
bool watchOutput(void *set, int fd, quint64 tag)
{
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = tag;
    return ::epoll_ctl(static_cast<Set *>(set)->epoll, EPOLL_CTL_MOD, fd, &event) == 0;
}

void unwatch(void *set, int fd)
{
    epoll_event unused{};
    ::epoll_ctl(static_cast<Set *>(set)->epoll, EPOLL_CTL_DEL, fd, &unused);
}

void wait(void *set, int timeoutMs)
{
    const Set *s = static_cast<Set *>(set);
    epoll_event events[kBatch];
    const int n = ::epoll_wait(s->epoll, events, kBatch, timeoutMs);
    for (int i = 0; i < n; ++i) {
        const quint32 what = events[i].events;
        if (events[i].data.u64 == kKickTag) {
            quint64 count = 0;
            while (::read(s->kick, &count, sizeof count) < 0 && errno == EINTR) {
            }
            continue;
        }
        const bool failed = what & (EPOLLHUP | EPOLLERR);
        zvIocpSocketReady(events[i].data.u64, failed || (what & (EPOLLIN | EPOLLRDHUP)),
                          failed || (what & EPOLLOUT), failed || (what & EPOLLRDHUP));
    }
}

void kick(void *set)
{
    const quint64 one = 1;
    while (::write(static_cast<Set *>(set)->kick, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

const ZvIocpPoller g_epoll = {"epoll", createSet, watch, watchOutput, unwatch, wait, kick};

} // namespace

const ZvIocpPoller *zvIocpEpollPoller()
{
    return &g_epoll;
}
