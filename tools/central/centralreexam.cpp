// Re-exams of handed-in candidates.
//
//   AppCode/DownSchoolDate/SavaReexamine   sid (school guid), stucodes
//       (codes joined by ","), mid (room guid): a room asks for re-exams.
//       "+OK" when the school and room are the demo school's and every code
//       is one of its students (the codes are then approved at once);
//       otherwise "-ERR" and the reason.
//   appcode/DownSchoolDate/GetReexamineState   sid, mid: "+OK" + the
//       approved codes not yet acknowledged, joined by ","
//   appcode/DownSchoolDate/GetReexamineStateBack   stucodes: the room
//       acknowledges these codes; they are no longer listed. "+OK".
//
// Test controls:
//   zvtest/reexam/approve   stucodes: approves these codes as if a room
//                           had asked (without checking them)
//   zvtest/reexam/received  JSON {"saved":[codes...], "approved":[...],
//                           "acked":[codes...]}
//   zvtest/reexam/reset     forgets requests, approvals and acknowledgements
#include "centraldata.h"
#include "centralserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The stand-in serves one connection at a time on its one thread.
QStringList g_saved;
QStringList g_approved; // in the order they were approved
QStringList g_acked;

void approve(const QStringList &codes)
{
    for (const QString &code : codes) {
        if (!code.isEmpty() && !g_approved.contains(code))
            g_approved << code;
    }
}

CentralReply checkRoom(const QMap<QString, QString> &form, const CentralData &data)
{
    const QString school = data.school().value(QStringLiteral("guid")).toString();
    if (form.value(QStringLiteral("sid")).compare(school, Qt::CaseInsensitive) != 0)
        return CentralReply::error(QStringLiteral("学校不存在"));
    if (data.find(QStringLiteral("rooms"), QStringLiteral("guid"), form.value(QStringLiteral("mid"))).isEmpty())
        return CentralReply::error(QStringLiteral("考场不存在"));
    return CentralReply();
}

CentralReply saveReexamine(const CentralRequest &request, const CentralData &data)
{
    const QMap<QString, QString> form = request.form();
    const CentralReply refused = checkRoom(form, data);
    if (!refused.body.isEmpty())
        return refused;
    const QString codes = form.value(QStringLiteral("stucodes"));
    if (codes.isEmpty())
        return CentralReply::error(QStringLiteral("没有重考学生"));
    const QStringList list = codes.split(QLatin1Char(','));
    for (const QString &code : list) {
        if (data.find(QStringLiteral("students"), QStringLiteral("code"), code).isEmpty())
            return CentralReply::error(QStringLiteral("学生不存在:") + code);
    }
    g_saved << list;
    approve(list);
    return CentralReply::ok(QString());
}

CentralReply reexamineState(const CentralRequest &request, const CentralData &data)
{
    const CentralReply refused = checkRoom(request.form(), data);
    if (!refused.body.isEmpty())
        return refused;
    return CentralReply::ok(g_approved.join(QLatin1Char(',')));
}

CentralReply reexamineStateBack(const CentralRequest &request, const CentralData &)
{
    const QStringList codes = request.value(QStringLiteral("stucodes")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (codes.isEmpty())
        return CentralReply::error(QStringLiteral("没有学生"));
    for (const QString &code : codes) {
        g_acked << code;
        g_approved.removeAll(code);
    }
    return CentralReply::ok(QString());
}

CentralReply received(const CentralRequest &, const CentralData &)
{
    return CentralReply::json(QJsonDocument(QJsonObject{{QStringLiteral("saved"), QJsonArray::fromStringList(g_saved)},
                                                        {QStringLiteral("approved"), QJsonArray::fromStringList(g_approved)},
                                                        {QStringLiteral("acked"), QJsonArray::fromStringList(g_acked)}}));
}

} // namespace

void addReexamRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("AppCode/DownSchoolDate/SavaReexamine"), saveReexamine);
    server.addRoute(QStringLiteral("appcode/DownSchoolDate/GetReexamineState"), reexamineState);
    server.addRoute(QStringLiteral("appcode/DownSchoolDate/GetReexamineStateBack"), reexamineStateBack);
    server.addRoute(QStringLiteral("zvtest/reexam/approve"), [](const CentralRequest &request, const CentralData &) {
        approve(request.value(QStringLiteral("stucodes")).split(QLatin1Char(','), Qt::SkipEmptyParts));
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("zvtest/reexam/received"), received);
    server.addRoute(QStringLiteral("zvtest/reexam/reset"), [](const CentralRequest &, const CentralData &) {
        g_saved.clear();
        g_approved.clear();
        g_acked.clear();
        return CentralReply::ok(QString());
    });
}
