// The reply headers and the error page of the HTTP server, byte for byte.
// The senders of CHttpIoContext and the framing refusals of CIoContext both
// build their replies here.
#pragma once

#include <QByteArray>

namespace ZvHttpReply {

QByteArray connectionValue(bool keepAlive);
// "HTTP/1.1 200" plain text/html reply.
QByteArray textHeader(qint64 contentLength, bool keepAlive);
QByteArray notModifiedHeader(qint64 contentLength, bool keepAlive);
// File reply with the fixed Last-Modified line.
QByteArray styleHeader(qint64 contentLength, bool keepAlive, const QByteArray &contentType);
QByteArray errorHeader(const QByteArray &status, qint64 contentLength, bool keepAlive);
// The error page; an empty title means the whole status text.
QByteArray errorBody(const QByteArray &status, const QByteArray &message,
                     const QByteArray &title = QByteArray());

} // namespace ZvHttpReply
