#include "ciocontext.h"

#include "ciobuffer.h"
#include "ciocp.h"
#include "tzvuploadcontent.h"
#include "zvcommon.h"
#include "zvhttpreply.h"
#include "zvwebguard_p.h"

#include <QDateTime>
#include <QMutexLocker>

#include <cstring>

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
}

CIoContext::CIoContext(ZvIocp::Socket socket)
{
    zvWebGuardedVoid(kClass, "xxxCIoContext", kCrash, [&] {
        sock = socket;
        Init();
    });
}

CIoContext::~CIoContext()
{
    zvGuardedVoid(kClass, "~CIoContext", [&] { CloseSocket(); });
}

void CIoContext::Init()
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
        closeAfterSend = false;
        if (sock != ZvIocp::InvalidSocket) {
            setOption(sock, SOL_SOCKET, SO_KEEPALIVE, 1);
            setOption(sock, IPPROTO_TCP, TCP_NODELAY, 1);
            ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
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
        if (::bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
            || ::listen(sock, SOMAXCONN) != 0 || !AssociateWithIocp())
            return false;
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
        const ZvIocp::Socket accepted = ZvIocp::createSocket();
        if (accepted == ZvIocp::InvalidSocket)
            return false;
        CIoBuffer *buffer = uploadcontent->GetBuffer();
        if (!buffer)
            buffer = new CIoBuffer(CIoBuffer::IoAccept);
        buffer->Clear();
        buffer->SetType(CIoBuffer::IoAccept);
        buffer->Reserve(4 + 2 * kAddressArea);
        buffer->AddData(qint32(accepted));
        if (ZvIocp::acceptEx(sock, accepted, buffer->GetBuffer() + 4, kAddressArea, kAddressArea,
                             &buffer->overlapped)
            || ZvIocp::lastError() == ZvIocp::IoPending)
            return true;
        ::shutdown(accepted, SHUT_RDWR);
        ZvIocp::closeSocket(accepted);
        delete buffer;
        return false;
    });
}

bool CIoContext::AsyncRecv()
{
    const bool posted = zvWebGuarded(kClass, "AsyncRecv", nullptr, false, [&] {
        if (!ioBuffer)
            return false;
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
    const bool posted = zvWebGuarded(kClass, "AsyncSend", nullptr, false, [&] {
        if (method == "POST")
            releasePostData();
        method.clear();
        buffer->SetType(CIoBuffer::IoSend);
        ZvIocp::Buf *wsa = buffer->GetWSABuffer();
        wsa->len = quint32(buffer->GetDataLength());
        wsa->buf = buffer->GetBuffer();
        return ZvIocp::send(sock, *wsa, &buffer->overlapped) == 0
               || ZvIocp::lastError() == ZvIocp::IoPending;
    });
    if (!posted)
        OnClosed();
    return posted;
}

bool CIoContext::AsyncTransmitFile()
{
    return false;
}

void CIoContext::releasePostData()
{
    if (!postData)
        return;
    if (postDataSource == "OK")
        uploadcontent->InsertArrtoMap(postData->size(), postData);
    else
        delete postData;
    postData = nullptr;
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
            AsyncAccept();
            break;
        case CIoBuffer::IoSend:
            if (closeAfterSend) {
                closeAfterSend = false;
                OnClosed();
            } else {
                AsyncRecv();
            }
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
            // A pending accept of the listener failed: drop its prepared socket.
            qint32 prepared = 0;
            std::memcpy(&prepared, buffer->GetBuffer(), sizeof prepared);
            ZvIocp::closeSocket(prepared);
            uploadcontent->InsertBuffer(buffer);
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
            // A new request: only GET and POST are served; OPTIONS and the rest are closed.
            const char *space = static_cast<const char *>(std::memchr(chunk, ' ', size_t(n)));
            const QByteArray word(chunk, space ? int(space - chunk) : n);
            if (word != "GET" && word != "POST") {
                OnClosed();
                return;
            }
            method = word;
            postData = nullptr;
            totalLength = 0;
            recvLength = 0;
            headerLength = 0;
            headData.clear();
        }
        if (headerLength == 0) {
            frameHeader(buffer, chunk, n);
            return;
        }
        // The body of a POST.
        if (!postData) {
            OnClosed();
            return;
        }
        if (postData->size() < recvLength + n)
            postData->resize(int(recvLength + n));
        std::memcpy(postData->data() + recvLength, chunk, size_t(n));
        recvLength += n;
        if (recvLength >= totalLength)
            CIOCP::instance()->AddJob(this, buffer);
        else
            AsyncRecv();
    });
}

