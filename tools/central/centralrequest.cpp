#include "centralrequest.h"

#include <QList>

#include <cctype>

namespace {

// "%XX" to its byte; anything else (a lone "%", "%G1", "+") stays as it is.
QByteArray percentDecode(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == '%' && i + 2 < text.size() && isxdigit(uchar(text.at(i + 1)))
            && isxdigit(uchar(text.at(i + 2)))) {
            out += QByteArray::fromHex(text.mid(i + 1, 2));
            i += 2;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

} // namespace

QMap<QString, QString> centralParseForm(const QByteArray &text)
{
    QMap<QString, QString> fields;
    for (const QByteArray &piece : text.split('&')) {
        if (piece.isEmpty())
            continue;
        const int eq = piece.indexOf('=');
        const QByteArray name = eq < 0 ? piece : piece.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1);
        fields.insert(QString::fromUtf8(percentDecode(name)), QString::fromUtf8(percentDecode(value)));
    }
    return fields;
}

QMap<QString, QString> CentralRequest::form() const
{
    return centralParseForm(method == "POST" ? body : query);
}

CentralRequestParser::State CentralRequestParser::fail(int status)
{
    failStatus = status;
    state = Failed;
    return state;
}

bool CentralRequestParser::parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first.at(2).startsWith("HTTP/1."))
        return false;
    request.method = first.at(0);
    QByteArray target = first.at(1);
    const int mark = target.indexOf('?');
    if (mark >= 0) {
        request.query = target.mid(mark + 1);
        target.truncate(mark);
    }
    if (!target.startsWith('/'))
        return false;
    // "//document/..." (a base address ending in "/" plus "/document") names
    // the same file, as the central service takes it.
    while (target.startsWith("//"))
        target.remove(0, 1);
    request.path = QString::fromUtf8(percentDecode(target.mid(1)));
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return true;
}

CentralRequestParser::State CentralRequestParser::feed(const QByteArray &bytes)
{
    if (state != NeedMore)
        return state;
    buffer += bytes;
    if (!headDone) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) // up to three bytes of the blank line may already be here
            return buffer.size() > kMaxHeaderBytes + 3 ? fail(431) : NeedMore;
        if (end > kMaxHeaderBytes)
            return fail(431);
        if (!parseHead(buffer.left(end)))
            return fail(400);
        buffer.remove(0, end + 4);
        headDone = true;
        if (request.headers.contains("transfer-encoding"))
            return fail(501);
        const QByteArray length = request.headers.value("content-length", "0");
        bool ok = false;
        bodyLength = length.toLongLong(&ok);
        if (!ok || bodyLength < 0)
            return fail(400);
        if (bodyLength > kMaxBodyBytes)
            return fail(413);
    }
    if (buffer.size() < bodyLength)
        return NeedMore;
    request.body = buffer.left(int(bodyLength));
    buffer.clear();
    state = Done;
    return state;
}
