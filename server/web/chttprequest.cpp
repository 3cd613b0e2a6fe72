#include "chttprequest.h"

#include "zvcrashguard.h"

namespace {

const char kClass[] = "CHttpRequest";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

CHttpRequest::CHttpRequest() = default;

void CHttpRequest::SplitQuery(const QByteArray &text, ZvParamMap &params)
{
    const int nul = text.indexOf('\0');
    const QByteArray usable = nul >= 0 ? text.left(nul) : text;
    for (const QByteArray &piece : usable.split('&')) {
        const int equals = piece.indexOf('=');
        if (equals <= 0) // no "=", or no name
            continue;
        params.insert(QString::fromUtf8(piece.left(equals)), QString::fromUtf8(piece.mid(equals + 1)));
    }
}

bool CHttpRequest::HttpDecodeURL(QByteArray &url)
{
    return zvGuarded(kClass, "HttpDecodeURL", false, [&] {
        if (url.isEmpty())
            return false;
        char out[kMaxRequest];
        int length = 0;
        bool inQuery = false;
        int dots = 0;
        const int size = url.size();
        for (int i = 0; i < size;) {
            char c = url[i];
            if (c == '\0')
                return false;
            bool literal = true;
            if (c == '%') {
                if (size - i < 3)
                    return false;
                const int high = hexValue(url[i + 1]);
                const int low = hexValue(url[i + 2]);
                if (high < 0 || low < 0)
                    return false;
                c = char(high * 16 + low);
                literal = false;
                i += 3;
            } else {
                ++i;
            }
            if (length >= kMaxRequest)
                return false; // the decoded text must fit the area
            if (inQuery) {
                out[length++] = c;
                continue;
            }
            if (c == '?' && literal) {
                inQuery = true;
                out[length++] = c;
                continue;
            }
            if (c == '\\')
                return false;
            if (c == '/') {
                if (dots == 1 || dots == 2) {
                    length -= dots + 1; // over the dots and the "/" before them
                    out[length++] = '/';
                } else {
                    out[length++] = '/';
                }
                dots = 0;
            } else if (c == '.') {
                const char before = length > 0 ? out[length - 1] : '\0';
                out[length++] = '.';
                if (dots == 0 && before == '/')
                    dots = 1;
                else if (dots > 0 && before == '.')
                    ++dots;
            } else {
                out[length++] = c;
                dots = 0;
            }
        }
        const int nul = int(qstrnlen(out, uint(length)));
        url = QByteArray(out, nul);
        return true;
    });
}

bool CHttpRequest::HttpParseRequest(const QByteArray &text)
{
    return zvGuarded(kClass, "HttpParseRequest", false, [&] {
        ifModifiedSince.clear();
        if (text.size() > kMaxRequest)
            return false;
        keepAlive = text.contains("live");
        const int first = text.indexOf(' ');
        if (first < 0)
            return false;
        method = text.left(first);
        const int second = text.indexOf(' ', first + 1);
        url = second < 0 ? text.mid(first + 1) : text.mid(first + 1, second - first - 1);
        const int ims = text.indexOf("If-Modified-Since");
        if (ims >= 0) {
            const int gmt = text.indexOf("GMT", ims);
            if (gmt >= 0)
                ifModifiedSince = QString::fromUtf8(text.mid(ims, gmt - ims));
        }
        HttpDecodeURL(url); // a target that does not decode stays as received
        const int question = url.indexOf('?');
        if (question >= 0)
            SplitQuery(url.mid(question + 1), queryParams);
        // Parameters of the calling page, unless a paper page is involved.
        if (text.contains("Referer:") && !text.contains("paper.html")) {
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
