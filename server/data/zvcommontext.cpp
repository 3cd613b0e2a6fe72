// ZvCommon: texts that cross the server's boundaries (percent-encoded paths,
// Base64, the central service's reply envelope, 8-bit strings). No state.
#include "zvcommon.h"

#include "zvtext.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

constexpr size_t UrlBufferSize = 4096; // results must fit with a terminating zero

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

// Bytes up to the first zero byte, read as UTF-8.
QString utf8UpToZero(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

} // namespace

bool ZvCommon::CheckOkReply(QString &reply)
{
    if (reply.startsWith(QLatin1String("+OK"))) {
        reply = reply.mid(3).trimmed();
        return true;
    }
    reply = reply.mid(4).trimmed();
    return false;
}

bool ZvCommon::DecodeUrlPath(std::string &text)
{
    if (text.empty())
        return false;
    std::string out;
    out.reserve(text.size());
    bool query = false;
    int dots = 0; // length of the dot run after a slash, 0 when none
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return false;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            c = char(high * 16 + low);
            i += 3;
        } else {
            if (c == '\0')
                return false;
            ++i;
            if (c == '?' && !query) {
                query = true; // only a raw "?" starts the query part
                out.push_back(c);
                if (out.size() >= UrlBufferSize)
                    return false;
                continue;
            }
        }
        if (!query) {
            if (c == '\\')
                return false;
            if (c == '/' && (dots == 1 || dots == 2)) {
                // "/./" and "/../" collapse to one slash
                out.resize(out.size() - size_t(dots) - 1);
            } else if (c == '.') {
                if (dots > 0)
                    ++dots;
                else if (!out.empty() && out.back() == '/')
                    dots = 1;
            }
            if (c != '.')
                dots = 0;
        }
        out.push_back(c);
        if (out.size() >= UrlBufferSize)
            return false;
    }
    const size_t zero = out.find('\0');
    if (zero != std::string::npos)
        out.resize(zero);
    text = out;
    return true;
}

void ZvCommon::SplitStdString(const std::string &text, const std::string &separator,
                              std::vector<std::string> &pieces, const std::string &endMark)
{
    std::string rest = text;
    if (!endMark.empty()) {
        const size_t end = rest.find(endMark);
        if (end != std::string::npos)
            rest.resize(end);
    }
    if (separator.empty()) {
        if (!rest.empty())
            pieces.push_back(rest);
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t next = rest.find(separator, start);
        const std::string piece = rest.substr(start, next == std::string::npos ? std::string::npos : next - start);
        if (!piece.empty())
            pieces.push_back(piece);
        if (next == std::string::npos)
            break;
        start = next + separator.size();
    }
}

void ZvCommon::PercentDecode(QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out.append(char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2])));
            i += 2;
        } else {
            out.append(in[i]);
        }
    }
    text = utf8UpToZero(out);
}

void ZvCommon::FromBase64Str(QString &text)
{
    text = utf8UpToZero(QByteArray::fromBase64(text.toLatin1()));
}

QString ZvCommon::Utf8RoundTrip(const QString &text)
{
    return utf8UpToZero(text.toUtf8());
}

bool ZvCommon::PercentEncodeStd(std::string &text)
{
    static const std::string escaped("\t\n\r \"#$%&;<=>?@[\\]^`{|}~");
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || escaped.find(c) != std::string::npos) {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0f]);
        } else {
            out.push_back(c);
        }
        if (out.size() >= UrlBufferSize)
            return false;
    }
    text = out;
    return true;
}

void ZvCommon::PercentEncode(QString &text)
{
    text = QString::fromLatin1(text.toLatin1().toPercentEncoding());
}

void ZvCommon::ToBase64Str(QString &text)
{
    text = QString::fromLatin1(text.toLatin1().toBase64());
}

QString ZvCommon::FromGbkStr(const std::string &text)
{
    return ZvText::fromGbk(QByteArray(text.data(), int(text.size())));
}

bool ZvCommon::IsAlnumStd(const std::string &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool ZvCommon::ContainsAnyChar(const std::string &set, const std::string &text)
{
    return text.find_first_of(set) != std::string::npos;
}

QString ZvCommon::GetEnvUserName()
{
    const QStringList entries = QProcessEnvironment::systemEnvironment().toStringList();
    for (const char *pattern : {"USERNAME.*", "USER.*", "USERDOMAIN.*"}) {
        const QRegularExpression re(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
        for (const QString &entry : entries) {
            if (!re.match(entry).hasMatch())
                continue;
            const QStringList parts = entry.split('=');
            if (parts.size() == 2)
                return parts.at(1).isEmpty() ? QStringLiteral("administrator") : parts.at(1);
            break; // only the first matching entry counts
        }
    }
    return QStringLiteral("administrator");
}

QString ZvCommon::GetUrlText(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url))); // deleted with manager
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return utf8UpToZero(reply->readAll());
}
