// appcode/ExportAssessmentItem   Guid=Q
// One question as the central service serialises its object graph: "+OK"
// and a line break (four characters the room drops unread), then an XML
// document whose first record is the question. Its children by position:
//   0 Guid, 1 SortID, 2 Title, 3 Code, 4 InteractionType,
//   5 InteractionDescription, 6 Content, 7 Answer, 8 Comment, 9 Score,
//   10 Zongheparm, 11 Seconds, 12 FeedBack, 13 Reuseable, 14 Difficulty,
//   15 CountOfUsed, 16 DateTimeLatestUsed, 17 DateTimeCreated,
//   18 AuditGuids, 19 MetadataGuid, 20 Commitdocname,
// then <ERNavigate TypeName="Zizezizidi.Assessment"> with the paper's guid,
// <Association TargetType="CMS.Image"> with the question's images and
// <Association TargetType="Zizezizidi.Option"> with its options. An image
// record: Guid, FileName, Size, Content (Base64 of the file); an option
// record: Guid, ID, Content, DbState, <ERNavigate> with the question's
// guid, Images (image records).
// The questions, options and image files come from the demo school.
#include "centraldata.h"
#include "centralserver.h"
#include "centralxml.h"

#include <QJsonArray>

namespace {

void writeImages(QXmlStreamWriter &writer, const QJsonArray &images, const CentralData &data)
{
    for (const QJsonValue &value : images) {
        const QJsonObject image = value.toObject();
        const QByteArray bytes = data.fileBytes(image.value(QStringLiteral("file")).toString());
        writer.writeStartElement(QStringLiteral("Image"));
        writer.writeTextElement(QStringLiteral("Guid"), centralText(image, "guid"));
        writer.writeTextElement(QStringLiteral("FileName"), centralText(image, "filename"));
        writer.writeTextElement(QStringLiteral("Size"), QString::number(bytes.size()));
        writer.writeTextElement(QStringLiteral("Content"), QString::fromLatin1(bytes.toBase64()));
        writer.writeEndElement();
    }
}

void writeLink(QXmlStreamWriter &writer, const QString &type, const QString &guid)
{
    writer.writeStartElement(QStringLiteral("ERNavigate"));
    writer.writeAttribute(QStringLiteral("TypeName"), type);
    writer.writeTextElement(QStringLiteral("Guid"), guid);
    writer.writeEndElement();
}

CentralReply assessmentItem(const CentralRequest &request, const CentralData &data)
{
    const QJsonObject question =
        data.find(QStringLiteral("questions"), QStringLiteral("guid"), request.value(QStringLiteral("Guid")));
    if (question.isEmpty())
        return CentralReply::error(QStringLiteral("试题不存在"));
    const QString guid = centralText(question, "guid");

    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("ArrayOfAssessmentItem"));
    writer.writeStartElement(QStringLiteral("AssessmentItem"));
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("Guid"), guid},
        {QStringLiteral("SortID"), centralText(question, "sortid")},
        {QStringLiteral("Title"), centralText(question, "title")},
        {QStringLiteral("Code"), QString()},
        {QStringLiteral("InteractionType"), centralText(question, "type")},
        {QStringLiteral("InteractionDescription"), QString()},
        {QStringLiteral("Content"), centralText(question, "content")},
        {QStringLiteral("Answer"), centralText(question, "answer")},
        {QStringLiteral("Comment"), QString()},
        {QStringLiteral("Score"), centralText(question, "score")},
        {QStringLiteral("Zongheparm"), QString()},
        {QStringLiteral("Seconds"), QStringLiteral("0")},
        {QStringLiteral("FeedBack"), QString()},
        {QStringLiteral("Reuseable"), QStringLiteral("1")},
        {QStringLiteral("Difficulty"), centralText(question, "difficulty")},
        {QStringLiteral("CountOfUsed"), centralText(question, "countofused")},
        {QStringLiteral("DateTimeLatestUsed"), QString()},
        {QStringLiteral("DateTimeCreated"), QStringLiteral("2026-02-10 10:00:00")},
        {QStringLiteral("AuditGuids"), QString()},
        {QStringLiteral("MetadataGuid"), QString()},
        {QStringLiteral("Commitdocname"), centralText(question, "commitdocname")}};
    for (const auto &field : fields)
        writer.writeTextElement(field.first, field.second);
    writeLink(writer, QStringLiteral("Zizezizidi.Assessment"), centralText(question, "paperguid"));

    writer.writeStartElement(QStringLiteral("Association"));
    writer.writeAttribute(QStringLiteral("TargetType"), QStringLiteral("CMS.Image"));
    writeImages(writer, question.value(QStringLiteral("images")).toArray(), data);
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("Association"));
    writer.writeAttribute(QStringLiteral("TargetType"), QStringLiteral("Zizezizidi.Option"));
    for (const QJsonValue &value : question.value(QStringLiteral("options")).toArray()) {
        const QJsonObject option = value.toObject();
        writer.writeStartElement(QStringLiteral("Option"));
        writer.writeTextElement(QStringLiteral("Guid"), centralText(option, "guid"));
        writer.writeTextElement(QStringLiteral("ID"), centralText(option, "id"));
        writer.writeTextElement(QStringLiteral("Content"), centralText(option, "content"));
        writer.writeTextElement(QStringLiteral("DbState"), centralText(option, "dbstate"));
        writeLink(writer, QStringLiteral("Zizezizidi.AssessmentItem"), guid);
        writer.writeStartElement(QStringLiteral("Images"));
        writeImages(writer, option.value(QStringLiteral("images")).toArray(), data);
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();

    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return CentralReply::ok(QStringLiteral("\n") + xml);
}

} // namespace

void addQuestionRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("appcode/ExportAssessmentItem"), assessmentItem);
}
