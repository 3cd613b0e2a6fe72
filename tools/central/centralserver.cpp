#include "centralserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Status";
    }
}

void sendReply(QTcpSocket *socket, const CentralReply &reply)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                       + reasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType;
    if (!reply.withoutLength)
        bytes += "\r\nContent-Length: " + QByteArray::number(reply.body.size());
    for (const auto &header : reply.headers)
        bytes += "\r\n" + header.first + ": " + header.second;
    bytes += "\r\nConnection: close\r\n\r\n";
    if (reply.headOnly) {
        socket->write(bytes);
        socket->disconnectFromHost();
        return;
    }
    if (reply.partialBytes >= 0) { // a reply that stalls half-way
        socket->write(bytes + reply.body.left(reply.partialBytes));
        return;
    }
    socket->write(bytes + reply.body);
    socket->disconnectFromHost();
}

} // namespace

CentralReply CentralReply::ok(const QString &payload)
{
    CentralReply reply;
    reply.body = "+OK" + payload.toUtf8();
    return reply;
}

CentralReply CentralReply::error(const QString &text)
{
    CentralReply reply;
    reply.body = "-ERR" + text.toUtf8();
    return reply;
}

CentralReply CentralReply::withStatus(int code, const QByteArray &body)
{
    CentralReply reply;
    reply.status = code;
    reply.body = body;
    return reply;
}

CentralReply CentralReply::json(const QJsonDocument &document)
{
    CentralReply reply;
    reply.body = document.toJson(QJsonDocument::Compact);
    reply.contentType = "application/json";
    return reply;
}

CentralServer::CentralServer(const CentralData &data, QObject *parent)
    : QObject(parent)
    , data(data)
{
    connect(&server, &QTcpServer::newConnection, this, &CentralServer::onConnection);
}

void CentralServer::addRoute(const QString &path, CentralHandler handler)
{
    routes.insert(path.toLower(), std::move(handler));
}

bool CentralServer::listen(const QHostAddress &address, quint16 port)
{
    return server.listen(address, port);
}

void CentralServer::addPrefixRoute(const QString &prefix, CentralHandler handler)
{
    prefixRoutes.append({prefix.toLower(), std::move(handler)});
}

CentralReply CentralServer::answer(const CentralRequest &request) const
{
    centralRecord(request);
    CentralReply reply;
    if (centralInjected(request, &reply)) {
        // A test's reply stands.
    } else if (const auto it = routes.constFind(request.path.toLower()); it != routes.constEnd()) {
        reply = it.value()(request, data);
    } else {
        reply = CentralReply::withStatus(404, "no such path");
        for (const auto &route : prefixRoutes) {
            if (request.path.toLower().startsWith(route.first)) {
                reply = route.second(request, data);
                break;
            }
        }
    }
    reply.headOnly = request.method == "HEAD";
    return reply;
}

void CentralServer::onConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        // The parser lives as long as the socket; the socket deletes itself
        // once the peer or we have closed it.
        auto parser = std::make_shared<CentralRequestParser>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, parser] {
            const CentralRequestParser::State state = parser->feed(socket->readAll());
            if (state == CentralRequestParser::NeedMore)
                return;
            socket->disconnect(this); // one request per connection
            if (state == CentralRequestParser::Failed) {
                sendReply(socket, CentralReply::withStatus(parser->failStatus));
                return;
            }
            const CentralReply reply = answer(parser->request);
            if (reply.delayMs < 0)
                return;
            if (reply.delayMs == 0) {
                sendReply(socket, reply);
                return;
            }
            QTimer::singleShot(reply.delayMs, socket, [socket, reply] { sendReply(socket, reply); });
        });
    }
}
