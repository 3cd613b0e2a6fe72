// What a room server's management menu fetches from the central service:
//   processdata.ashx?action=GetZvproxyVersion   the current server version
//                                               as text (default "1.76")
//   processdata.ashx?action=GetZvproxyFile&filename=<Base64 of "ZVProxyZip">
//                                               the update tool, the file
//                                               document/zvproxy/ZVProxyZip of
//                                               the data folder (404 without)
//   ...&filename=md5&file=<Base64 of "ZVProxyZip">
//                                               "+OK" + its MD5 (lower-case hex)
//   DownSchoolDate/GetFileFromxml               POST schoolcode=C: "+OK" + the
//                                               fix-up program's path under the
//                                               service, "+OKNOFILE" when none
//   Document/simple.xml, Document/standard.xml  the admission-card templates,
//                                               the data folder's files
//                                               document/simple.xml and
//                                               document/standard.xml
//
// Test controls (kept until zvtest/update/reset):
//   zvtest/update   form fields, each optional: version=<reply text>;
//                   md5=<reply text> (the tool's digest reply, whole);
//                   fixup=<path> (the lookup answers "+OK" + path);
//                   fixupreply=<reply text> (the lookup's reply, whole);
//                   simple=<text>, standard=<text> (the template replies);
//                   packagedelay=<ms> (a GET of the server package is
//                   answered that much later)
#include "centraldata.h"
#include "centralserver.h"


namespace {

const char ToolPath[] = "document/zvproxy/ZVProxyZip";

struct Settings
{
    QByteArray version = "1.76";
    QByteArray md5;
    bool md5Set = false;
    QByteArray fixup = "+OKNOFILE";
    QMap<QString, QByteArray> templates; // "simple"/"standard" -> reply
    int packagedelay = 0;
};
Settings g_settings; // the stand-in serves one connection at a time

bool isToolName(const QString &base64)
{
    return base64.toLatin1() == QByteArray("ZVProxyZip").toBase64();
}

CentralReply tool(const CentralRequest &request, const CentralData &data)
{
    if (request.value(QStringLiteral("filename")) == QLatin1String("md5")) {
        if (g_settings.md5Set)
            return CentralReply::withStatus(200, g_settings.md5);
        const QByteArray bytes = data.fileBytes(QString::fromLatin1(ToolPath));
        if (bytes.isEmpty())
            return CentralReply::error(QStringLiteral("no file"));
        return CentralReply::ok(centralMd5(bytes));
    }
    CentralRequest file = request;
    file.path = QString::fromLatin1(ToolPath);
    return centralDocument(file, data);
}

CentralReply fixupLookup(const CentralRequest &request, const CentralData &data)
{
    if (request.method != "POST"
        || request.value(QStringLiteral("schoolcode")) != data.school().value(QStringLiteral("code")).toString())
        return CentralReply::error(QStringLiteral("学校不存在"));
    return CentralReply::withStatus(200, g_settings.fixup);
}

CentralReply cardTemplate(const QString &name, const CentralRequest &request, const CentralData &data)
{
    if (g_settings.templates.contains(name))
        return CentralReply::withStatus(200, g_settings.templates.value(name));
    CentralRequest file = request;
    file.path = QStringLiteral("document/") + name + QStringLiteral(".xml");
    return centralDocument(file, data);
}

} // namespace

bool centralUpdateAction(const CentralRequest &request, const CentralData &data, CentralReply *reply)
{
    if (request.method == "POST")
        return false;
    const QString action = request.value(QStringLiteral("action"));
    if (action == QLatin1String("GetZvproxyVersion")) {
        *reply = CentralReply::withStatus(200, g_settings.version);
        return true;
    }
    if (action != QLatin1String("GetZvproxyFile"))
        return false;
    const QString name = request.value(QStringLiteral("filename"));
    if (isToolName(name) || (name == QLatin1String("md5") && isToolName(request.value(QStringLiteral("file"))))) {
        *reply = tool(request, data);
        return true;
    }
    // The server package, as the package tool fetches it.
    *reply = centralPackage(request, data);
    if (name != QLatin1String("md5") && request.method == "GET")
        reply->delayMs = g_settings.packagedelay;
    return true;
}

void addUpdateRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("DownSchoolDate/GetFileFromxml"), fixupLookup);
    for (const QString name : {QStringLiteral("simple"), QStringLiteral("standard")}) {
        server.addRoute(QStringLiteral("Document/") + name + QStringLiteral(".xml"),
                        [name](const CentralRequest &request, const CentralData &data) {
                            return cardTemplate(name, request, data);
                        });
    }
    server.addRoute(QStringLiteral("zvtest/update"), [](const CentralRequest &request, const CentralData &) {
        const QMap<QString, QString> form = request.form();
        if (form.contains(QStringLiteral("version")))
            g_settings.version = form.value(QStringLiteral("version")).toUtf8();
        if (form.contains(QStringLiteral("md5"))) {
            g_settings.md5 = form.value(QStringLiteral("md5")).toUtf8();
            g_settings.md5Set = true;
        }
        if (form.contains(QStringLiteral("fixup")))
            g_settings.fixup = "+OK" + form.value(QStringLiteral("fixup")).toUtf8();
        if (form.contains(QStringLiteral("fixupreply")))
            g_settings.fixup = form.value(QStringLiteral("fixupreply")).toUtf8();
        for (const char *name : {"simple", "standard"}) {
            if (form.contains(QLatin1String(name)))
                g_settings.templates.insert(QLatin1String(name), form.value(QLatin1String(name)).toUtf8());
        }
        if (form.contains(QStringLiteral("packagedelay")))
            g_settings.packagedelay = qBound(0, form.value(QStringLiteral("packagedelay")).toInt(), 60000);
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("zvtest/update/reset"), [](const CentralRequest &, const CentralData &) {
        g_settings = Settings();
        return CentralReply::ok(QString());
    });
}
