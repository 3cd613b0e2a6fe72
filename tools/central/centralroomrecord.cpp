// Room records of the exam rooms.
//   document/config/<adminguid>/printrecord.html   GET: the print-record
//       template of the demo school (printrecord.html of the data folder)
//   AppCode/DownSchoolDate/SaveRoomRecord   POST sid (school guid),
//       explain, proctorNames, content, bid (batch guid), mid (room guid):
//       "+OK" when school, room and batch are the demo school's and the
//       record has content; otherwise "-ERR" and the reason.
#include "centraldata.h"
#include "centralserver.h"

#include <QFile>

namespace {

CentralReply recordTemplate(const CentralRequest &, const CentralData &data)
{
    QFile file(data.folder() + QStringLiteral("/printrecord.html"));
    if (!file.open(QIODevice::ReadOnly))
        return CentralReply::withStatus(404, "no template");
    CentralReply reply;
    reply.body = file.readAll();
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

CentralReply saveRoomRecord(const CentralRequest &request, const CentralData &data)
{
    const QMap<QString, QString> form = request.form();
    const QString school = data.school().value(QStringLiteral("guid")).toString();
    if (form.value(QStringLiteral("sid")).compare(school, Qt::CaseInsensitive) != 0)
        return CentralReply::error(QStringLiteral("学校不存在"));
    if (data.find(QStringLiteral("rooms"), QStringLiteral("guid"), form.value(QStringLiteral("mid"))).isEmpty())
        return CentralReply::error(QStringLiteral("考场不存在"));
    if (data.find(QStringLiteral("batches"), QStringLiteral("guid"), form.value(QStringLiteral("bid"))).isEmpty())
        return CentralReply::error(QStringLiteral("场次不存在"));
    if (form.value(QStringLiteral("content")).isEmpty())
        return CentralReply::error(QStringLiteral("考场记录为空"));
    return CentralReply::ok(QString());
}

} // namespace

void addRoomRecordRoutes(CentralServer &server)
{
    const QString admin = server.centralData().school().value(QStringLiteral("adminguid")).toString();
    server.addRoute(QStringLiteral("document/config/") + admin + QStringLiteral("/printrecord.html"), recordTemplate);
    server.addRoute(QStringLiteral("AppCode/DownSchoolDate/SaveRoomRecord"), saveRoomRecord);
}
