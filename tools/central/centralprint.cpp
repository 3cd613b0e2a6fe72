// Printed pages and the export of one student.
//
//   PrintCard (GET, under the address the caller names)
//       "+OK" + the admission-ticket template: <card> with five parts, the
//       page head, the ticket (placeholders <field>替换, code相片), the
//       Base64 of the select, the field list and the tickets per page.
//   document/config/<adminguid>/stuscore.xml (GET)
//       the score-sheet template: <stuscore> with the Base64 page (诺维学校,
//       诺维考场名称, 诺维场次名称, 诺维场次时间, 学生模版), the Base64 row
//       (column keys), the rows per page and the Base64 select (场次GUID).
//   appcode/ExportStudent   POST guid=G
//       "+OK" + " " + <ArrayOfStudent><Student> with 30 fields by position:
//       0 guid, 1 identity, 2 sex, 3 examType, 4 reExam, 5 inceptASIRes,
//       14 batch guid, 15 force, 16 code, 17 name, 18 pass, 22 dbstate,
//       29 the photo (guid, name, size, Base64 bytes; the all-zero guid when
//       the student has none). "-ERR" for an unknown student.
#include "centraldata.h"
#include "centralserver.h"

#include <QJsonObject>
#include <QVector>
#include <QXmlStreamWriter>

namespace {

const char kNoPhoto[] = "00000000-0000-0000-0000-000000000000";

QString base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

CentralReply printCard(const CentralRequest &, const CentralData &data)
{
    const QJsonObject card = data.root().value(QStringLiteral("printcard")).toObject();
    const QByteArray head = data.fileBytes(card.value(QStringLiteral("head")).toString());
    const QByteArray ticket = data.fileBytes(card.value(QStringLiteral("ticket")).toString());
    const QByteArray select = data.fileBytes(card.value(QStringLiteral("select")).toString()).trimmed();
    if (head.isEmpty() || ticket.isEmpty() || select.isEmpty())
        return CentralReply::error(QStringLiteral("模版不存在"));
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("card"));
    w.writeTextElement(QStringLiteral("head"), QString::fromUtf8(head));
    w.writeTextElement(QStringLiteral("ticket"), QString::fromUtf8(ticket).trimmed());
    w.writeTextElement(QStringLiteral("select"), base64Of(select));
    w.writeTextElement(QStringLiteral("fields"), card.value(QStringLiteral("fields")).toString());
    w.writeTextElement(QStringLiteral("perpage"), QString::number(card.value(QStringLiteral("perpage")).toInt()));
    w.writeEndElement();
    return CentralReply::ok(xml);
}

CentralReply scoreSheet(const CentralRequest &, const CentralData &data)
{
    const QJsonObject sheet = data.root().value(QStringLiteral("stuscore")).toObject();
    const QByteArray page = data.fileBytes(sheet.value(QStringLiteral("page")).toString());
    const QByteArray row = data.fileBytes(sheet.value(QStringLiteral("row")).toString()).trimmed();
    const QByteArray select = data.fileBytes(sheet.value(QStringLiteral("select")).toString()).trimmed();
    if (page.isEmpty() || row.isEmpty() || select.isEmpty())
        return CentralReply::withStatus(404, "no template");
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("stuscore"));
    w.writeTextElement(QStringLiteral("page"), base64Of(page));
    w.writeTextElement(QStringLiteral("row"), base64Of(row));
    w.writeTextElement(QStringLiteral("perpage"), QString::number(sheet.value(QStringLiteral("perpage")).toInt()));
    w.writeTextElement(QStringLiteral("select"), base64Of(select));
    w.writeEndElement();
    w.writeEndDocument();
    CentralReply reply;
    reply.body = xml.toUtf8();
    reply.contentType = "text/xml; charset=utf-8";
    return reply;
}

CentralReply exportStudent(const CentralRequest &request, const CentralData &data)
{
    const QJsonObject student = data.find(QStringLiteral("students"), QStringLiteral("guid"),
                                          request.form().value(QStringLiteral("guid")));
    if (student.isEmpty())
        return CentralReply::error(QStringLiteral("学生不存在"));
    QVector<QString> fields(29);
    auto text = [&](const char *key) { return student.value(QLatin1String(key)).toVariant().toString(); };
    fields[0] = text("guid");
    fields[1] = text("identity");
    fields[2] = text("sex");
    fields[3] = QStringLiteral("1");
    fields[4] = QStringLiteral("0");
    fields[5] = QStringLiteral("0");
    fields[14] = text("batchguid");
    fields[15] = QStringLiteral("0");
    fields[16] = text("code");
    fields[17] = text("name");
    fields[18] = text("pass");
    fields[22] = QStringLiteral("0");
    const QByteArray photo = data.fileBytes(text("photo"));
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("ArrayOfStudent"));
    w.writeStartElement(QStringLiteral("Student"));
    for (int i = 0; i < fields.size(); ++i)
        w.writeTextElement(QStringLiteral("F") + QString::number(i), fields.at(i));
    w.writeStartElement(QStringLiteral("Picture"));
    w.writeTextElement(QStringLiteral("Guid"), photo.isEmpty() ? QString::fromLatin1(kNoPhoto) : text("photoguid"));
    w.writeTextElement(QStringLiteral("FileName"), text("code") + QStringLiteral(".jpg"));
    w.writeTextElement(QStringLiteral("Size"), QString::number(photo.size()));
    w.writeTextElement(QStringLiteral("Content"), base64Of(photo));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    return CentralReply::ok(QStringLiteral(" ") + xml);
}

} // namespace

void addPrintRoutes(CentralServer &server)
{
    const QString admin = server.centralData().school().value(QStringLiteral("adminguid")).toString();
    server.addRoute(QStringLiteral("PrintCard"), printCard);
    server.addRoute(QStringLiteral("document/config/") + admin + QStringLiteral("/stuscore.xml"), scoreSheet);
    server.addRoute(QStringLiteral("appcode/ExportStudent"), exportStudent);
}
