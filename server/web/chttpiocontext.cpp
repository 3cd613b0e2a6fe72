#include "chttpiocontext.h"

#include "chttpsvriocontext.h"
#include "ciobuffer.h"
#include "ciocp.h"
#include "zvcommon.h"
#include "zvhttpreply.h"
#include "zvpagecache.h"
#include "zvwebguard_p.h"
#include "zvwebtext_p.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <memory>

namespace {

const char kClass[] = "CHttpIoContext";
constexpr int kReplyHeadroom = 1024;
// File bodies from this size up are sent from their own array.
constexpr int kAttachedBody = 2048;

struct Handler {
    CHttpIoContext::JobHandler run;
    bool answersFromMemory;
};

std::shared_ptr<const Handler> g_handler;
// Counts handler changes: a thread reads the shared handler (an atomic
// load behind a lock in the library) only when it changed.
std::atomic<quint64> g_handlerChanges{0};

thread_local bool t_memoryOnly = false;
thread_local bool t_deferred = false;

const std::shared_ptr<const Handler> &currentHandler()
{
    thread_local std::shared_ptr<const Handler> handler;
    thread_local quint64 seen = ~quint64(0);
    const quint64 changes = g_handlerChanges.load(std::memory_order_acquire);
    if (changes != seen) {
        handler = std::atomic_load(&g_handler);
        seen = changes;
    }
    return handler;
}

} // namespace

CHttpIoContext::CHttpIoContext() = default;

void CHttpIoContext::setJobHandler(JobHandler handler, bool answersFromMemory)
{
    std::atomic_store(&g_handler, handler ? std::make_shared<const Handler>(
                                                Handler{std::move(handler), answersFromMemory})
                                          : std::shared_ptr<const Handler>());
    g_handlerChanges.fetch_add(1, std::memory_order_acq_rel);
}

void CHttpIoContext::OnJob(CIoBuffer *buffer)
{
    requestPath.clear();
    // Taken before the reply: once it is out, the connection may frame its next request.
    const qint64 charge = TakeJobCharge();
    BeginJob();
    const QByteArray request(buffer->GetBuffer());
    if (const auto &handler = currentHandler())
        zvGuardedVoid(kClass, "HttpDispatch", [&] { handler->run(this, request); });
    const bool replied = EndJob();
    ReleaseJobCharge(charge); // what the handler held is gone
    if (!replied)
        SendAndClose("404", "NOT FOUND");
}

// A request whose answer is in memory is answered on the I/O thread that
// framed it: the hand-off to a job thread and back costs more than the
// answer. Anything the handler cannot answer from memory it leaves without
// a reply, and the request is queued as a job as usual.
bool CHttpIoContext::AnswerAtOnce(CIoBuffer *buffer)
{
    const auto &handler = currentHandler();
    if (!handler || !handler->answersFromMemory)
        return false;
    requestPath.clear();
    BeginJob();
    const QByteArray request(buffer->GetBuffer());
    t_memoryOnly = true;
    t_deferred = false;
    zvGuardedVoid(kClass, "HttpDispatch", [&] { handler->run(this, request); });
    t_memoryOnly = false;
    return EndJob(); // replied; the connection may already serve its next request
}

void CHttpIoContext::parkjob(std::function<bool()> ready, std::function<void(CHttpIoContext *)> resume)
{
    CIOCP *engine = CIOCP::instance();
    if (!engine) {
        resume(this);
        return;
    }
    HoldReply();
    engine->Park(this, std::move(ready), [this, resume = std::move(resume)] { resume(this); });
}

bool CHttpIoContext::memoryOnly()
{
    return t_memoryOnly;
}

bool CHttpIoContext::deferToJob()
{
    if (!t_memoryOnly)
        return false;
    t_deferred = true;
    return true;
}

// Senders report a crash with their name followed by the request path.
template <typename F>
void CHttpIoContext::guardedSend(const char *name, F &&body)
{
    try {
        body();
    } catch (...) {
        ZvCrashGuard::report(kClass, (QByteArray(name) + requestPath.toUtf8()).constData());
    }
}

void CHttpIoContext::finish(const QByteArray &header, bool keepalive)
{
    ioBuffer->InsertData(0, header.constData(), header.size());
    ioBuffer->keepAlive = keepalive;
    AsyncSend(ioBuffer);
}

// The bytes of finish(): the body's length is known before it is copied, so
// the header goes in first and the body is not moved to make room for it.
void CHttpIoContext::finishWithBody(const char *header, int headerLength, const QByteArray &body,
                                    bool keepalive)
{
    ioBuffer->Clear();
    ioBuffer->Reserve(body.size() + kReplyHeadroom);
    ioBuffer->AddData(header, headerLength);
    ioBuffer->AddData(body);
    ioBuffer->keepAlive = keepalive;
    AsyncSend(ioBuffer);
}

// A file reply: the header written in place, or built whole for a
// Content-Type too long for the area. A file's bytes (a cached page's array
// or one read for this reply) go out behind the header without a copy; a
// small one is copied, which costs less than keeping it.
void CHttpIoContext::finishWithFile(const QByteArray &type, const QByteArray &body, bool keepalive)
{
    char header[ZvHttpReply::kHeadSize];
    const int length = ZvHttpReply::writeStyleHeader(header, body.size(), keepalive, type);
    const QByteArray built =
        length >= 0 ? QByteArray() : ZvHttpReply::styleHeader(body.size(), keepalive, type);
    const char *head = length >= 0 ? header : built.constData();
    const int headLength = length >= 0 ? length : built.size();
    if (body.size() < kAttachedBody) {
        finishWithBody(head, headLength, body, keepalive);
        return;
    }
    ioBuffer->Clear();
    ioBuffer->Reserve(kReplyHeadroom);
    ioBuffer->AddData(head, headLength);
    ioBuffer->AttachBody(body);
    ioBuffer->keepAlive = keepalive;
    AsyncSend(ioBuffer);
}

