#include "chttpsvriocontext.h"

#include "chttpiocontext.h"
#include "ciobuffer.h"
#include "tzvuploadcontent.h"
#include "zvcommon.h"
#include "zvwebguard_p.h"

#include <atomic>
#include <cstring>

#include <sys/socket.h>

namespace {

std::atomic<CHttpSvrIoContext *> g_listener{nullptr};
constexpr int kReceiveBufferSize = 524288;
constexpr quint32 kAddressArea = 32;

} // namespace

CHttpSvrIoContext::CHttpSvrIoContext()
{
    rootDir = QByteArray::fromStdString(ZvCommon::getModuleDir());
    acceptedReceiveBuffer = kReceiveBufferSize;
    g_listener.store(this);
    initmimetypes();
}

CHttpSvrIoContext::~CHttpSvrIoContext()
{
    CHttpSvrIoContext *self = this;
    g_listener.compare_exchange_strong(self, nullptr);
}

CHttpSvrIoContext *CHttpSvrIoContext::instance()
{
    return g_listener.load();
}

void CHttpSvrIoContext::initmimetypes()
{
    static const char *const table[][2] = {
        {"html", "text/html"},
        {"jpg", "image/jpeg"},
        {"css", "text/css"},
        {"js", "application/x-javascript"},
        {"doc", "application/msword"},
        {"bin", "application/octet-stream"},
        {"dll", "application/octet-stream"},
        {"exe", "application/octet-stream"},
        {"pdf", "application/pdf"},
        {"txt", "text/plain"},
        {"swf", "application/x-shockwave-flash"},
        {"font", "application/font"},
        {"gif", "image/gif"},
        {"mp4", "application/octet-stream"},
        {"ico", "image/jpeg"},
        {"xml", "text/xml"},
        {"flv", "application/octet-stream"},
        {"db", "application/octet-stream"},
        {"png", "image/png"},
    };
    for (const auto &entry : table)
        mimeTypes.insert(QString::fromLatin1(entry[0]), QByteArray(entry[1]));
}

QByteArray CHttpSvrIoContext::mimeType(const QString &suffix) const
{
    return mimeTypes.value(suffix, QByteArrayLiteral("text/html"));
}

void CHttpSvrIoContext::OnAccepted(CIoBuffer *buffer)
{
    zvWebGuardedVoid("CHttpSvrIoContext", "OnAccepted", "请求出错", [&] {
        if (!buffer)
            return;
        CHttpIoContext *context = uploadcontent->GetcionContent();
        if (!context) {
            qint32 accepted = 0;
            std::memcpy(&accepted, buffer->GetBuffer(), sizeof accepted);
            ZvIocp::closeSocket(accepted);
            uploadcontent->InsertBuffer(buffer);
            return;
        }
        // A context fresh from the pool still holds the socket its constructor
        // made; it is never used, so close it rather than leak it.
        context->CloseSocket();
        qint32 accepted = 0;
        std::memcpy(&accepted, buffer->GetBuffer(), sizeof accepted);
        context->sock = accepted;
        context->Init(true);
        context->ioBuffer = buffer;
        context->linkState = "AND";
        context->owner = owner;
        ZvIocp::getAcceptExSockaddrs(buffer->GetBuffer() + 4, kAddressArea, kAddressArea, nullptr,
                                     &context->peerAddr);
        // Either failure hands the connection to the one close path.
        if (!context->AssociateWithIocp())
            context->OnClosed();
        else
            context->AsyncRecv();
    });
}
