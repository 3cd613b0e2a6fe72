// The poller behind the completion-port stand-in: one small table of
// functions per back end (zviocp_epoll.cpp is the one we have). Each port
// with sockets owns a few sets, each socket watched by one; a thread waiting
// on the port with nothing queued may wait on a set nobody else polls
// instead, the way Windows completes I/O on the waiting thread. A set watches its sockets
// edge-triggered for input, and for output from the first send that had to
// wait for room (every acknowledgement would report room otherwise), and
// reports readiness through
// zvIocpSocketReady on the waiting thread; it never touches the sockets'
// pending operations itself.
#pragma once

#include <QtGlobal>

struct ZvIocpPoller {
    const char *name;
    void *(*createSet)(); // null when it cannot
    // Starts watching fd for input; tag comes back with every report.
    bool (*watch)(void *set, int fd, quint64 tag);
    // Watches fd for output as well (a send waits for room); room there is
    // already is reported.
    bool (*watchOutput)(void *set, int fd, quint64 tag);
    void (*unwatch)(void *set, int fd);
    // Waits up to timeoutMs (-1: no limit) for readiness or a kick and reports
    // what is ready; returns after one batch.
    void (*wait)(void *set, int timeoutMs);
    // Makes a wait on the set return soon.
    void (*kick)(void *set);
};

const ZvIocpPoller *zvIocpEpollPoller();

// Called by the poller: the socket of tag may be readable and/or writable;
// ended: the peer closed its side or the socket failed.
void zvIocpSocketReady(quint64 tag, bool readable, bool writable, bool ended);

// For tests: the number of sets the ports made from now on have (0: one per
// usable processor), and the index of the set that watches fd in its port
// (-1: not watched).
void zvIocpForceSetsPerPort(int count);
int zvIocpSetOf(int fd);
