// The authoring web application of the central service, as the client's
// authoring pages use it:
//   authoring/<file>                 files of the data folder's authoring/ (the demo authoring page)
//   authoring/template?name=N        GET: the template folder authoring/templates/N as packed folder text;
//                                    POST (&filename=file.da): stores a packed folder as template N,
//                                    "OK" when it unpacks, else "ERR" and the reason
//   authoring/material?name=N        GET: authoring/materials/N packed (a question's material)
//   authoring/standard?name=N        GET: authoring/standards/N packed (its standard document)
//   authoring/standardupload?name=N&filename=F   POST: a question's new standard document packed;
//                                    "OK" when it unpacks, else "ERR" and the reason
//   authoring/pagestore?kind=K       POST: a text the authoring page fetched from the client
//                                    (question body, element form of the points, success); "OK"
//   processdata.ashx?action=checkfile&questionguid=Q            GET: "OK" for a new question,
//                                    "OK1" for a known one (demo school or uploaded), else "ERR..."
//   processdata.ashx?action=uploadquestion&userguid=U&paperid=P&fun=add|del   POST: the question
//                                    file (UTF-8 XML, root/questionguid first); "OK上传成功", else "ERR..."
// Test controls:
//   zvtest/authoring/received   JSON {"templates":[{"name","filename","files":[...]}],
//                               "questions":[{"questionguid","userguid","paperid","fun","text"}],
//                               "standards":[{"name","filename","files":{path: Base64 of the bytes}}],
//                               "pages":[{"kind","text"}]}
//   zvtest/authoring/reset      forgets them
#include "centraldata.h"
#include "centralserver.h"

#include "zvdirdata.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QJsonArray g_templates; // the stand-in serves one connection at a time
QJsonArray g_questions;
QJsonArray g_standards;
QJsonArray g_pages;

bool isFolderName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(name).hasMatch();
}

CentralReply packedFolder(const CentralData &data, const QString &kind, const QString &name)
{
    if (!isFolderName(name))
        return CentralReply::withStatus(404, "no such folder");
    const QString folder = data.folder() + QStringLiteral("/authoring/") + kind + QLatin1Char('/') + name;
    QByteArray text;
    if (!QFileInfo(folder).isDir() || !ZvDirData::packFolder(folder, &text))
        return CentralReply::withStatus(404, "no such folder");
    CentralReply reply = CentralReply::withStatus(200, text);
    reply.contentType = "application/octet-stream";
    return reply;
}

CentralReply templateRoute(const CentralRequest &request, const CentralData &data)
{
    const QMap<QString, QString> query = centralParseForm(request.query);
    const QString name = query.value(QStringLiteral("name"));
    if (request.method != "POST")
        return packedFolder(data, QStringLiteral("templates"), name);
    CentralReply reply;
    QTemporaryDir folder;
    QString why;
    if (!isFolderName(name)) {
        reply.body = "ERR模板名称无效";
    } else if (!folder.isValid() || !ZvDirData::unpackFolder(request.body, folder.path(), &why)) {
        reply.body = "ERR模板格式错误" + why.toUtf8();
    } else {
        QJsonArray files;
        QDirIterator it(folder.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(folder.path()).relativeFilePath(it.next()));
        g_templates.append(QJsonObject{{QStringLiteral("name"), name},
                                       {QStringLiteral("filename"), query.value(QStringLiteral("filename"))},
                                       {QStringLiteral("files"), files}});
        reply.body = "OK";
    }
    return reply;
}

CentralReply standardUploadRoute(const CentralRequest &request, const CentralData &)
{
    const QMap<QString, QString> query = centralParseForm(request.query);
    const QString name = query.value(QStringLiteral("name"));
    CentralReply reply;
    QTemporaryDir folder;
    QString why;
    if (request.method != "POST" || !isFolderName(name)) {
        reply.body = "ERR标准文档名称无效";
    } else if (!folder.isValid() || !ZvDirData::unpackFolder(request.body, folder.path(), &why)) {
        reply.body = "ERR标准文档格式错误" + why.toUtf8();
    } else {
        QJsonObject files;
        QDirIterator it(folder.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files.insert(QDir(folder.path()).relativeFilePath(path), QString::fromLatin1(file.readAll().toBase64()));
        }
        g_standards.append(QJsonObject{{QStringLiteral("name"), name},
                                       {QStringLiteral("filename"), query.value(QStringLiteral("filename"))},
                                       {QStringLiteral("files"), files}});
        reply.body = "OK";
    }
    return reply;
}

