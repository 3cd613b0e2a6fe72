// Completion ports on Linux: a port is a queue of completion packets (byte
// count, key, overlapped pointer, status) that any thread may post to and wait
// on. Sockets bound to a port get overlapped accept, receive and send: each
// call tries the operation at once and, when it would block, leaves it
// pending; a thread waiting on the port polls the sockets (epoll), finishes
// pending operations and posts their completions. Like the Windows calls they stand in for, a call that returns
// success or IoPending always yields exactly one completion packet, and a call
// that fails at once yields none.
//
// Errors are the Windows numbers the server's engine tests; lastError() is per
// thread. Handles of closed ports stay safe to pass: calls on them fail.
#pragma once

#include <QtGlobal>

class QMutex;
struct sockaddr_in;

namespace ZvIocp {

using Handle = quintptr; // a completion port; 0 = none
using Socket = int;      // a socket descriptor
constexpr Socket InvalidSocket = -1;
constexpr quint32 Infinite = 0xFFFFFFFFu;

enum Error : int {
    NoError = 0,
    ErrorInvalidHandle = 6,
    ErrorInvalidParameter = 87,
    ErrorNetnameDeleted = 64, // the peer reset the connection
    WaitTimeout = 258,
    ErrorAbandonedWait = 735, // the port was closed while waiting
    ErrorOperationAborted = 995, // the socket was closed with the operation pending
    IoPending = 997,
    WsaENotSock = 10038,
    WsaEConnAborted = 10053,
    WsaEConnReset = 10054,
    WsaENoBufs = 10055,
    WsaEShutdown = 10058,
    WsaEOther = 10060
};

// The overlapped record of one operation; all zero before use. The stand-in
// writes the status and the byte count here when the operation completes.
struct Overlapped {
    quintptr internal = 0;
    quintptr internalHigh = 0;
};

// What receives and sends get (WSABUF).
struct Buf {
    quint32 len = 0;
    char *buf = nullptr;
};

// Per-process set-up (WSAStartup): raises the descriptor limit to its hard
// maximum and starts the poller. Safe to call more than once.
bool startup();

int lastError();
void setLastError(int error);

// The processors this process may run on (its affinity), which can be fewer
// than the machine's; at least 1.
int usableProcessors();

// Ports. On a port made with waitersSpin false a thread that finds nothing
// queued sleeps at once instead of watching the queue a little first (for
// packets that are not urgent).
Handle createPort(bool waitersSpin = true);
bool closePort(Handle port);
bool postCompletion(Handle port, quint32 bytes, quintptr key, Overlapped *overlapped);
// GetQueuedCompletionStatus: true for a packet of a successful operation or a
// posted packet. False with *overlapped set: a failed operation's packet (key,
// bytes and lastError() tell which). False with *overlapped null: no packet
// (WaitTimeout, or the port is closed).
bool getCompletion(Handle port, quint32 *bytes, quintptr *key, Overlapped **overlapped,
                   quint32 timeoutMs);

// Sockets.
Socket createSocket(); // non-blocking IPv4 TCP
// A descriptor that only holds a number for acceptEx, which puts the
// accepted connection there; cheaper to make and to replace than a socket.
// createSocket's sockets serve as well.
Socket createAcceptSocket();
bool associate(Socket socket, Handle port, quintptr key);
// Closes the socket; operations still pending complete with ErrorOperationAborted.
bool closeSocket(Socket socket);

// AcceptEx: acceptSocket (made by createAcceptSocket or createSocket) becomes the accepted
// connection. The local address is written at output, the remote one at
// output + localLength (each a sockaddr_in, the rest of the area zero).
bool acceptEx(Socket listenSocket, Socket acceptSocket, void *output, quint32 localLength,
              quint32 remoteLength, Overlapped *overlapped);
// acceptEx without a socket made beforehand (no descriptor is held while
// the accept waits): the connection keeps the number the system gave it,
// written at *acceptedSocket before the completion is posted. Only the
// remote address is written (the local one stays zero).
bool acceptNew(Socket listenSocket, Socket *acceptedSocket, void *output, quint32 localLength,
               quint32 remoteLength, Overlapped *overlapped);
void getAcceptExSockaddrs(const void *output, quint32 localLength, quint32 remoteLength,
                          sockaddr_in *local, sockaddr_in *remote);
// A listener that found no free descriptor for a waiting connection keeps
// its accepts pending; they are tried again when closeSocket frees one and
// at every call of this (for descriptors freed elsewhere).
void retryStarvedAccepts();
// True while a listener's accepts wait for a free descriptor.
bool acceptsStarved();

// WSARecv / WSASend with one buffer: 0 when done at once (the completion is
// still posted), -1 with lastError() IoPending when pending, -1 with another
// error when the call failed (no completion).
int recv(Socket socket, const Buf &buf, Overlapped *overlapped);
int send(Socket socket, const Buf &buf, Overlapped *overlapped);
// send as on a socket whose completions skip the port on success
// (FILE_SKIP_COMPLETION_PORT_ON_SUCCESS): a send done at once posts no
// completion; it returns 0 with the byte count in *sent (and in the
// overlapped record) and the caller finishes the operation itself. Pending
// and failed sends are as with send.
int sendSkippingPort(Socket socket, const Buf &buf, Overlapped *overlapped, quint32 *sent);
// sendSkippingPort of count (1 or 2) buffers sent one after the other, as
// WSASend with several buffers: a reply's header and a body kept elsewhere
// go out without being copied together. The byte count is their total.
int sendSkippingPort(Socket socket, const Buf *bufs, int count, Overlapped *overlapped,
                     quint32 *sent);

// Takes a lock that is held only for a few instructions: spins a little
// before it sleeps on it, as a critical section with a spin count does.
void lockSpinning(QMutex &mutex);

// Holds a lock taken with lockSpinning for a scope.
class SpinningLocker
{
public:
    explicit SpinningLocker(QMutex &mutex) : m_mutex(mutex) { lockSpinning(mutex); }
    ~SpinningLocker();
    SpinningLocker(const SpinningLocker &) = delete;
    SpinningLocker &operator=(const SpinningLocker &) = delete;

private:
    QMutex &m_mutex;
};

// A manual-reset event (CreateEvent).
class Event
{
public:
    explicit Event(bool signalled);
    ~Event();
    void set();
    void reset();
    // True when signalled within the time.
    bool wait(quint32 timeoutMs);

private:
    struct Data;
    Data *d;
    Q_DISABLE_COPY(Event)
};

} // namespace ZvIocp
