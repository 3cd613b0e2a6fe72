// document/<path>: whole files of the data folder's document/ subfolder,
// as the central service's web server hands them out: HEAD gives the size
// (Content-Length), GET the bytes; "Range: bytes=<first>-[<last>]" gives
// 206 with Content-Range "bytes <first>-<last>/<size>", a range that
// starts at or beyond the end 416. A path that leaves the folder, or a
// missing file, is 404.
//
// Test controls (kept until reset):
//   zvtest/download/settings   cut=N: the next GET sends only the first N
//                              bytes of its body and then holds the
//                              connection; ignorerange=1: every GET answers
//                              200 with the whole file; nosize=1: HEAD
//                              answers without Content-Length
//   zvtest/download/reset
#include "centraldata.h"
#include "centralserver.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

struct Settings
{
    int cut = -1;
    bool ignorerange = false;
    bool nosize = false;
};
Settings g_settings; // the stand-in serves one connection at a time

} // namespace

CentralReply centralDocument(const CentralRequest &request, const CentralData &data)
{
    const QString relative = request.path.mid(QStringLiteral("document/").size());
    const QString path = relative.isEmpty() ? QString() : data.filePath(QStringLiteral("document/") + relative);
    if (path.isEmpty() || !path.startsWith(QFileInfo(data.folder() + QStringLiteral("/document")).canonicalFilePath()
                                            + QLatin1Char('/')))
        return CentralReply::withStatus(404, "no such file");
    const QByteArray bytes = data.fileBytes(QStringLiteral("document/") + relative);
    CentralReply reply = CentralReply::withStatus(200, bytes);
    reply.contentType = "application/octet-stream";
    reply.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));

    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch asked =
        range.match(QString::fromLatin1(request.headers.value("range")).trimmed());
    if (request.method == "GET" && asked.hasMatch() && !g_settings.ignorerange) {
        const qint64 size = bytes.size();
        const qint64 first = asked.captured(1).toLongLong();
        qint64 last = asked.captured(2).isEmpty() ? size - 1 : asked.captured(2).toLongLong();
        last = qMin(last, size - 1);
        if (first >= size || last < first) {
            reply = CentralReply::withStatus(416);
            reply.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
            return reply;
        }
        reply.status = 206;
        reply.body = bytes.mid(int(first), int(last - first + 1));
        reply.headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(first) + '-'
                                                                        + QByteArray::number(last) + '/'
                                                                        + QByteArray::number(size)));
    }
    if (request.method == "HEAD" && g_settings.nosize)
        reply.withoutLength = true;
    if (request.method == "GET" && g_settings.cut >= 0) {
        reply.partialBytes = g_settings.cut;
        g_settings.cut = -1;
    }
    return reply;
}

void addDownloadRoutes(CentralServer &server)
{
    server.addPrefixRoute(QStringLiteral("document/"), centralDocument);
    server.addRoute(QStringLiteral("zvtest/download/settings"), [](const CentralRequest &request, const CentralData &) {
        const QMap<QString, QString> form = request.form();
        bool ok = false;
        const int cut = form.value(QStringLiteral("cut")).toInt(&ok);
        if (ok)
            g_settings.cut = cut;
        if (form.contains(QStringLiteral("nosize")))
            g_settings.nosize = form.value(QStringLiteral("nosize")) == QLatin1String("1");
        if (form.contains(QStringLiteral("ignorerange")))
            g_settings.ignorerange = form.value(QStringLiteral("ignorerange")) == QLatin1String("1");
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("zvtest/download/reset"), [](const CentralRequest &, const CentralData &) {
        g_settings = Settings();
        return CentralReply::ok(QString());
    });
}