bool knownQuestion(const CentralData &data, const QString &guid)
{
    if (!data.find(QStringLiteral("questions"), QStringLiteral("guid"), guid).isEmpty())
        return true;
    for (const QJsonValue &question : g_questions) {
        if (question.toObject().value(QStringLiteral("questionguid")).toString().compare(guid, Qt::CaseInsensitive)
            == 0)
            return true;
    }
    return false;
}

} // namespace

// The question actions of processdata.ashx; false when the action is not one of them.
bool centralAuthoringAction(const CentralRequest &request, const CentralData &data, CentralReply *reply)
{
    const QMap<QString, QString> query = centralParseForm(request.query);
    const QString action = query.value(QStringLiteral("action"));
    if (action == QLatin1String("checkfile")) {
        const QString guid = query.value(QStringLiteral("questionguid"));
        reply->body = guid.isEmpty() ? QByteArray("ERR缺少试题编号") : QByteArray(knownQuestion(data, guid) ? "OK1" : "OK");
        return true;
    }
    if (action != QLatin1String("uploadquestion"))
        return false;
    const QString fun = query.value(QStringLiteral("fun"));
    QDomDocument document;
    const QString text = QString::fromUtf8(request.body);
    const QString guid = document.setContent(text)
                             ? document.documentElement().firstChildElement(QStringLiteral("questionguid")).text()
                             : QString();
    if (request.method != "POST" || guid.isEmpty()) {
        reply->body = "ERR试题文件格式错误";
    } else if (fun != QLatin1String("add") && fun != QLatin1String("del")) {
        reply->body = "ERR未知操作";
    } else if (fun == QLatin1String("add") && knownQuestion(data, guid)) {
        reply->body = "ERR试题已存在";
    } else {
        g_questions.append(QJsonObject{{QStringLiteral("questionguid"), guid},
                                       {QStringLiteral("userguid"), query.value(QStringLiteral("userguid"))},
                                       {QStringLiteral("paperid"), query.value(QStringLiteral("paperid"))},
                                       {QStringLiteral("fun"), fun},
                                       {QStringLiteral("text"), text}});
        reply->body = "OK上传成功";
    }
    return true;
}

void addAuthoringRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("authoring/template"), templateRoute);
    server.addRoute(QStringLiteral("authoring/material"), [](const CentralRequest &request, const CentralData &data) {
        return packedFolder(data, QStringLiteral("materials"),
                            centralParseForm(request.query).value(QStringLiteral("name")));
    });
    server.addRoute(QStringLiteral("authoring/standard"), [](const CentralRequest &request, const CentralData &data) {
        return packedFolder(data, QStringLiteral("standards"),
                            centralParseForm(request.query).value(QStringLiteral("name")));
    });
    server.addPrefixRoute(QStringLiteral("authoring/"), [](const CentralRequest &request, const CentralData &data) {
        const QByteArray bytes = data.fileBytesUnder(QStringLiteral("authoring"), request.path);
        if (bytes.isEmpty())
            return CentralReply::withStatus(404, "no such file");
        CentralReply reply = CentralReply::withStatus(200, bytes);
        if (request.path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
            reply.contentType = "text/html; charset=utf-8";
        return reply;
    });
    server.addRoute(QStringLiteral("authoring/standardupload"), standardUploadRoute);
    server.addRoute(QStringLiteral("authoring/pagestore"), [](const CentralRequest &request, const CentralData &) {
        if (request.method != "POST")
            return CentralReply::withStatus(405, "POST only");
        g_pages.append(QJsonObject{{QStringLiteral("kind"), centralParseForm(request.query).value(QStringLiteral("kind"))},
                                   {QStringLiteral("text"), QString::fromUtf8(request.body)}});
        return CentralReply::withStatus(200, "OK");
    });
    server.addRoute(QStringLiteral("zvtest/authoring/received"), [](const CentralRequest &, const CentralData &) {
        return CentralReply::json(QJsonDocument(QJsonObject{{QStringLiteral("templates"), g_templates},
                                                            {QStringLiteral("questions"), g_questions},
                                                            {QStringLiteral("standards"), g_standards},
                                                            {QStringLiteral("pages"), g_pages}}));
    });
    server.addRoute(QStringLiteral("zvtest/authoring/reset"), [](const CentralRequest &, const CentralData &) {
        g_templates = QJsonArray();
        g_questions = QJsonArray();
        g_standards = QJsonArray();
        g_pages = QJsonArray();
        return CentralReply::ok(QString());
    });
}
