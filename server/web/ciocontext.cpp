#include "ciocontext.h"

#include "ciobuffer.h"
#include "ciocp.h"
#include "tzvuploadcontent.h"
#include "zvcommon.h"
#include "zvtick.h"
#include "zvhttpreply.h"
#include "zvweblimits.h"
#include "zvwebguard_p.h"
#include "zvwebtext_p.h"

#include <QDateTime>
#include <QMutexLocker>

#include <chrono>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

const char kClass[] = "CIoContext";
const char kCrash[] = "CIoContext报错";
constexpr int kPendingAccepts = 1000;
constexpr quint32 kAddressArea = 32; // per address in the accept buffer

thread_local const CIoContext *t_jobContext = nullptr;
thread_local bool t_jobReplied = false;

// Every context, for the time-out sweep; a context joins when it is made
// and leaves when it is destroyed (pooled contexts stay).
QMutex g_registryLock;
std::vector<CIoContext *> g_registry;

// Bytes held by the arrays of pending POST bodies, and by the jobs that
// read them, all connections together.
std::atomic<qint64> g_pendingBodies{0};

// What a job holds beside a POST body while it serves it: the parameters
// read from the body as text, at most two bytes per body byte.
constexpr qint64 kJobBytesPerBodyByte = 2;

// The listening context and the accepts it could not post again.
std::atomic<CIoContext *> g_listening{nullptr};
std::atomic<int> g_missingAccepts{0};

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");

// The start of a method word we serve ("G", "PO", "POST" ...).
bool isMethodStart(const char *word, int length)
{
    return length > 0
           && ((length <= 3 && std::memcmp("GET", word, size_t(length)) == 0)
               || (length <= 4 && std::memcmp("POST", word, size_t(length)) == 0));
}

// Content-Length of a POST header: digits only, one header (its name in
// any case). 0 found, 1 missing, 2 malformed or repeated, 3 too large.
int contentLengthOf(const char *header, int length, qint64 *value)
{
    static const char kName[] = "content-length";
    constexpr int kNameLength = sizeof kName - 1;
    int result = 1;
    const char *end = header + length;
    const char *line = static_cast<const char *>(std::memchr(header, '\n', size_t(length)));
    while (line && ++line < end) { // each header line after the request line
        const char *lineEnd = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            lineEnd = end;
        if (lineEnd - line > kNameLength && line[kNameLength] == ':'
            && qstrnicmp(line, kName, uint(kNameLength)) == 0) {
            if (result != 1)
                return 2;
            const char *p = line + kNameLength + 1;
            const char *q = lineEnd;
            while (p < q && (*p == ' ' || *p == '\t'))
                ++p;
            while (q > p && (q[-1] == '\r' || q[-1] == ' ' || q[-1] == '\t'))
                --q;
            if (p == q)
                return 2;
            qint64 number = 0;
            bool tooLarge = false;
            for (; p < q; ++p) {
                if (*p < '0' || *p > '9')
                    return 2;
                if (!tooLarge) {
                    number = number * 10 + (*p - '0');
                    tooLarge = number > CIoContext::kMaxPostBody;
                }
            }
            *value = number;
            result = tooLarge ? 3 : 0;
        }
        line = lineEnd;
    }
    return result;
}

bool setOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// The "POST空对象" record: the chunk that found no request array.
void logMissingArray(const char *chunk)
{
    ZvCommon::CreateDirIfMissing(appdir + "log");
    ZvCommon::WriteStrFromFile(appdir + "log/" + QDateTime::currentDateTime().toString("yyyyMMddhhmmss")
                                   + ".txt",
                               QByteArray(chunk) + QStringLiteral("POST空对象").toUtf8());
}

} // namespace

CIoContext::CIoContext()
{
    zvWebGuardedVoid(kClass, "44CIoContext", kCrash, [&] { CreateSocket(); });
    QMutexLocker locker(&g_registryLock);
    registryIndex = int(g_registry.size());
    g_registry.push_back(this);
}

