// The request dispatcher: parses a framed request, finds the first endpoint
// name of the top-level chain in the target, checks the credentials of every
// dynamic page and endpoint and hands over to the teacher, student and
// standby chains or to the static files. Runs on a job thread, one request
// of one connection at a time; sends one reply or none (the engine answers
// a request left without reply with its 404 page).
#include "chttpdispatch_p.h"

#include "chttpsvriocontext.h"
#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvdispatcher.h"
#include "zvstaticfile.h"
#include "zvwebroom.h"
#include "zvwebtext_p.h"

#include <cstring>

namespace {

const char kClass[] = "CHttpIoContext";


// A POST: parameters from the body (from its last "usercode=" on, when
// there is one) and from the query of the target, which wins.
void readPost(CHttpIoContext *context, ZvDispatch &d)
{
    const QByteArray &whole = *context->postData;
    const qint64 total = qMin<qint64>(context->totalLength, whole.size());
    const int header = qBound(0, int(context->headerLength), int(total));
    // The body is read where it lies: a large one is not copied.
    const char *body = whole.constData() + header;
    qint64 size = total - header;
    if (const void *nul = std::memchr(body, '\0', size_t(size)))
        size = static_cast<const char *>(nul) - body;
    const int last = QByteArray::fromRawData(body, int(size)).lastIndexOf("usercode=");
    if (last > 0) {
        body += last;
        size -= last;
    }
    CHttpIoContext::parseform(body, size, true, d.formParams);

    const QByteArray head = whole.left(header);
    d.head = head;
    const int lineEnd = head.indexOf("\r\n");
    const QByteArray line = lineEnd >= 0 ? head.left(lineEnd) : head;
    const int version = line.lastIndexOf(" HTTP/1.1");
    const int blank = line.indexOf(' ');
    if (version > 0 && blank >= 0 && blank < version) {
        d.target = line.mid(blank + 1, version - blank - 1);
        const int question = d.target.indexOf('?');
        if (question > 0) {
            QString query = QString::fromUtf8(d.target.mid(question + 1));
            d.target.truncate(question);
            if (query.indexOf(QLatin1Char('=')) > 0)
                CHttpIoContext::parseparams(query, d.formParams);
        }
    }
    d.keepalive = false;
    d.method = "POST";
}

} // namespace

namespace ZvDispatcher {

void install()
{
    CHttpIoContext::setJobHandler(
        [](CHttpIoContext *context, const QByteArray &request) { context->HttpDispatch(request); },
        true);
}

} // namespace ZvDispatcher

// The chains; each sends its reply itself.
namespace {

// Whether the candidate of code has started and not handed in.
bool inExam(CHttpIoContext *c, const QString &code)
{
    const ZvRoomStudent student = c->requestroom()->student(code);
    return student && student->Getstate() == 1;
}

void loginEndpoint(CHttpIoContext *c, ZvDispatch &d)
{
    QString role = QStringLiteral("student");
    const QString result = c->loginuser(d.queryParams, role, d.password);
    if (!result.contains(QLatin1String("+OK"))) {
        c->HttpSendstr(result.toUtf8(), d.keepalive);
    } else if (role != QLatin1String("student")) {
        c->HttpSendstr("+OK/teacher/teacher.html", d.keepalive);
    } else if (batchrunning == 0 && !inExam(c, result.mid(3))) {
        // An ended batch takes nobody new; a candidate in its exam may come
        // back (a restarted client) to hand in.
        c->HttpSendstr(QStringLiteral("ERR考试场次开启后重试。").toUtf8(), d.keepalive);
    } else {
        d.usercode = result.mid(3);
        const QString admitted = c->WriteMestoproxydb(d.queryParams, d.usercode);
        if (!admitted.contains(QLatin1String("+OK")))
            c->HttpSendstr(admitted.toUtf8(), d.keepalive);
        else
            c->HttpSendstr("+OK/student/studentindex.html", d.keepalive);
    }
}

void dynamicBranch(CHttpIoContext *c, ZvDispatch &d)
{
    const bool teacher = d.target.contains("/teacher/");
    QString role = teacher ? QStringLiteral("teacher") : QStringLiteral("student");
    const ZvParamMap &params = d.method == "GET" ? d.queryParams : d.formParams;
    const QString result = c->loginuser(params, role, d.password);
    if (!result.contains(QLatin1String("+OK"))) {
        // While the room loads a student's save or time request is told to
        // retry, as the login is; pages go to the login page.
        if (!teacher && d.target.contains("/student/") && d.target.contains(".ashx")
            && c->requestroom()->starting)
            zvStudentRefusal(c, d, result);
        else
            c->sendloginpage(QStringLiteral("/login.html"), d.keepalive);
        return;
    }
    d.usercode = result.mid(3);
    if (teacher) {
        // Teacher pages need a teacher account, student pages a student's.
        if (role != QLatin1String("teacher"))
            c->sendloginpage(QStringLiteral("/login.html"), d.keepalive);
        else
            zvTeacherChain(c, d);
    } else if (d.target.contains("/student/")) {
        if (role != QLatin1String("student"))
            c->sendloginpage(QStringLiteral("/login.html"), d.keepalive);
        else
            zvStudentChain(c, d, params);
    }
    // Any other folder: no reply.
}

// The program folder as text, remade only when the listener's changes.
QString rootText(const CHttpSvrIoContext *listener)
{
    if (!listener)
        return appdir;
    thread_local QByteArray bytes;
    thread_local QString text;
    if (bytes != listener->rootDir) {
        bytes = listener->rootDir;
        text = QString::fromUtf8(bytes);
    }
    return text;
}

void staticBranch(CHttpIoContext *c, ZvDispatch &d)
{
    const QString root = rootText(CHttpSvrIoContext::instance());
    const bool revalidation = ZvStaticFile::isRevalidation(d.ifModifiedSince);
    if (d.lowered.contains(QLatin1String("favicon.ico"))) {
        if (revalidation) {
            c->HttpSendstate("304", d.keepalive);
            return;
        }
        QString file = root + QStringLiteral("favicon.ico");
        c->HttpSendStyle(QStringLiteral("ico"), file, d.keepalive);
        return;
    }
    const bool document = d.target.contains("document/");
    if (!document && d.lowered == QLatin1String("/")) {
        if (CHttpIoContext::deferToJob())
            return; // the page reads the room
        c->sendloginpage(QStringLiteral("/login.html"), d.keepalive);
        return;
    }
    if (!document && revalidation) {
        c->HttpSendstate("304", d.keepalive);
        return;
    }
    bool missing = false;
    QString file = ZvStaticFile::loweredFilePath(d.lowered, document, root,
                                                 CHttpIoContext::memoryOnly() ? &missing : nullptr);
    if (missing && CHttpIoContext::deferToJob())
        return; // resolved on a job thread
    if (file.isEmpty()) {
        c->HttpSendError("404", "NOT FOUND", d.keepalive);
        return;
    }
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > slash ? file.mid(dot + 1) : QString();
    c->HttpSendStyle(suffix, file, d.keepalive);
}

bool holds(const QByteArray &target, const char *name)
{
    return zvFind(target.constData(), size_t(target.size()), name, std::strlen(name)) != nullptr;
}

} // namespace

