// processdata.ashx   action=uploadlog (GET action=GetZvproxyVersion and GetZvproxyFile: centralupdate.cpp)&schoolcode=C&content=<14 digits><Base64>
// (with action=GetServerTime in the query: the sign-on, centraltime.cpp)
// (GET action=checkip: "+OK", the exam-affairs address check of the client)
// (action=checkfile and uploadquestion in the query: centralauthoring.cpp)
// One log file of a room: the 14 digits are the file's creation time
// (yyyyMMddhhmmss), the Base64 text its bytes; the body is read raw, as the
// room does not percent-encode it. The answer is the two bytes "OK" when
// the school code is the demo school's and the content reads, else "ERR"
// and the reason. Other actions answer "ERR".
//
// Test controls:
//   zvtest/log/received   JSON array of the accepted files, in order:
//                         {"schoolcode","stamp","text"}
//   zvtest/log/reset      forgets them
#include "centraldata.h"
#include "centralserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QJsonArray g_logs; // the stand-in serves one connection at a time

QByteArray rawValue(const QByteArray &body, const QByteArray &name)
{
    for (const QByteArray &piece : body.split('&')) {
        if (piece.startsWith(name + '='))
            return piece.mid(name.size() + 1);
    }
    return QByteArray();
}

CentralReply processData(const CentralRequest &request, const CentralData &data)
{
    CentralReply authoring;
    if (centralAuthoringAction(request, data, &authoring))
        return authoring;
    if (centralParseForm(request.query).value(QStringLiteral("action")) == QLatin1String("GetServerTime"))
        return centralServerTime(request, data);
    CentralReply reply;
    if (centralUpdateAction(request, data, &reply))
        return reply;
    // The exam-affairs address check of the client's configuration pages.
    if (request.method != "POST" && request.value(QStringLiteral("action")) == QLatin1String("checkip")) {
        reply.body = "+OK";
        return reply;
    }
    if (rawValue(request.body, "action") != "uploadlog") {
        reply.body = "ERR未知操作";
        return reply;
    }
    const QString school = QString::fromUtf8(rawValue(request.body, "schoolcode"));
    if (school.isEmpty() || school != data.school().value(QStringLiteral("code")).toString()) {
        reply.body = "ERR学校不存在";
        return reply;
    }
    const QByteArray content = rawValue(request.body, "content");
    static const QRegularExpression stamp(QStringLiteral("^\\d{14}"));
    const QByteArray::FromBase64Result text =
        QByteArray::fromBase64Encoding(content.mid(14), QByteArray::AbortOnBase64DecodingErrors);
    if (!stamp.match(QString::fromLatin1(content)).hasMatch() || !text) {
        reply.body = "ERR内容格式错误";
        return reply;
    }
    g_logs.append(QJsonObject{{QStringLiteral("schoolcode"), school},
                              {QStringLiteral("stamp"), QString::fromLatin1(content.left(14))},
                              {QStringLiteral("text"), QString::fromUtf8(*text)}});
    reply.body = "OK";
    return reply;
}

} // namespace

void addLogRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("processdata.ashx"), processData);
    server.addRoute(QStringLiteral("zvtest/log/received"), [](const CentralRequest &, const CentralData &) {
        return CentralReply::json(QJsonDocument(g_logs));
    });
    server.addRoute(QStringLiteral("zvtest/log/reset"), [](const CentralRequest &, const CentralData &) {
        g_logs = QJsonArray();
        return CentralReply::ok(QString());
    });
}
