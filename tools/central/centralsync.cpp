// The paths of a room's synchronisation: the room's records, its batch
// activation and the progress reports. Replies are "+OK" followed by a
// record list (centralxml.h) or a list of identifiers, or "-ERR" and the
// reason.
//
//   appcode/ExportMachineRoom            sign=S        the room of sign S:
//       guid, sign, standbySign, roomName, machineCount, createDate,
//       dbstate, teaMachineGuid, standbyMachineGuid
//   appcode/ExportMachineRoom/School     roomGuid=R    the school:
//       guid, schoolCode, schoolName, reExam, dbstate
//   appcode/ExportMachineRoom/StudentList  roomGuid=R&schoolGuid=G
//       the guids of the room's students, joined by ","
//   appcode/ExportExamBatch/All          every batch: guid, number, name,
//       startTime, endTime, minute, roomGuid, sign
//   appcode/ExportExamBatch              guid=B        that batch, same fields
//   appcode/ExportExamBatch/Activate?sign=S   the guid of the batch the
//       room of sign S synchronises now (the one marked "activate", else
//       its lowest number)
//   appcode/EnvirConfig                  the software list: guid, name,
//       description, dbstate
//   appcode/Material/List (GET)          the material guids, joined by "|"
//   appcode/ExamCode                     guid, createDate, start, end, dbstate
//   appcode/ExportAssessment             roomGuid=R&batchGuid=B  the
//       batch's paper: guid, title, score, minute, updateTime,
//       description, dbstate
//   appcode/Monitor/RoomStart, BatchStart, Success, Fail   "+OK"
// Requests are recorded by zvtest/requests; zvtest/inject changes replies.
#include "centraldata.h"
#include "centralserver.h"
#include "centralxml.h"

#include <QJsonArray>

