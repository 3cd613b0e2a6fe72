#include "zvhttpreply.h"

#include <cstring>

namespace ZvHttpReply {

namespace {

const char kLastModified[] = "\r\nLast-Modified:Sat, 7 May 2016 18:50:20 GMT\r\n\r\n";

char *put(char *out, const char *text, size_t length)
{
    std::memcpy(out, text, length);
    return out + length;
}

template <size_t N>
char *put(char *out, const char (&text)[N])
{
    return put(out, text, N - 1);
}

char *putNumber(char *out, qint64 value)
{
    char digits[24];
    int count = 0;
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

// statusLine "\r\nAccept-Ranges: bytes\r\nContent-Length: " N "\r\nConnection: "
// value "\r\nContent-Type: " type, then the tail. out holds kHeadSize bytes;
// -1 when status and type do not fit.
int writeHead(char *out, const char *status, size_t statusLength, qint64 contentLength,
              bool keepAlive, const char *type, size_t typeLength, bool lastModified)
{
    if (statusLength + typeLength > size_t(kMaxHeadText))
        return -1;
    char *p = put(out, "HTTP/1.1 ");
    p = put(p, status, statusLength);
    p = put(p, "\r\nAccept-Ranges: bytes\r\nContent-Length: ");
    p = putNumber(p, contentLength);
    p = keepAlive ? put(p, "\r\nConnection: Keep-Alive") : put(p, "\r\nConnection: close");
    p = put(p, "\r\nContent-Type: ");
    p = put(p, type, typeLength);
    p = lastModified ? put(p, kLastModified) : put(p, "\r\n\r\n");
    return int(p - out);
}

QByteArray head(const QByteArray &status, qint64 contentLength, bool keepAlive,
                const QByteArray &type, bool lastModified)
{
    if (size_t(status.size()) + size_t(type.size()) > size_t(kMaxHeadText)) {
        // Longer than any reply of the server sends; built piece by piece.
        return "HTTP/1.1 " + status + "\r\nAccept-Ranges: bytes\r\nContent-Length: "
               + QByteArray::number(contentLength) + "\r\nConnection: "
               + connectionValue(keepAlive) + "\r\nContent-Type: " + type
               + (lastModified ? QByteArray(kLastModified) : QByteArray("\r\n\r\n"));
    }
    char area[kHeadSize];
    const int length = writeHead(area, status.constData(), size_t(status.size()), contentLength,
                                 keepAlive, type.constData(), size_t(type.size()), lastModified);
    return QByteArray(area, length);
}

} // namespace

QByteArray connectionValue(bool keepAlive)
{
    return keepAlive ? QByteArrayLiteral("Keep-Alive") : QByteArrayLiteral("close");
}

QByteArray textHeader(qint64 contentLength, bool keepAlive)
{
    return head(QByteArrayLiteral("200"), contentLength, keepAlive, QByteArrayLiteral("text/html"),
                false);
}

QByteArray notModifiedHeader(qint64 contentLength, bool keepAlive)
{
    return head(QByteArrayLiteral("304 Not Modified"), contentLength, keepAlive,
                QByteArrayLiteral("text/html"), false);
}

QByteArray styleHeader(qint64 contentLength, bool keepAlive, const QByteArray &contentType)
{
    return head(QByteArrayLiteral("200"), contentLength, keepAlive, contentType, true);
}

QByteArray errorHeader(const QByteArray &status, qint64 contentLength, bool keepAlive)
{
    return head(status, contentLength, keepAlive, QByteArrayLiteral("text/html"), false);
}

QByteArray errorBody(const QByteArray &status, const QByteArray &message, const QByteArray &title)
{
    // The heading is the reason phrase after "NNN ".
    const QByteArray heading = status.size() > 4 ? status.mid(4) : QByteArray();
    return "<html><head>\r\n<title>" + (title.isEmpty() ? status : title)
           + "</title>\r\n</head><body>\r\n<h1>" + heading + "</h1>\r\n<p>" + message
           + "\r\n</p>\r\n</body></html>";
}

int writeTextHeader(char *out, qint64 contentLength, bool keepAlive)
{
    return writeHead(out, "200", 3, contentLength, keepAlive, "text/html", 9, false);
}

int writeStyleHeader(char *out, qint64 contentLength, bool keepAlive, const QByteArray &contentType)
{
    return writeHead(out, "200", 3, contentLength, keepAlive, contentType.constData(),
                     size_t(contentType.size()), true);
}

} // namespace ZvHttpReply
