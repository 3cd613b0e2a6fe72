// The whole-database synchronisation's paths (the databases themselves are
// written into document/ by tools/schooldb and served as documents):
//   appcode/DownSchoolDate/Getdbmd5   POST schooldb=<account>: "+OK" +
//       "paper.db,<md5>,<account>.db,<md5>" of document/paper.db and the
//       school database document/config/<adminguid>/<account>.db; "-ERR"
//       when the account names no school database
//   document/config/<adminguid>/nginx.xml   the download nodes: one node,
//       the stand-in itself as the request reached it (zvtest/inject sets
//       other nodes and "backurl")
//
// Test control:
//   zvtest/modules   form list=<module list XML>: the sign-on announces
//       elective modules ("selectmodule" 1, "papermodule" the Base64 of
//       the list: per module its name, "1" for always included, question
//       types, item keys); without list, none (selectmodule 0)
#include "centraldata.h"
#include "centralserver.h"

#include <QRegularExpression>

namespace {

// The stand-in serves one connection at a time on its one thread.
QString g_modules;

bool plainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9\\-]{1,64}$"));
    return plain.match(name).hasMatch();
}

QString adminGuid(const CentralData &data)
{
    return data.school().value(QStringLiteral("adminguid")).toString();
}

CentralReply digests(const CentralRequest &request, const CentralData &data)
{
    const QString account = request.value(QStringLiteral("schooldb")).trimmed();
    if (!plainName(account) || !plainName(adminGuid(data)))
        return CentralReply::error(QStringLiteral("没有学校数据"));
    const QString school = QStringLiteral("document/config/") + adminGuid(data) + QLatin1Char('/') + account
                           + QStringLiteral(".db");
    const QByteArray schoolBytes = data.fileBytes(school);
    const QByteArray paperBytes = data.fileBytes(QStringLiteral("document/paper.db"));
    if (schoolBytes.isEmpty() || paperBytes.isEmpty())
        return CentralReply::error(QStringLiteral("没有学校数据"));
    return CentralReply::ok(QStringLiteral("paper.db,") + centralMd5(paperBytes) + QLatin1Char(',') + account
                            + QStringLiteral(".db,") + centralMd5(schoolBytes));
}

CentralReply nodes(const CentralRequest &request, const CentralData &)
{
    static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$"));
    const QString host = QString::fromLatin1(request.headers.value("host")).trimmed();
    if (!hostForm.match(host).hasMatch())
        return CentralReply::withStatus(400, "bad host");
    CentralReply reply = CentralReply::withStatus(
        200, QStringLiteral("<nodes><node value=\"http://%1/\"/></nodes>").arg(host).toUtf8());
    reply.contentType = "text/xml; charset=utf-8";
    return reply;
}

} // namespace

QString announcedModules()
{
    return g_modules;
}

void addSetupRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("zvtest/modules"), [](const CentralRequest &request, const CentralData &) {
        g_modules = request.value(QStringLiteral("list"));
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("appcode/DownSchoolDate/Getdbmd5"), digests);
    server.addRoute(QStringLiteral("document/config/") + adminGuid(server.centralData()) + QStringLiteral("/nginx.xml"),
                    nodes);
}