CIoContext::CIoContext(ZvIocp::Socket socket)
{
    zvWebGuardedVoid(kClass, "xxxCIoContext", kCrash, [&] {
        sock = socket;
        Init();
    });
    QMutexLocker locker(&g_registryLock);
    registryIndex = int(g_registry.size());
    g_registry.push_back(this);
}

CIoContext::~CIoContext()
{
    {
        QMutexLocker locker(&g_registryLock);
        if (registryIndex >= 0 && registryIndex < int(g_registry.size())) {
            CIoContext *last = g_registry.back();
            g_registry[size_t(registryIndex)] = last;
            last->registryIndex = registryIndex;
            g_registry.pop_back();
        }
    }
    CIoContext *self = this;
    g_listening.compare_exchange_strong(self, nullptr);
    zvGuardedVoid(kClass, "~CIoContext", [&] {
        releasePostData();
        ReleaseJobCharge(TakeJobCharge());
        CloseSocket();
    });
}

qint64 CIoContext::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 CIoContext::PendingBodyBytes()
{
    return g_pendingBodies.load();
}

void CIoContext::CloseTimedOut(qint64 nowMs)
{
    zvGuardedVoid(kClass, "CloseTimedOut", [&] {
        QMutexLocker locker(&g_registryLock);
        for (CIoContext *context : g_registry) {
            const qint64 due = context->deadline.load(std::memory_order_acquire);
            if (due == 0 || due > nowMs)
                continue;
            // Under the socket lock a set deadline means the connection was
            // not handed over yet (OnClosed clears it), so sock is its own.
            QMutexLocker socketLocker(&commoninstance->socketmutex);
            if (context->deadline.exchange(0) == 0)
                continue;
            ::shutdown(context->sock, SHUT_RDWR); // its pending receive ends it
        }
    });
}

bool CIoContext::AcceptsMissing()
{
    return g_missingAccepts.load(std::memory_order_relaxed) > 0;
}

void CIoContext::RepostAccepts()
{
    CIoContext *listener = g_listening.load();
    while (listener && g_missingAccepts.load() > 0) {
        --g_missingAccepts;
        if (!listener->AsyncAccept()) {
            ++g_missingAccepts;
            return;
        }
    }
}

void CIoContext::Init(bool accepted)
{
    zvWebGuardedVoid(kClass, "Init", kCrash, [&] {
        totalLength = 0;
        recvLength = 0;
        headerLength = 0;
        method.clear();
        postData = nullptr;
        postDataSource = "default";
        ioBuffer = nullptr;
        headData.clear();
        leftover.clear();
        closeAfterSend = false;
        refusedRequest = false;
        served = false;
        shutDown = false;
        heldBytes = 0;
        deadline.store(0);
        if (sock != ZvIocp::InvalidSocket && !accepted) {
            setOption(sock, SOL_SOCKET, SO_KEEPALIVE, 1);
            setOption(sock, IPPROTO_TCP, TCP_NODELAY, 1);
            const int flags = ::fcntl(sock, F_GETFL);
            if (flags >= 0 && !(flags & O_NONBLOCK)) // the stand-in's sockets already are
                ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
        }
        conThread = 0;
    });
}

bool CIoContext::CreateSocket()
{
    return zvWebGuarded(kClass, "CreateSocket", nullptr, false, [&] {
        sock = ZvIocp::createSocket();
        if (sock == ZvIocp::InvalidSocket)
            return false;
        Init();
        return true;
    });
}

bool CIoContext::AssociateWithIocp()
{
    return zvWebGuarded(kClass, "AssociateWithIocp", kCrash, false, [&] {
        CIOCP *engine = CIOCP::instance();
        return engine && engine->IoPort()
               && ZvIocp::associate(sock, engine->IoPort(), reinterpret_cast<quintptr>(this));
    });
}

