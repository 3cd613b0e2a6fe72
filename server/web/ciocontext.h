// The state of one socket of the HTTP server and the code that drives it:
// posts its accepts, receives and sends, takes their completions on the
// engine's I/O threads, frames requests (a GET when its header is complete,
// a POST when header and Content-Length bytes are in), queues each framed
// request as a job and hands ended connections to the engine. A connection
// has at most one operation pending; every failure leaves through OnClosed.
//
// Framing keeps its state in the context and resumes with the next bytes: a
// method word or header may come in pieces, bytes after a request (pipelined
// requests) wait until its reply is sent, a POST body's array grows as its
// bytes arrive (all pending bodies together stay under a setting). A reply
// that announced "close" ends the connection once it is out. Every
// connection has a deadline (a whole request within the request time-out,
// an idle kept-alive connection within the idle time-out); the closed-client
// thread shuts the socket of one that passed it, and the pending receive
// then ends the connection on the usual path.
#pragma once

#include "zviocp.h"

#include <QByteArray>

#include <atomic>
#include <functional>

#include <netinet/in.h>

class CIoBuffer;

class CIoContext
{
public:
    CIoContext();
    explicit CIoContext(ZvIocp::Socket socket);
    virtual ~CIoContext();

    // Slot order as the engine knows it.
    virtual void ProcessIoMsg(CIoBuffer *buffer);
    virtual void OnJob(CIoBuffer *buffer);
    virtual void OnAccepted(CIoBuffer *buffer);
    virtual void OnConnectedxx(CIoBuffer *buffer);
    virtual void OnIoFailed(CIoBuffer *buffer);
    // I/O thread, a framed GET: true when the request was answered here
    // (from memory, without a job); false queues it for a job thread.
    virtual bool AnswerAtOnce(CIoBuffer *buffer);

    // accepted: sock came from the listener, non-blocking and with its
    // options already.
    void Init(bool accepted = false);
    bool CreateSocket();
    bool AssociateWithIocp();
    // Listens on the port (0: any free port) of the address (host order).
    bool StartSvr(quint16 port, quint32 address = INADDR_ANY);
    bool RestartSvr(quint16 port);
    bool AsyncAccept();
    bool AsyncRecv();
    bool AsyncSend(CIoBuffer *buffer);
    bool AsyncTransmitFile();
    void OnRecved(CIoBuffer *buffer);
    void OnClosed();
    void OnFileTransmitted();
    void CloseSocket();
    void StopConThread();
    QByteArray GetIp() const;
    // The port a listening context is bound to.
    quint16 LocalPort() const;

    // Framing limits: a GET header beyond kMaxHeader is handed on as it is
    // (the parser refuses it); a POST header beyond kMaxHeader or a body
    // beyond kMaxPostBody is refused with an error reply.
    static constexpr int kRecvSize = 32768;
    static constexpr int kMaxHeader = 4096;
    static constexpr qint64 kMaxPostBody = 64 * 1024 * 1024;

    // Milliseconds of a monotonic clock, the unit of the deadlines.
    static qint64 NowMs();
    // The moment (ZvTick) the request being served came in: when the
    // connection had read it whole and queued it.
    quint64 CameAt() const { return cameAt.load(std::memory_order_relaxed); }
    void SetCameAt(quint64 moment) { cameAt.store(moment, std::memory_order_relaxed); }
    // Job thread: runs a parked request's resumption as its job; a
    // resumption that sends nothing ends the connection as a job does.
    void ResumeJob(const std::function<void()> &resume);
    // Bytes the arrays of all pending POST bodies, and the jobs that read
    // them, hold now.
    static qint64 PendingBodyBytes();
    // The charge of the connection's POST job (what it may hold beside the
    // body), taken once: the job takes it when it starts and gives it back
    // when it ends, or the connection's close gives back one never taken.
    qint64 TakeJobCharge();
    static void ReleaseJobCharge(qint64 bytes);
    // Shuts the sockets of connections whose deadline has passed (the
    // closed-client thread calls it twice a second).
    static void CloseTimedOut(qint64 nowMs);
    // Posts the accepts the listener lost for want of descriptors.
    static void RepostAccepts();
    // True while such accepts wait to be posted again.
    static bool AcceptsMissing();

    ZvIocp::Socket sock = ZvIocp::InvalidSocket;
    sockaddr_in peerAddr{};
    quintptr conThread = 0;
    CIoBuffer *ioBuffer = nullptr; // the connection's buffer; owned by the pool
    QByteArray *postData = nullptr;
    QByteArray postDataSource;
    QByteArray method;
    qint64 totalLength = 0;
    qint64 recvLength = 0;
    qint32 headerLength = 0;
    QByteArray linkState;

protected:
    // SO_RCVBUF of a listener, taken over by the connections it accepts; 0 keeps the system's.
    int acceptedReceiveBuffer = 0;
    // Marks the job thread's current request; EndJob tells whether a reply
    // was started for it on this thread.
    void BeginJob();
    bool EndJob();
    // Inside a job: its reply comes later, from the request's resumption
    // (CIOCP::Park), so the job's end sends nothing.
    void HoldReply();
    // Sends an error page built on the I/O or job thread and ends the
    // connection once it is out (framing refusals, requests left unanswered).
    void SendAndClose(const QByteArray &status, const QByteArray &message);

private:
    bool startRequest(const char *chunk, qint32 n);
    void frameHeader(CIoBuffer *buffer, char *chunk, qint32 n);
    void startPost(CIoBuffer *buffer);
    void receiveBody(CIoBuffer *buffer, const char *chunk, qint32 n);
    bool growPost(qint64 needed);
    bool chargeJob();
    bool takePending(qint64 bytes);
    void releasePostData();
    void queueJob(CIoBuffer *buffer);
    void afterSend(CIoBuffer *buffer);
    void sentAtOnce(CIoBuffer *buffer, quint32 sent);
    void armDeadline();

    QByteArray headData;    // a method word or header that has not ended yet
    QByteArray leftover;    // bytes after the request being served
    bool closeAfterSend = false;
    bool refusedRequest = false; // SendAndClose answered: the client may send more
    bool served = false;    // a reply went out on this connection
    bool shutDown = false;  // OnClosed shut the socket down
    qint64 heldBytes = 0;   // what postData counts in the pending-body total
    std::atomic<qint64> jobCharge{0}; // what the POST job counts there (TakeJobCharge)
    std::atomic<qint64> deadline{0}; // NowMs() at which it is closed; 0 = none
    std::atomic<quint64> cameAt{0};  // see CameAt()
    int registryIndex = -1;
};