void CHttpIoContext::HttpSendstr(const QByteArray &body, bool keepalive)
{
    guardedSend("HttpSendstr", [&] {
        char header[ZvHttpReply::kHeadSize];
        const int length = ZvHttpReply::writeTextHeader(header, body.size(), keepalive);
        finishWithBody(header, length, body, keepalive);
    });
}

void CHttpIoContext::HttpSendstate(const QByteArray &code, bool keepalive)
{
    guardedSend("HttpSendstate", [&] {
        ioBuffer->Clear();
        ioBuffer->Reserve(code.size() + kReplyHeadroom);
        finish(ZvHttpReply::notModifiedHeader(ioBuffer->GetDataLength(), keepalive), keepalive);
    });
}

void CHttpIoContext::HttpSendStyle(const QString &suffix, QString &path, bool keepalive)
{
    guardedSend("HttpSendStyle", [&] {
        const CHttpSvrIoContext *listener = CHttpSvrIoContext::instance();
        const QByteArray type =
            listener ? listener->mimeType(suffix) : QByteArrayLiteral("text/html");
        path = zvLowered(path);
        const QString key = ZvPageCache::key(path);
        QByteArray body;
        if (!ZvPageCache::lookup(key, &body, memoryOnly())) {
            if (deferToJob())
                return; // read from disk on a job thread
            // Lowered paths name files whose real case is on disk.
            const QString onDisk = ZvPageCache::diskPath(path);
            if (onDisk.isEmpty() || !ZvCommon::getByteFromFile(onDisk, body)) {
                HttpSendError("404", "NOT FOUND", keepalive); // not cached
                return;
            }
            if (suffix != QLatin1String("db")) // databases are read every time
                ZvPageCache::insertFile(key, body, onDisk);
        }
        finishWithFile(type, body, keepalive);
    });
}

void CHttpIoContext::HttpSendFileBytes(const QString &suffix, const QByteArray &body, bool keepalive)
{
    guardedSend("HttpSendFileBytes", [&] {
        const CHttpSvrIoContext *listener = CHttpSvrIoContext::instance();
        const QByteArray type =
            listener ? listener->mimeType(suffix) : QByteArrayLiteral("application/octet-stream");
        finishWithFile(type, body, keepalive);
    });
}

void CHttpIoContext::HttpSendError(const QByteArray &status, const QByteArray &message,
                                   bool keepalive, const QByteArray &title)
{
    zvWebGuardedVoid(kClass, "HttpSendError", "CHttpIoContext", [&] {
        const QByteArray body = ZvHttpReply::errorBody(status, message, title);
        ioBuffer->Clear();
        ioBuffer->Reserve(body.size() + kReplyHeadroom);
        ioBuffer->AddData(body);
        finish(ZvHttpReply::errorHeader(status, ioBuffer->GetDataLength(), keepalive), keepalive);
    });
}

void CHttpIoContext::sendjson(const QVariantMap &data, bool result, bool keepalive)
{
    QVariantMap reply;
    reply.insert(QStringLiteral("data"), data);
    reply.insert(QStringLiteral("result"), result);
    QByteArray body = QJsonDocument(QJsonObject::fromVariantMap(reply)).toJson(QJsonDocument::Compact);
    const int nul = body.indexOf('\0');
    if (nul >= 0)
        body.truncate(nul);
    HttpSendstr(body, keepalive);
}

void CHttpIoContext::sendresultjson(const QString &text, bool keepalive)
{
    QVariantMap data;
    data.insert(QStringLiteral("msg"), text.mid(3));
    sendjson(data, !text.startsWith(QLatin1String("ERR")), keepalive);
}

QString CHttpIoContext::readpagefile(QString &name)
{
    return zvGuarded(kClass, "readpagefile", QString(), [&] {
        if (!name.contains(QLatin1String(".html")))
            name += QLatin1String(".html");
        QByteArray bytes;
        if (!ZvPageCache::lookup(ZvPageCache::key(appdir + "zvproxydata/" + name), &bytes))
            return QString();
        const int nul = bytes.indexOf('\0');
        return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
    });
}

void CHttpIoContext::parseparams(QString &text, ZvParamMap &params)
{
    zvWebGuardedVoid(kClass, "parseparams", "CHttpIoContext", [&] {
        text.replace(QLatin1String("+&"), QLatin1String("&"));
        const QByteArray bytes = text.toUtf8();
        parseform(bytes.constData(), bytes.size(), false, params);
    });
}

void CHttpIoContext::parseform(const char *data, qint64 size, bool dropPlus, ZvParamMap &params)
{
    // The raw answer document and rule XML are read from the body by their handlers.
    static const QList<QByteArray> kReadByHandlers{QByteArrayLiteral("norvelcontent"),
                                                   QByteArrayLiteral("tzvaamrulexml")};
    CHttpRequest::SplitPieces(data, size, dropPlus, params, kReadByHandlers);
}

QString CHttpIoContext::paramvalue(ZvParamMap params, const QString &name)
{
    return params.value(name);
}
