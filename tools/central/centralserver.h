// The central stand-in's HTTP server: one request per connection, answered
// by the handler registered for its path (compared without case, as the
// central service does) and closed. Runs on the thread that owns it.
#pragma once

#include "centralrequest.h"

#include <QHash>
#include <QJsonDocument>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QObject>
#include <QTcpServer>

#include <functional>

class CentralData;

struct CentralReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
    int delayMs = 0; // answer after this many ms; -1: never (held until the client leaves)
    int partialBytes = -1; // >= 0: send only this much of the body, then hold the connection
    QList<QPair<QByteArray, QByteArray>> headers; // further header lines
    bool headOnly = false; // a HEAD request: the header lines alone
    bool withoutLength = false; // no Content-Length line (the connection's end ends the body)

    static CentralReply ok(const QString &payload);  // "+OK" + payload
    static CentralReply error(const QString &text);  // "-ERR" + text
    static CentralReply withStatus(int code, const QByteArray &body = QByteArray());
    static CentralReply json(const QJsonDocument &document); // compact, application/json
};

using CentralHandler = std::function<CentralReply(const CentralRequest &, const CentralData &)>;

class CentralServer : public QObject
{
public:
    explicit CentralServer(const CentralData &data, QObject *parent = nullptr);

    void addRoute(const QString &path, CentralHandler handler);
    // A handler for every path that begins with prefix (compared without
    // case) and has no handler of its own.
    void addPrefixRoute(const QString &prefix, CentralHandler handler);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return server.serverPort(); }
    const CentralData &centralData() const { return data; }
    QString errorString() const { return server.errorString(); }

    // The reply for one request (404 for a path without handler). Every
    // request is recorded, and a reply set by a test (zvtest/inject) comes
    // before the handler's.
    CentralReply answer(const CentralRequest &request) const;

private:
    void onConnection();

    const CentralData &data;
    QTcpServer server;
    QHash<QString, CentralHandler> routes; // lower-case path
    QList<QPair<QString, CentralHandler>> prefixRoutes; // lower-case prefix
};

// The test controls every path shares (centralcontrol.cpp): the log of
// requests and the replies set by a test.
void centralRecord(const CentralRequest &request);
bool centralInjected(const CentralRequest &request, CentralReply *reply);

// A file under the data folder's document/ folder (request.path
// "document/..."), with HEAD and ranges (centraldownload.cpp).
CentralReply centralDocument(const CentralRequest &request, const CentralData &data);
// processdata.ashx?action=GetZvproxyFile (centralpackage.cpp).
CentralReply centralPackage(const CentralRequest &request, const CentralData &data);
// The lower-case hex MD5 of bytes, as the digest replies give it
// (centralpackage.cpp).
QString centralMd5(const QByteArray &bytes);
// GET action=GetZvproxyVersion and GetZvproxyFile of processdata.ashx
// (centralupdate.cpp); false for other requests.
bool centralUpdateAction(const CentralRequest &request, const CentralData &data, CentralReply *reply);
// The GetServerTime sign-on of processdata.ashx (centraltime.cpp).
CentralReply centralServerTime(const CentralRequest &request, const CentralData &data);

// The question actions of processdata.ashx (centralauthoring.cpp); false
// when the request names another action.
bool centralAuthoringAction(const CentralRequest &request, const CentralData &data, CentralReply *reply);

// Registers every central path the stand-in answers.
void addCentralRoutes(CentralServer &server);