namespace {

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QJsonObject roomOfSign(const CentralData &data, const QString &sign)
{
    return sign.isEmpty() ? QJsonObject() : data.find(QStringLiteral("rooms"), QStringLiteral("sign"), sign);
}

CentralFields batchFields(const QJsonObject &batch)
{
    return {{QStringLiteral("Guid"), centralText(batch, "guid")},
            {QStringLiteral("Number"), centralText(batch, "number")},
            {QStringLiteral("Name"), centralText(batch, "name")},
            {QStringLiteral("StartTime"), centralText(batch, "starttime")},
            {QStringLiteral("EndTime"), centralText(batch, "endtime")},
            {QStringLiteral("Minute"), centralText(batch, "minute")},
            {QStringLiteral("MachineRoomGuid"), centralText(batch, "roomguid")},
            {QStringLiteral("Sign"), centralText(batch, "sign")}};
}

CentralReply machineRoom(const CentralRequest &request, const CentralData &data)
{
    const QJsonObject room = roomOfSign(data, request.value(QStringLiteral("sign")));
    if (room.isEmpty())
        return CentralReply::error(QStringLiteral("考场不存在"));
    return CentralReply::ok(centralRecordsXml(
        QStringLiteral("ArrayOfMachineRoom"), QStringLiteral("MachineRoom"),
        {{{QStringLiteral("Guid"), centralText(room, "guid")},
          {QStringLiteral("Sign"), centralText(room, "sign")},
          {QStringLiteral("StandbySign"), centralText(room, "standbysign")},
          {QStringLiteral("RoomName"), centralText(room, "name")},
          {QStringLiteral("MachineCount"), centralText(room, "machinecount")},
          {QStringLiteral("CreateDate"), centralText(room, "createdate")},
          {QStringLiteral("DbState"), centralText(room, "dbstate")},
          {QStringLiteral("TeaMachineGuid"), centralText(room, "teamachineguid")},
          {QStringLiteral("StandbyMachineGuid"), centralText(room, "standbymachineguid")}}}));
}

CentralReply school(const CentralRequest &request, const CentralData &data)
{
    if (data.find(QStringLiteral("rooms"), QStringLiteral("guid"), request.value(QStringLiteral("roomGuid"))).isEmpty())
        return CentralReply::error(QStringLiteral("考场不存在"));
    const QJsonObject school = data.school();
    return CentralReply::ok(centralRecordsXml(QStringLiteral("ArrayOfSchool"), QStringLiteral("School"),
                                              {{{QStringLiteral("Guid"), centralText(school, "guid")},
                                                {QStringLiteral("SchoolCode"), centralText(school, "code")},
                                                {QStringLiteral("SchoolName"), centralText(school, "name")},
                                                {QStringLiteral("ReExam"), centralText(school, "reexam")},
                                                {QStringLiteral("DbState"), centralText(school, "dbstate")}}}));
}

CentralReply studentList(const CentralRequest &request, const CentralData &data)
{
    const QString room = request.value(QStringLiteral("roomGuid"));
    if (data.find(QStringLiteral("rooms"), QStringLiteral("guid"), room).isEmpty())
        return CentralReply::error(QStringLiteral("考场不存在"));
    if (!same(request.value(QStringLiteral("schoolGuid")), data.school().value(QStringLiteral("guid")).toString()))
        return CentralReply::error(QStringLiteral("学校不存在"));
    QStringList guids;
    for (const QJsonValue &value : data.list(QStringLiteral("students"))) {
        const QJsonObject student = value.toObject();
        const QJsonObject batch = data.find(QStringLiteral("batches"), QStringLiteral("guid"),
                                            student.value(QStringLiteral("batchguid")).toString());
        if (same(batch.value(QStringLiteral("roomguid")).toString(), room))
            guids << centralText(student, "guid");
    }
    return CentralReply::ok(guids.join(QLatin1Char(',')));
}

CentralReply allBatches(const CentralRequest &, const CentralData &data)
{
    QList<CentralFields> records;
    for (const QJsonValue &batch : data.list(QStringLiteral("batches")))
        records << batchFields(batch.toObject());
    return CentralReply::ok(centralRecordsXml(QStringLiteral("ArrayOfExamBatch"), QStringLiteral("ExamBatch"), records));
}

CentralReply oneBatch(const CentralRequest &request, const CentralData &data)
{
    const QJsonObject batch =
        data.find(QStringLiteral("batches"), QStringLiteral("guid"), request.value(QStringLiteral("guid")));
    if (batch.isEmpty())
        return CentralReply::error(QStringLiteral("场次不存在"));
    return CentralReply::ok(
        centralRecordsXml(QStringLiteral("ArrayOfExamBatch"), QStringLiteral("ExamBatch"), {batchFields(batch)}));
}

CentralReply activate(const CentralRequest &request, const CentralData &data)
{
    // The sign comes in the query, the body is empty.
    const QJsonObject room = roomOfSign(data, centralParseForm(request.query).value(QStringLiteral("sign")));
    if (room.isEmpty())
        return CentralReply::error(QStringLiteral("考场不存在"));
    QJsonObject chosen;
    for (const QJsonValue &value : data.list(QStringLiteral("batches"))) {
        const QJsonObject batch = value.toObject();
        if (!same(batch.value(QStringLiteral("roomguid")).toString(), room.value(QStringLiteral("guid")).toString()))
            continue;
        if (batch.value(QStringLiteral("activate")).toBool()) {
            chosen = batch;
            break;
        }
        if (chosen.isEmpty() || batch.value(QStringLiteral("number")).toInt() < chosen.value(QStringLiteral("number")).toInt())
            chosen = batch;
    }
    if (chosen.isEmpty())
        return CentralReply::error(QStringLiteral("没有可同步的场次"));
    return CentralReply::ok(centralText(chosen, "guid"));
}

CentralReply envirConfig(const CentralRequest &, const CentralData &data)
{
    QList<CentralFields> records;
    for (const QJsonValue &value : data.list(QStringLiteral("envirconfig"))) {
        const QJsonObject entry = value.toObject();
        records << CentralFields{{QStringLiteral("Guid"), centralText(entry, "guid")},
                                 {QStringLiteral("Name"), centralText(entry, "name")},
                                 {QStringLiteral("Description"), centralText(entry, "description")},
                                 {QStringLiteral("DbState"), centralText(entry, "dbstate")}};
    }
    return CentralReply::ok(centralRecordsXml(QStringLiteral("ArrayOfEnvirConfig"), QStringLiteral("EnvirConfig"), records));
}

CentralReply materialList(const CentralRequest &, const CentralData &data)
{
    QStringList guids;
    for (const QJsonValue &guid : data.list(QStringLiteral("materials")))
        guids << guid.toString();
    return CentralReply::ok(guids.join(QLatin1Char('|')));
}

CentralReply examCode(const CentralRequest &, const CentralData &data)
{
    QList<CentralFields> records;
    for (const QJsonValue &value : data.list(QStringLiteral("examcodes"))) {
        const QJsonObject code = value.toObject();
        records << CentralFields{{QStringLiteral("Guid"), centralText(code, "guid")},
                                 {QStringLiteral("CreateDate"), centralText(code, "createdate")},
                                 {QStringLiteral("Start"), centralText(code, "start")},
                                 {QStringLiteral("End"), centralText(code, "end")},
                                 {QStringLiteral("DbState"), centralText(code, "dbstate")}};
    }
    return CentralReply::ok(centralRecordsXml(QStringLiteral("ArrayOfExamCode"), QStringLiteral("ExamCode"), records));
}

CentralReply assessment(const CentralRequest &request, const CentralData &data)
{
    const QJsonObject batch =
        data.find(QStringLiteral("batches"), QStringLiteral("guid"), request.value(QStringLiteral("batchGuid")));
    if (batch.isEmpty()
        || !same(batch.value(QStringLiteral("roomguid")).toString(), request.value(QStringLiteral("roomGuid"))))
        return CentralReply::error(QStringLiteral("场次不存在"));
    const QJsonObject paper =
        data.find(QStringLiteral("papers"), QStringLiteral("guid"), batch.value(QStringLiteral("paperguid")).toString());
    if (paper.isEmpty())
        return CentralReply::error(QStringLiteral("试卷不存在"));
    return CentralReply::ok(centralRecordsXml(QStringLiteral("ArrayOfAssessment"), QStringLiteral("Assessment"),
                                              {{{QStringLiteral("Guid"), centralText(paper, "guid")},
                                                {QStringLiteral("Title"), centralText(paper, "title")},
                                                {QStringLiteral("Score"), centralText(paper, "score")},
                                                {QStringLiteral("Minute"), centralText(paper, "minute")},
                                                {QStringLiteral("UpdateTime"), centralText(paper, "updatetime")},
                                                {QStringLiteral("Description"), centralText(paper, "description")},
                                                {QStringLiteral("DbState"), centralText(paper, "dbstate")}}}));
}

CentralReply monitor(const CentralRequest &, const CentralData &)
{
    return CentralReply::ok(QString());
}

} // namespace

void addSyncRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("appcode/ExportMachineRoom"), machineRoom);
    server.addRoute(QStringLiteral("appcode/ExportMachineRoom/School"), school);
    server.addRoute(QStringLiteral("appcode/ExportMachineRoom/StudentList"), studentList);
    server.addRoute(QStringLiteral("appcode/ExportExamBatch/All"), allBatches);
    server.addRoute(QStringLiteral("appcode/ExportExamBatch"), oneBatch);
    server.addRoute(QStringLiteral("appcode/ExportExamBatch/Activate"), activate);
    server.addRoute(QStringLiteral("appcode/EnvirConfig"), envirConfig);
    server.addRoute(QStringLiteral("appcode/Material/List"), materialList);
    server.addRoute(QStringLiteral("appcode/ExamCode"), examCode);
    server.addRoute(QStringLiteral("appcode/ExportAssessment"), assessment);
    for (const char *report : {"RoomStart", "BatchStart", "Success", "Fail"})
        server.addRoute(QStringLiteral("appcode/Monitor/") + QLatin1String(report), monitor);
}
