// Test controls that every path shares.
//
//   zvtest/requests          JSON array of every request since the last
//                            reset, in order: {"method","path","query",
//                            "body" (first 64 KB, as text), "headers" (the
//                            browser headers, Range and Host that came)}
//   zvtest/requests/reset    forgets them
//   zvtest/inject            form fields: path (required), then either
//                            reply (the whole body) with status (default
//                            200), or stall=1 (never answered); times: how
//                            many requests of the path get it (default 1,
//                            -1 for every one). Injections for one path
//                            queue up: each serves its requests, then the
//                            next one takes over.
//   zvtest/inject/reset      forgets every injected reply
// The zvtest/ paths themselves are neither recorded nor injectable.
#include "centraldata.h"
#include "centralserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const int kRecordedBodyBytes = 64 * 1024;

struct Injected
{
    QByteArray body;
    int status = 200;
    bool stall = false;
    int times = 1; // -1: without end
};

// The stand-in serves one connection at a time on its one thread.
QJsonArray g_requests;
QHash<QString, QList<Injected>> g_injected; // lower-case path -> queue

bool isControl(const CentralRequest &request)
{
    return request.path.startsWith(QLatin1String("zvtest/"), Qt::CaseInsensitive);
}

CentralReply requests(const CentralRequest &, const CentralData &)
{
    return CentralReply::json(QJsonDocument(g_requests));
}

CentralReply inject(const CentralRequest &request, const CentralData &)
{
    const QMap<QString, QString> form = request.form();
    const QString path = form.value(QStringLiteral("path")).toLower();
    if (path.isEmpty() || path.startsWith(QLatin1String("zvtest/")))
        return CentralReply::error(QStringLiteral("path required"));
    Injected injected;
    injected.body = form.value(QStringLiteral("reply")).toUtf8();
    injected.stall = form.value(QStringLiteral("stall")) == QLatin1String("1");
    bool ok = false;
    const int status = form.value(QStringLiteral("status")).toInt(&ok);
    if (ok)
        injected.status = status < 200 || status > 599 ? 200 : status;
    const int times = form.value(QStringLiteral("times")).toInt(&ok);
    if (ok)
        injected.times = times;
    g_injected[path].append(injected);
    return CentralReply::ok(QString());
}

} // namespace

void centralRecord(const CentralRequest &request)
{
    if (isControl(request))
        return;
    QJsonObject headers;
    for (const char *name : {"user-agent", "accept", "accept-language", "accept-charset", "connection", "range",
                             "content-type", "host"}) {
        if (request.headers.contains(name))
            headers.insert(QLatin1String(name), QString::fromLatin1(request.headers.value(name)));
    }
    g_requests.append(QJsonObject{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                                  {QStringLiteral("path"), request.path},
                                  {QStringLiteral("query"), QString::fromUtf8(request.query)},
                                  {QStringLiteral("body"), QString::fromUtf8(request.body.left(kRecordedBodyBytes))},
                                  {QStringLiteral("headers"), headers}});
}

bool centralInjected(const CentralRequest &request, CentralReply *reply)
{
    if (isControl(request))
        return false;
    const auto it = g_injected.find(request.path.toLower());
    if (it == g_injected.end() || it.value().isEmpty())
        return false;
    Injected &injected = it.value().first();
    *reply = CentralReply::withStatus(injected.status, injected.body);
    if (injected.stall)
        reply->delayMs = -1;
    if (injected.times > 0 && --injected.times == 0)
        it.value().removeFirst();
    return true;
}

void addControlRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("zvtest/requests"), requests);
    server.addRoute(QStringLiteral("zvtest/requests/reset"), [](const CentralRequest &, const CentralData &) {
        g_requests = QJsonArray();
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("zvtest/inject"), inject);
    server.addRoute(QStringLiteral("zvtest/inject/reset"), [](const CentralRequest &, const CentralData &) {
        g_injected.clear();
        return CentralReply::ok(QString());
    });
}
