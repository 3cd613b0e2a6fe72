// The poller behind the completion-port stand-in: one small table of
// functions per back end (zviocp_epoll.cpp is the one we have). A back end
// watches a socket for readiness, edge-triggered, and reports it through
// zvIocpSocketReady on its own thread(s); it never touches the sockets'
// pending operations itself.
#pragma once

#include <QtGlobal>

struct ZvIocpPoller {
    const char *name;
    bool (*start)();
    // Starts watching fd for input and output; tag comes back with every report.
    bool (*watch)(int fd, quint64 tag);
    void (*unwatch)(int fd);
};

const ZvIocpPoller *zvIocpEpollPoller();

// Called by the poller: the socket of tag may be readable and/or writable.
void zvIocpSocketReady(quint64 tag, bool readable, bool writable);