void CIoContext::frameHeader(CIoBuffer *buffer, const char *chunk, qint32 n)
{
    if (headData.isEmpty() && method == "GET") {
        // The usual case: a whole GET header in one chunk needs no copy.
        const char *end = static_cast<const char *>(::memmem(chunk, size_t(n), "\r\n\r\n", 4));
        if (end) {
            headerLength = qint32(end - chunk) + 4;
            buffer->GetBuffer()[headerLength] = '\0';
            buffer->SetTransferred(headerLength);
            CIOCP::instance()->AddJob(this, buffer);
            return;
        }
    }
    const int searchFrom = qMax(0, headData.size() - 3);
    headData.append(chunk, n);
    const int end = headData.indexOf("\r\n\r\n", searchFrom);
    if (end < 0) {
        if (method == "GET" && headData.size() > kMaxGetHeader) {
            headerLength = headData.size(); // handed on whole; the parser refuses it
        } else if (method == "POST" && headData.size() > kMaxPostHeader) {
            SendAndClose("400 Bad Request",
                         "Your browser sent a request that this server could not understand.");
            return;
        } else {
            AsyncRecv();
            return;
        }
    } else {
        headerLength = end + 4;
    }
    if (method == "POST") {
        startPost(buffer);
        return;
    }
    // A GET that came in pieces: the job finds the whole header in the buffer.
    buffer->Clear();
    buffer->Reserve(qMax(kRecvSize, headerLength));
    std::memcpy(buffer->GetBuffer(), headData.constData(), size_t(headerLength));
    buffer->GetBuffer()[headerLength] = '\0';
    buffer->SetType(CIoBuffer::IoRecv);
    buffer->SetTransferred(headerLength);
    headData.clear();
    CIOCP::instance()->AddJob(this, buffer);
}

void CIoContext::startPost(CIoBuffer *buffer)
{
    // Content-Length, searched case-sensitively in the header only.
    const QByteArray header = headData.left(headerLength);
    int at = header.indexOf("Content-Length:");
    qint64 contentLength = -1;
    bool tooLarge = false;
    if (at >= 0) {
        at += 15;
        while (at < header.size() && (header[at] == ' ' || header[at] == '\t'))
            ++at;
        for (; at < header.size() && header[at] >= '0' && header[at] <= '9'; ++at) {
            contentLength = qMax<qint64>(contentLength, 0) * 10 + (header[at] - '0');
            if (contentLength > kMaxPostBody) {
                tooLarge = true;
                break;
            }
        }
    }
    if (tooLarge) {
        SendAndClose("413 Request Entity Too Large",
                     "The request body is larger than this server accepts.");
        return;
    }
    if (contentLength < 0) {
        SendAndClose("411 Length Required", "A POST request needs a Content-Length header.");
        return;
    }
    totalLength = contentLength + headerLength;
    postData = uploadcontent->GetMemArr(totalLength);
    postDataSource = "OK";
    if (!postData) {
        postData = new QByteArray(int(totalLength + 1), '0');
        postDataSource = "default";
        logMissingArray(headData.constData());
    }
    if (postData->size() < headData.size())
        postData->resize(headData.size());
    std::memcpy(postData->data(), headData.constData(), size_t(headData.size()));
    recvLength = headData.size();
    headData.clear();
    if (recvLength >= totalLength)
        CIOCP::instance()->AddJob(this, buffer);
    else
        AsyncRecv();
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

void CIoContext::OnClosed()
{
    zvWebGuardedVoid(kClass, "OnClosed", kCrash, [&] {
        QMutexLocker locker(&commoninstance->socketmutex);
        if (ioBuffer && linkState == "AND") {
            if (method == "POST")
                releasePostData(); // a POST cut off before its reply
            // The client sees the end now; the descriptor stays reserved until
            // the context is recycled one closing later.
            ::shutdown(sock, SHUT_RDWR);
            uploadcontent->InsertBuffer(ioBuffer);
            linkState = "DEL";
            CIOCP::instance()->AddClosedClient(this);
        }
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
        ::shutdown(sock, SHUT_RDWR);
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
