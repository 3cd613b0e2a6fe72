// The reply headers and the error page of the HTTP server, byte for byte.
// The senders of CHttpIoContext and the framing refusals of CIoContext both
// build their replies here. The write* forms put a header straight into a
// caller's area without allocating (the senders' path for every reply); the
// QByteArray forms give the same bytes.
#pragma once

#include <QByteArray>

namespace ZvHttpReply {

// Room a write* form needs for a header whose status text and Content-Type
// together stay within kMaxHeadText bytes.
constexpr int kMaxHeadText = 256;
constexpr int kHeadSize = kMaxHeadText + 192;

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

// The bytes of textHeader and styleHeader written at out (kHeadSize bytes);
// the length, or -1 when the Content-Type is longer than kMaxHeadText.
int writeTextHeader(char *out, qint64 contentLength, bool keepAlive);
int writeStyleHeader(char *out, qint64 contentLength, bool keepAlive, const QByteArray &contentType);

} // namespace ZvHttpReply
