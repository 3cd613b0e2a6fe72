#include "chttprequest.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvwebtext_p.h"

#include <algorithm>
#include <cstring>

namespace {

const char kClass[] = "CHttpRequest";

// Where word first occurs in text, or -1.
template <size_t N>
int find(const QByteArray &text, const char (&word)[N], int from = 0)
{
    if (from >= text.size())
        return -1;
    const char *at = zvFind(text.constData() + from, size_t(text.size() - from), word, N - 1);
    return at ? int(at - text.constData()) : -1;
}

// True when decoding would leave the target as it is: no escape, no NUL
// byte, and before the first "?" no backslash and no dot segment to drop.
bool decodesToItself(const QByteArray &url)
{
    const char *p = url.constData();
    const char *end = p + url.size();
    bool query = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '%' || c == '\0')
            return false;
        if (query)
            continue;
        if (c == '?')
            query = true;
        else if (c == '\\' || (c == '.' && p > url.constData() && p[-1] == '/'))
            return false;
    }
    return true;
}

} // namespace

CHttpRequest::CHttpRequest() = default;

void CHttpRequest::SplitQuery(const QByteArray &text, ZvParamMap &params)
{
    SplitPieces(text.constData(), text.size(), false, params);
}

void CHttpRequest::SplitPieces(const char *data, qint64 size, bool dropPlus, ZvParamMap &params,
                               const QList<QByteArray> &skip)
{
    if (size <= 0)
        return;
    const char *end = data + size;
    if (const void *nul = std::memchr(data, '\0', size_t(size)))
        end = static_cast<const char *>(nul);
    for (const char *piece = data; piece <= end;) {
        const char *amp = static_cast<const char *>(std::memchr(piece, '&', size_t(end - piece)));
        const char *pieceEnd = amp ? amp : end;
        if (dropPlus && amp && pieceEnd > piece && pieceEnd[-1] == '+')
            --pieceEnd;
        const char *equals = static_cast<const char *>(std::memchr(piece, '=', size_t(pieceEnd - piece)));
        if (equals && equals > piece) { // a name and "="
            const int nameLength = int(equals - piece);
            const bool skipped = std::any_of(skip.cbegin(), skip.cend(), [&](const QByteArray &name) {
                return name.size() == nameLength && std::memcmp(name.constData(), piece, size_t(nameLength)) == 0;
            });
            if (!skipped)
                params.insert(QString::fromUtf8(piece, nameLength),
                              QString::fromUtf8(equals + 1, int(pieceEnd - equals - 1)));
        }
        if (!amp)
            break;
        piece = amp + 1;
    }
}

bool CHttpRequest::HttpDecodeURL(QByteArray &url)
{
    // The target's decoding is the shared path decoding: dot segments dropped
    // and backslashes refused before the first "?", escapes decoded throughout.
    return zvGuarded(kClass, "HttpDecodeURL", false, [&] {
        if (url.isEmpty())
            return false;
        if (url.size() < 4096 && decodesToItself(url))
            return true; // the usual target: nothing to decode
        std::string text = url.toStdString();
        if (!ZvCommon::DecodeUrlPath(text))
            return false;
        url = QByteArray::fromStdString(text);
        return true;
    });
}

bool CHttpRequest::HttpParseRequest(const QByteArray &text)
{
    static const QByteArray kGet = QByteArrayLiteral("GET");
    return zvGuarded(kClass, "HttpParseRequest", false, [&] {
        ifModifiedSince.clear();
        if (text.size() > kMaxRequest)
            return false;
        keepAlive = find(text, "live") >= 0;
        const int first = text.indexOf(' ');
        if (first < 0)
            return false;
        method = first == 3 && text.startsWith(kGet) ? kGet : text.left(first);
        const int second = text.indexOf(' ', first + 1);
        url = second < 0 ? text.mid(first + 1) : text.mid(first + 1, second - first - 1);
        const int ims = find(text, "If-Modified-Since");
        if (ims >= 0) {
            const int gmt = find(text, "GMT", ims);
            if (gmt >= 0)
                ifModifiedSince = QString::fromUtf8(text.mid(ims, gmt - ims));
        }
        HttpDecodeURL(url); // a target that does not decode stays as received
        const int question = url.indexOf('?');
        if (question >= 0)
            SplitQuery(url.mid(question + 1), queryParams);
        // Parameters of the calling page, unless a paper page is involved.
        if (find(text, "Referer:") >= 0 && find(text, "paper.html") < 0) {
            const int referer = text.lastIndexOf("Referer:");
            const int mark = text.indexOf('?', referer);
            if (mark >= 0) {
                const int lineEnd = text.indexOf("\r\n", mark);
                const QByteArray query =
                    (lineEnd < 0 ? text.mid(mark + 1) : text.mid(mark + 1, lineEnd - mark - 1))
                        .trimmed();
                SplitQuery(query, queryParams);
            }
        }
        return true;
    });
}
