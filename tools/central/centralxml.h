// The record lists of the central service's download replies: a document
// element, one element per record, one element per field in a fixed
// order (the room reads fields by position; the names are for people).
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QXmlStreamWriter>

using CentralFields = QList<QPair<QString, QString>>;

inline QString centralRecordsXml(const QString &root, const QString &record, const QList<CentralFields> &records)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(root);
    for (const CentralFields &fields : records) {
        writer.writeStartElement(record);
        for (const auto &field : fields)
            writer.writeTextElement(field.first, field.second);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// A JSON value as the text of a field (numbers without a fraction as integers).
inline QString centralText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == qint64(number) ? QString::number(qint64(number)) : QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}