namespace {
// The room snapshot of the request this thread runs, taken at its first use.
thread_local bool t_inRequest = false;
thread_local QSharedPointer<const ZvWebRoom> t_requestRoom;
} // namespace

QSharedPointer<const ZvWebRoom> CHttpIoContext::requestroom()
{
    if (!t_inRequest)
        return ZvWebRoom::room();
    if (!t_requestRoom)
        t_requestRoom = ZvWebRoom::room();
    return t_requestRoom;
}

void CHttpIoContext::HttpDispatch(const QByteArray &request)
{
    // One snapshot of the room for the whole request, released at its end;
    // requests that never read the room (static files, the checks) take none.
    struct RoomScope
    {
        RoomScope() { t_inRequest = true; }
        ~RoomScope()
        {
            t_inRequest = false;
            t_requestRoom.reset();
        }
    } scope;
    try {
        ZvDispatch d;
        bool get = false;
        if (method == "POST" && postData) {
            readPost(this, d);
        } else {
            CHttpRequest parsed;
            if (!parsed.HttpParseRequest(request)) {
                HttpSendError("400 Bad Request",
                              "Your browser sent a request that this server could not understand.", true);
                return;
            }
            get = true;
            d.target = parsed.url;
            d.keepalive = parsed.keepAlive;
            d.method = parsed.method;
            d.ifModifiedSince = parsed.ifModifiedSince;
            d.queryParams = parsed.queryParams;
            d.formParams = parsed.formParams;
        }
        d.lowered = zvLowered(QString::fromUtf8(d.target));
        requestPath = d.lowered;
        if (d.method != "GET" && d.method != "POST") {
            HttpSendError("501 Method Not Implemented",
                          d.method + " to " + d.target + " not supported.<br />", d.keepalive);
            return;
        }

        // Every name of the top-level chain holds ".ashx" or ".html" but the
        // standby folder: a target without them is a static file.
        if (!holds(d.target, ".ashx") && !holds(d.target, ".html") && !holds(d.target, "/backserver/")) {
            staticBranch(this, d);
        } else if (d.target.contains("networkcheck.ashx") || d.target.contains("/communication.ashx")) {
            // The clients' reachability probes: networkcheck.ashx at start-up,
            // communication.ashx when they look for their room server.
            HttpSendstr(d.target.contains("/checkproxy.ashx") ? QByteArray() : QByteArray("OK+"),
                        d.keepalive);
        } else if (d.target.contains("/checkproxy.ashx")) {
            HttpSendstr(isbackserver ? QStringLiteral("请输入主管理机IP地址。").toUtf8() : QByteArray("+OK"),
                        d.keepalive);
        } else if (deferToJob()) {
            // memory-only mode: every other endpoint runs on a job thread
        } else if (d.target.contains("getsoftlist.ashx")) {
            if (requestroom()->settings()->testenvironment == 0)
                ZvWebRoom::setSoftlisttext(QStringLiteral("+OK"));
            HttpSendstr(ZvWebRoom::softlisttext().toUtf8(), d.keepalive);
        } else if (d.target.contains("loginuser.ashx")) {
            loginEndpoint(this, d);
        } else if (d.target.contains("/backserver/")) {
            if (get) { // the request line and header lines, for the standby's check
                const int headEnd = request.indexOf("\r\n\r\n");
                d.head = headEnd >= 0 ? request.left(headEnd) : request;
            }
            zvStandbyChain(this, d);
        } else if (d.target.contains("login.html")) {
            sendloginpage(QStringLiteral("/login.html"), d.keepalive);
        } else if (d.target.contains(".html") || d.target.contains(".ashx")) {
            dynamicBranch(this, d);
        } else {
            staticBranch(this, d);
        }
    } catch (...) {
        ZvCrashGuard::report(kClass, "HttpDispatch");
        HttpSendError("404", "", true);
    }
}
