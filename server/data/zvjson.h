// The JSON calls of the room server, in the shape of the QJson library that
// the record classes and handlers use: QJson::parse gives objects as
// QVariantMap and arrays as QVariantList, Serializer::serialize writes such a
// QVariant back as compact UTF-8 JSON. Both sit on QJsonDocument, so object
// keys always come out sorted by name; replies rely on that order.
// Stateless; any thread.
#pragma once

#include <QByteArray>
#include <QVariant>

class QJson
{
public:
    // The value of the JSON text: objects, arrays, texts, booleans, null and
    // numbers (whole numbers as qlonglong, others as double). An invalid
    // text gives an invalid QVariant and *ok false.
    QVariant parse(const QByteArray &json, bool *ok = nullptr) const;
};

class Serializer
{
public:
    // Maps become objects, lists arrays, anything else a single JSON value;
    // an invalid QVariant is written as null.
    QByteArray serialize(const QVariant &value) const;
};
