#include "zvhttpreply.h"

namespace ZvHttpReply {

QByteArray connectionValue(bool keepAlive)
{
    return keepAlive ? QByteArrayLiteral("Keep-Alive") : QByteArrayLiteral("close");
}

namespace {

QByteArray head(const QByteArray &statusLine, qint64 contentLength, bool keepAlive)
{
    return statusLine + "\r\nAccept-Ranges: bytes\r\nContent-Length: "
           + QByteArray::number(contentLength) + "\r\nConnection: " + connectionValue(keepAlive)
           + "\r\nContent-Type: ";
}

} // namespace

QByteArray textHeader(qint64 contentLength, bool keepAlive)
{
    return head("HTTP/1.1 200", contentLength, keepAlive) + "text/html\r\n\r\n";
}

QByteArray notModifiedHeader(qint64 contentLength, bool keepAlive)
{
    return head("HTTP/1.1 304 Not Modified", contentLength, keepAlive) + "text/html\r\n\r\n";
}

QByteArray styleHeader(qint64 contentLength, bool keepAlive, const QByteArray &contentType)
{
    return head("HTTP/1.1 200", contentLength, keepAlive) + contentType
           + "\r\nLast-Modified:Sat, 7 May 2016 18:50:20 GMT\r\n\r\n";
}

QByteArray errorHeader(const QByteArray &status, qint64 contentLength, bool keepAlive)
{
    return head("HTTP/1.1 " + status, contentLength, keepAlive) + "text/html\r\n\r\n";
}

QByteArray errorBody(const QByteArray &status, const QByteArray &message, const QByteArray &title)
{
    // The heading is the reason phrase after "NNN ".
    const QByteArray heading = status.size() > 4 ? status.mid(4) : QByteArray();
    return "<html><head>\r\n<title>" + (title.isEmpty() ? status : title)
           + "</title>\r\n</head><body>\r\n<h1>" + heading + "</h1>\r\n<p>" + message
           + "\r\n</p>\r\n</body></html>";
}

} // namespace ZvHttpReply
