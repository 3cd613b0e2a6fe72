#include "chttprequest.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

namespace {

const char kClass[] = "CHttpRequest";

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
    // The target's decoding is the shared path decoding: dot segments dropped
    // and backslashes refused before the first "?", escapes decoded throughout.
    return zvGuarded(kClass, "HttpDecodeURL", false, [&] {
        std::string text = url.toStdString();
        if (!ZvCommon::DecodeUrlPath(text))
            return false;
        url = QByteArray::fromStdString(text);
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
