// The paths the stand-in answers. Each central path the system calls is
// added here (or in a file beside it) with its reply format.
//
// zvtest/ paths serve the tests of the HTTP call itself:
//   zvtest/echo              "+OK" + the raw body (POST) or the raw query
//   zvtest/error?text=T      "-ERR" + T
//   zvtest/status?code=N     status N with the body "status N" (or ?body=B)
//   zvtest/stall?ms=N        the echo reply after N ms; without ms never
//   zvtest/partial?bytes=N   the echo reply's header and first N body bytes, then nothing
#include "centralserver.h"

#include "centraldata.h"

namespace {

const int kMaxStallMs = 10 * 60 * 1000;

CentralReply echo(const CentralRequest &request, const CentralData &)
{
    CentralReply reply;
    reply.body = "+OK" + (request.method == "POST" ? request.body : request.query);
    return reply;
}

} // namespace

void addAgentListRoutes(CentralServer &server);
void addAuthoringRoutes(CentralServer &server);
void addControlRoutes(CentralServer &server);
void addDownloadRoutes(CentralServer &server);
void addExamControlRoutes(CentralServer &server);
void addLogRoutes(CentralServer &server);
void addObjectStoreRoutes(CentralServer &server);
void addPrintRoutes(CentralServer &server);
void addProbeRoutes(CentralServer &server);
void addQbankRoutes(CentralServer &server);
void addQuestionRoutes(CentralServer &server);
void addReexamRoutes(CentralServer &server);
void addRoomRecordRoutes(CentralServer &server);
void addSetupRoutes(CentralServer &server);
void addSyncRoutes(CentralServer &server);
void addTimeRoutes(CentralServer &server);
void addUpdateRoutes(CentralServer &server);
void addUploadRoutes(CentralServer &server);

void addCentralRoutes(CentralServer &server)
{
    addAgentListRoutes(server);
    addAuthoringRoutes(server);
    addControlRoutes(server);
    addDownloadRoutes(server);
    addExamControlRoutes(server);
    addLogRoutes(server);
    addObjectStoreRoutes(server);
    addPrintRoutes(server);
    addProbeRoutes(server);
    addQbankRoutes(server);
    addQuestionRoutes(server);
    addReexamRoutes(server);
    addRoomRecordRoutes(server);
    addSetupRoutes(server);
    addSyncRoutes(server);
    addTimeRoutes(server);
    addUpdateRoutes(server);
    addUploadRoutes(server);
    server.addRoute(QStringLiteral("zvtest/echo"), echo);
    server.addRoute(QStringLiteral("zvtest/error"), [](const CentralRequest &request, const CentralData &) {
        return CentralReply::error(request.value(QStringLiteral("text")));
    });
    server.addRoute(QStringLiteral("zvtest/status"), [](const CentralRequest &request, const CentralData &) {
        const int code = request.value(QStringLiteral("code")).toInt();
        if (code < 200 || code > 599)
            return CentralReply::withStatus(400, "bad code");
        const QMap<QString, QString> form = request.form();
        const QByteArray body = form.contains(QStringLiteral("body"))
                                    ? form.value(QStringLiteral("body")).toUtf8()
                                    : "status " + QByteArray::number(code);
        return CentralReply::withStatus(code, body);
    });
    server.addRoute(QStringLiteral("zvtest/stall"), [](const CentralRequest &request, const CentralData &data) {
        CentralReply reply = echo(request, data);
        bool ok = false;
        const int ms = request.value(QStringLiteral("ms")).toInt(&ok);
        reply.delayMs = ok && ms >= 0 ? qMin(ms, kMaxStallMs) : -1;
        return reply;
    });
    server.addRoute(QStringLiteral("zvtest/partial"), [](const CentralRequest &request, const CentralData &data) {
        CentralReply reply = echo(request, data);
        reply.partialBytes = qMax(0, request.value(QStringLiteral("bytes")).toInt());
        return reply;
    });
}
