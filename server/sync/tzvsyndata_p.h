// What the synchronisation's central exchanges share: their time-outs and
// the reading of record payloads.
//
// A record payload is one XML document read by position: the document
// element's child elements are the records, a record's child nodes its
// fields, a field's value the text inside it (a node that is no element
// reads as empty text, a missing position too). Element names are never
// looked at, and whitespace between elements is no node, so compact,
// pretty-printed and renamed payloads read alike. A payload that does not
// parse has no records.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

namespace ZvCentral {

// Every central call waits at most this long.
constexpr int kRequestMs = 60000;
// Calls whose answer may be large (lists, software, paper, question with images).
constexpr int kLongRequestMs = 300000;

inline QList<QStringList> records(const QString &payload)
{
    QList<QStringList> out;
    QDomDocument doc;
    if (!doc.setContent(payload))
        return out;
    for (QDomElement record = doc.documentElement().firstChildElement(); !record.isNull();
         record = record.nextSiblingElement()) {
        QStringList fields;
        for (QDomNode field = record.firstChild(); !field.isNull(); field = field.nextSibling())
            fields << (field.isElement() ? field.toElement().text() : QString());
        out << fields;
    }
    return out;
}

// A decimal integer field; anything else reads as 0.
inline int integer(const QString &text)
{
    return text.trimmed().toInt();
}

} // namespace ZvCentral
