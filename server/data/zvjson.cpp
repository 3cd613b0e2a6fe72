#include "zvjson.h"

#include "zvcrashguard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// Largest whole number a double holds exactly (2^53).
constexpr double kExactWhole = 9007199254740992.0;

QVariant toVariant(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), toVariant(it.value()));
        return map;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QVariantList list;
        list.reserve(array.size());
        for (const QJsonValue &entry : array)
            list.append(toVariant(entry));
        return list;
    }
    case QJsonValue::Double: {
        const double number = value.toDouble();
        double whole = 0;
        if (std::modf(number, &whole) == 0.0 && std::fabs(number) <= kExactWhole)
            return qlonglong(number);
        return number;
    }
    default:
        return value.toVariant();
    }
}

} // namespace

QVariant QJson::parse(const QByteArray &json, bool *ok) const
{
    return zvGuarded("QJson", "parse", QVariant(), [&] {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        const bool parsed = error.error == QJsonParseError::NoError;
        if (ok)
            *ok = parsed;
        if (!parsed)
            return QVariant();
        return document.isObject() ? toVariant(document.object()) : toVariant(document.array());
    });
}

QByteArray Serializer::serialize(const QVariant &value) const
{
    return zvGuarded("Serializer", "serialize", QByteArray(), [&] {
        switch (value.userType()) {
        case QMetaType::QVariantMap:
            return QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact);
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact);
        default: {
            // A single value: written inside an array, then unwrapped.
            const QByteArray array =
                QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
            return array.mid(1, array.size() - 2);
        }
        }
    });
}