bool CIoContext::StartSvr(quint16 port, quint32 address)
{
    return zvWebGuarded(kClass, "StartSvr", nullptr, false, [&] {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        local.sin_port = htons(port);
        // Linux refuses the port while old connections linger in TIME_WAIT;
        // Windows does not, and the server restarts on the same port.
        setOption(sock, SOL_SOCKET, SO_REUSEADDR, 1);
        // Accepted connections take the listener's options (keep-alive, no
        // delay, receive buffer) from the system: none is set per connection.
        if (acceptedReceiveBuffer > 0)
            setOption(sock, SOL_SOCKET, SO_RCVBUF, acceptedReceiveBuffer);
        if (::bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
            || ::listen(sock, SOMAXCONN) != 0 || !AssociateWithIocp())
            return false;
        g_listening.store(this);
        g_missingAccepts.store(0);
        for (int i = 0; i < kPendingAccepts; ++i)
            AsyncAccept();
        return true;
    });
}

bool CIoContext::RestartSvr(quint16 port)
{
    return zvWebGuarded(kClass, "RestartSvr", nullptr, false, [&] {
        CloseSocket();
        return CreateSocket() && StartSvr(port);
    });
}

quint16 CIoContext::LocalPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(sock, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

bool CIoContext::AsyncAccept()
{
    return zvWebGuarded(kClass, "AsyncAccept", "AsyncAccept", false, [&] {
        CIoBuffer *buffer = uploadcontent->GetBuffer();
        if (!buffer)
            buffer = new CIoBuffer(CIoBuffer::IoAccept);
        buffer->Clear();
        buffer->SetType(CIoBuffer::IoAccept);
        buffer->Reserve(4 + 2 * kAddressArea);
        // The accepted connection's number comes in the first four bytes.
        buffer->AddData(qint32(ZvIocp::InvalidSocket));
        if (ZvIocp::acceptNew(sock, reinterpret_cast<ZvIocp::Socket *>(buffer->GetBuffer()),
                              buffer->GetBuffer() + 4, kAddressArea, kAddressArea,
                              &buffer->overlapped)
            || ZvIocp::lastError() == ZvIocp::IoPending)
            return true;
        delete buffer;
        return false;
    });
}

bool CIoContext::AsyncRecv()
{
    const bool posted = zvWebGuarded(kClass, "AsyncRecv", nullptr, false, [&] {
        if (!ioBuffer)
            return false;
        if (method.isEmpty() && headData.isEmpty())
            armDeadline(); // waiting for a request: the first, or the next one
        ioBuffer->Clear();
        ioBuffer->SetType(CIoBuffer::IoRecv);
        ioBuffer->Reserve(kRecvSize);
        return ZvIocp::recv(sock, *ioBuffer->GetWSABuffer(), &ioBuffer->overlapped) == 0
               || ZvIocp::lastError() == ZvIocp::IoPending;
    });
    if (!posted)
        OnClosed(); // no operation would be left to end the connection
    return posted;
}

bool CIoContext::AsyncSend(CIoBuffer *buffer)
{
    if (t_jobContext == this)
        t_jobReplied = true;
    bool atOnce = false;
    quint32 sent = 0;
    const bool posted = zvWebGuarded(kClass, "AsyncSend", nullptr, false, [&] {
        releasePostData();
        method.clear();
        buffer->SetType(CIoBuffer::IoSend);
        ZvIocp::Buf *wsa = buffer->GetWSABuffer();
        wsa->len = quint32(buffer->GetDataLength());
        wsa->buf = buffer->GetBuffer();
        ZvIocp::Buf parts[2] = {*wsa, {}};
        const QByteArray &body = buffer->Body();
        if (!body.isEmpty())
            parts[1] = {quint32(body.size()), const_cast<char *>(body.constData())};
        if (ZvIocp::sendSkippingPort(sock, parts, body.isEmpty() ? 1 : 2, &buffer->overlapped,
                                     &sent) == 0) {
            atOnce = true;
            return true;
        }
        return ZvIocp::lastError() == ZvIocp::IoPending;
    });
    if (!posted) {
        OnClosed();
        return false;
    }
    if (atOnce)
        sentAtOnce(buffer, sent);
    return true;
}

// A reply the socket took at once is finished on the sending thread (for a
// reply the job thread): the next receive is posted or the connection
// closed from here, which spares a completion and the hand-off of the
// connection to an I/O thread. A request that came in behind the reply is
// framed on an I/O thread: the completion goes through the port.
void CIoContext::sentAtOnce(CIoBuffer *buffer, quint32 sent)
{
    zvWebGuardedVoid(kClass, "AsyncSend", nullptr, [&] {
        buffer->SetTransferred(qint32(sent));
        if (!leftover.isEmpty() && !closeAfterSend && buffer->keepAlive) {
            CIOCP *engine = CIOCP::instance();
            if (!engine
                || !ZvIocp::postCompletion(engine->IoPort(), sent, reinterpret_cast<quintptr>(this),
                                           &buffer->overlapped))
                OnClosed();
            return;
        }
        afterSend(buffer);
    });
}

bool CIoContext::AsyncTransmitFile()
{
    return false;
}

void CIoContext::releasePostData()
{
    if (heldBytes > 0) {
        g_pendingBodies.fetch_sub(heldBytes);
        heldBytes = 0;
    }
    if (!postData)
        return;
    if (postDataSource == "OK")
        uploadcontent->InsertArrtoMap(postData->size(), postData);
    else
        delete postData;
    postData = nullptr;
}

void CIoContext::armDeadline()
{
    const qint64 wait = served ? ZvWebLimits::idleTimeoutMs() : ZvWebLimits::requestTimeoutMs();
    deadline.store(NowMs() + wait, std::memory_order_release);
}

void CIoContext::queueJob(CIoBuffer *buffer)
{
    deadline.store(0, std::memory_order_relaxed); // a job has no time limit
    SetCameAt(ZvTick::count64()); // a job takes it again as it is queued
    if (method.size() == 3 && AnswerAtOnce(buffer))
        return; // the connection may already be serving its next request
    CIOCP::instance()->AddJob(this, buffer);
}

void CIoContext::afterSend(CIoBuffer *buffer)
{
    served = true;
    buffer->ReleaseBody(); // a cached page's array is not held by an idle connection
    if (closeAfterSend || !buffer->keepAlive) {
        // The reply said "close": the client waits for the end of the stream.
        closeAfterSend = false;
        OnClosed();
        return;
    }
    buffer->Shrink(kRecvSize); // a buffer grown for a large reply goes back to its size
    if (leftover.isEmpty()) {
        AsyncRecv();
        return;
    }
    // A request that came right behind the one just answered.
    QByteArray next;
    qSwap(next, leftover);
    buffer->Clear();
    buffer->SetType(CIoBuffer::IoRecv);
    buffer->Reserve(qMax(kRecvSize, next.size()));
    std::memcpy(buffer->GetBuffer(), next.constData(), size_t(next.size()));
    buffer->SetTransferred(next.size());
    OnRecved(buffer);
}

void CIoContext::ProcessIoMsg(CIoBuffer *buffer)
{
    zvWebGuardedVoid(kClass, "ProcessIoMsg", "ProcessIoMsg", [&] {
        switch (buffer->GetType()) {
        case CIoBuffer::IoRecv:
            // Zero bytes: the client closed its side.
            if (buffer->GetTransferred() > 0)
                OnRecved(buffer);
            else
                OnClosed();
            break;
        case CIoBuffer::IoAccept:
            OnAccepted(buffer);
            if (!AsyncAccept())
                ++g_missingAccepts; // posted again when a descriptor is free
            break;
        case CIoBuffer::IoSend:
            afterSend(buffer);
            break;
        case CIoBuffer::IoFile:
            OnFileTransmitted();
            break;
        default:
            break;
        }
    });
}

void CIoContext::OnJob(CIoBuffer *)
{
}

void CIoContext::OnAccepted(CIoBuffer *)
{
}

bool CIoContext::AnswerAtOnce(CIoBuffer *)
{
    return false;
}

void CIoContext::OnConnectedxx(CIoBuffer *)
{
    zvWebGuardedVoid(kClass, "OnConnectedxx", kCrash, [&] {
        method.clear();
        AsyncAccept();
    });
}

void CIoContext::OnIoFailed(CIoBuffer *buffer)
{
    zvWebGuardedVoid(kClass, "OnIoFailed", kCrash, [&] {
        switch (buffer->GetType()) {
        case CIoBuffer::IoAccept: {
            // A pending accept of the listener failed (no connection came).
            uploadcontent->InsertBuffer(buffer);
            ++g_missingAccepts; // posted again by the closed-client thread
            break;
        }
        case CIoBuffer::IoRecv:
        case CIoBuffer::IoSend:
            OnClosed();
            break;
        default:
            break;
        }
    });
}

void CIoContext::OnRecved(CIoBuffer *buffer)
{
    zvWebGuardedVoid(kClass, "OnRecved", "OnRecved", [&] {
        const qint32 n = buffer->GetTransferred();
        char *chunk = buffer->GetBuffer();
        chunk[n] = '\0'; // the receive area has one spare byte
        if (method.isEmpty()) {
            if (headData.isEmpty())
                deadline.store(NowMs() + ZvWebLimits::requestTimeoutMs()); // not moved by later bytes
            if (!startRequest(chunk, n))
                return;
        }
        if (headerLength == 0)
            frameHeader(buffer, chunk, n);
        else
            receiveBody(buffer, chunk, n);
    });
}

// The method word of a new request, which may come in pieces (headData
// holds its start). Only GET and POST are served; OPTIONS and the rest are
// closed. False when the framing stops here.
bool CIoContext::startRequest(const char *chunk, qint32 n)
{
    const char *space = static_cast<const char *>(std::memchr(chunk, ' ', size_t(n)));
    const int piece = space ? int(space - chunk) : n;
    const char *word = chunk;
    int wordLength = piece;
    QByteArray joined;
    if (!headData.isEmpty()) {
        joined = headData + QByteArray::fromRawData(chunk, piece);
        word = joined.constData();
        wordLength = joined.size();
    }
    if (!space) {
        if (!isMethodStart(word, wordLength)) {
            OnClosed();
            return false;
        }
        headData.append(chunk, n); // the rest of the word is still to come
        AsyncRecv();
        return false;
    }
    if (wordLength == 3 && std::memcmp(word, "GET", 3) == 0) {
        method = kGet;
    } else if (wordLength == 4 && std::memcmp(word, "POST", 4) == 0) {
        method = kPost;
    } else {
        OnClosed();
        return false;
    }
    postData = nullptr;
    totalLength = 0;
    recvLength = 0;
    headerLength = 0;
    return true;
}

void CIoContext::frameHeader(CIoBuffer *buffer, char *chunk, qint32 n)
{
    const bool get = method.size() == 3;
    if (headData.isEmpty() && get) {
        // The usual case: a whole GET header in one chunk needs no copy.
        const char *end = zvFind(chunk, size_t(n), "\r\n\r\n", 4);
        if (end) {
            headerLength = qint32(end - chunk) + 4;
            if (headerLength < n) // pipelined: served after this reply
                leftover.append(chunk + headerLength, n - headerLength);
            chunk[headerLength] = '\0';
            buffer->SetTransferred(headerLength);
            queueJob(buffer);
            return;
        }
    }
    const int searchFrom = qMax(0, headData.size() - 3);
    headData.append(chunk, n);
    const int end = headData.indexOf("\r\n\r\n", searchFrom);
    if (!get && (end < 0 ? headData.size() : end + 4) > kMaxHeader) {
        SendAndClose("400 Bad Request",
                     "Your browser sent a request that this server could not understand.");
        return;
    }
    if (end < 0) {
        if (!get || headData.size() <= kMaxHeader) {
            AsyncRecv();
            return;
        }
        headerLength = headData.size(); // handed on whole; the parser refuses it
    } else {
        headerLength = end + 4;
    }
    if (!get) {
        startPost(buffer);
        return;
    }
    // A GET that came in pieces: the job finds the whole header in the buffer.
    if (headData.size() > headerLength)
        leftover.append(headData.constData() + headerLength, headData.size() - headerLength);
    buffer->Clear();
    buffer->Reserve(qMax(kRecvSize, headerLength));
    std::memcpy(buffer->GetBuffer(), headData.constData(), size_t(headerLength));
    buffer->GetBuffer()[headerLength] = '\0';
    buffer->SetType(CIoBuffer::IoRecv);
    buffer->SetTransferred(headerLength);
    headData.clear();
    queueJob(buffer);
}

void CIoContext::startPost(CIoBuffer *buffer)
{
    qint64 contentLength = 0;
    switch (contentLengthOf(headData.constData(), headerLength, &contentLength)) {
    case 1:
        SendAndClose("411 Length Required", "A POST request needs a Content-Length header.");
        return;
    case 2:
        SendAndClose("400 Bad Request",
                     "Your browser sent a request that this server could not understand.");
        return;
    case 3:
        SendAndClose("413 Request Entity Too Large",
                     "The request body is larger than this server accepts.");
        return;
    default:
        break;
    }
    totalLength = contentLength + headerLength;
    const qint64 inHand = qMin<qint64>(headData.size(), totalLength);
    if (headData.size() > inHand) // a request right behind this one
        leftover.append(headData.constData() + inHand, int(headData.size() - inHand));
    if (!growPost(inHand))
        return;
    std::memcpy(postData->data(), headData.constData(), size_t(inHand));
    recvLength = inHand;
    headData.clear();
    if (recvLength < totalLength)
        AsyncRecv();
    else if (chargeJob())
        queueJob(buffer);
}

void CIoContext::receiveBody(CIoBuffer *buffer, const char *chunk, qint32 n)
{
    if (!postData) {
        OnClosed();
        return;
    }
    const qint64 take = qMin<qint64>(n, totalLength - recvLength);
    if (take < n)
        leftover.append(chunk + take, int(n - take));
    if (!growPost(recvLength + take))
        return;
    std::memcpy(postData->data() + recvLength, chunk, size_t(take));
    recvLength += take;
    if (recvLength < totalLength)
        AsyncRecv();
    else if (chargeJob())
        queueJob(buffer);
}

// A whole body: what its job will hold counts in the pending-body total
// before the job runs; a job that would pass the limit gets 503 and the
// connection ends.
bool CIoContext::chargeJob()
{
    const qint64 charge = kJobBytesPerBodyByte * (totalLength - headerLength);
    if (!takePending(charge))
        return false;
    jobCharge.store(charge);
    return true;
}

qint64 CIoContext::TakeJobCharge()
{
    return jobCharge.exchange(0);
}

void CIoContext::ReleaseJobCharge(qint64 bytes)
{
    if (bytes > 0)
        g_pendingBodies.fetch_sub(bytes);
}

bool CIoContext::takePending(qint64 bytes)
{
    if (g_pendingBodies.fetch_add(bytes) + bytes > ZvWebLimits::pendingBodyBytes()) {
        g_pendingBodies.fetch_sub(bytes);
        SendAndClose("503 Service Unavailable",
                     "The server is busy receiving other requests; try again later.");
        return false;
    }
    return true;
}

// Makes postData hold at least needed bytes. The array grows with the bytes
// that arrived, a size class at a time (past the largest class by half its
// size), never to the declared length in advance; the growth counts in the
// pending-body total, and one that would pass the limit gets 503 and the
// connection ends.
bool CIoContext::growPost(qint64 needed)
{
    const qint64 have = postData ? postData->size() : 0;
    if (postData && have >= needed)
        return true;
    const qint64 largest = TZVUploadContent::classSize(TZVUploadContent::kArrayClasses - 1);
    const qint64 size = needed <= largest
                            ? TZVUploadContent::classSize(TZVUploadContent::classForSize(needed))
                            : qMin(qMax(needed, have + have / 2), totalLength);
    if (postData && size > largest) {
        if (!takePending(size - have))
            return false;
        heldBytes += size - have;
        postData->resize(int(size)); // the largest class grows in place
        return true;
    }
    // A new array: until the old one is given back both are held, so the
    // new one counts whole first and the old one leaves the count after.
    if (!takePending(size))
        return false;
    heldBytes += size;
    QByteArray *fresh = uploadcontent->GetMemArr(needed);
    QByteArray freshSource = "OK";
    if (!fresh) {
        fresh = new QByteArray(int(size + 1), '0');
        freshSource = "default";
        logMissingArray(headData.constData());
    }
    if (fresh->size() < size)
        fresh->resize(int(size));
    if (postData) {
        std::memcpy(fresh->data(), postData->constData(), size_t(recvLength));
        if (postDataSource == "OK")
            uploadcontent->InsertArrtoMap(postData->size(), postData);
        else
            delete postData;
        g_pendingBodies.fetch_sub(have);
        heldBytes -= have;
    }
    postData = fresh;
    postDataSource = freshSource;
    return true;
}

void CIoContext::SendAndClose(const QByteArray &status, const QByteArray &message)
{
    if (!ioBuffer) {
        OnClosed();
        return;
    }
    const QByteArray body = ZvHttpReply::errorBody(status, message);
    const QByteArray header = ZvHttpReply::errorHeader(status, body.size(), false);
    ioBuffer->Clear();
    ioBuffer->Reserve(body.size() + 1024);
    ioBuffer->AddData(body);
    ioBuffer->InsertData(0, header.constData(), header.size());
    ioBuffer->keepAlive = false;
    closeAfterSend = true;
    refusedRequest = true;
    AsyncSend(ioBuffer);
}

void CIoContext::BeginJob()
{
    t_jobContext = this;
    t_jobReplied = false;
}

bool CIoContext::EndJob()
{
    t_jobContext = nullptr;
    return t_jobReplied;
}

void CIoContext::HoldReply()
{
    if (t_jobContext == this)
        t_jobReplied = true;
}

void CIoContext::ResumeJob(const std::function<void()> &resume)
{
    BeginJob();
    zvWebGuardedVoid(kClass, "ResumeJob", kCrash, [&] { resume(); });
    if (!EndJob())
        SendAndClose("404", "NOT FOUND");
}

void CIoContext::OnClosed()
{
    zvWebGuardedVoid(kClass, "OnClosed", kCrash, [&] {
        {
            // Only the hand-over mark is taken under the lock; the mark makes
            // the rest run once per connection.
            const ZvIocp::SpinningLocker locker(commoninstance->socketmutex);
            if (!ioBuffer || linkState != "AND")
                return;
            linkState = "DEL";
            deadline.store(0);
        }
        // Bytes the client may still be sending: a close now could reset the
        // connection before the client read the reply.
        const bool unread = refusedRequest || postData || !headData.isEmpty() || !leftover.isEmpty();
        releasePostData(); // a POST cut off before its reply
        ReleaseJobCharge(TakeJobCharge()); // a job that has not started
        headData.clear();
        leftover.clear();
        if (unread) {
            // The client sees the end now; the descriptor stays reserved until
            // the context is recycled one wake-up of the closed-client thread later.
            ::shutdown(sock, SHUT_RDWR);
            shutDown = true;
        } else {
            // Nothing left to read: closed at once, as a shutdown now and a
            // close later would cost a call more.
            ZvIocp::closeSocket(sock);
            sock = ZvIocp::InvalidSocket;
        }
        uploadcontent->InsertBuffer(ioBuffer);
        CIOCP::instance()->AddClosedClient(this);
    });
}

void CIoContext::OnFileTransmitted()
{
}

void CIoContext::CloseSocket()
{
    zvWebGuardedVoid(kClass, "CloseSocket", kCrash, [&] {
        if (sock == ZvIocp::InvalidSocket)
            return;
        if (!shutDown) // OnClosed has shut a handed-over connection down already
            ::shutdown(sock, SHUT_RDWR);
        shutDown = false;
        ZvIocp::closeSocket(sock);
        sock = ZvIocp::InvalidSocket; // the number may be reused at once
    });
}

void CIoContext::StopConThread()
{
    zvWebGuardedVoid(kClass, "StopConThread", kCrash, [&] { conThread = 0; });
}

QByteArray CIoContext::GetIp() const
{
    return zvWebGuarded(kClass, "GetIp", nullptr, QByteArray(), [&] {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peerAddr.sin_addr, text, sizeof text);
        return QByteArray(text);
    });
}
