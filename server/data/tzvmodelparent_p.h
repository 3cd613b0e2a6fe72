// Property rules shared by the statement builders and the conversions of
// tzvmodelparent: which properties are visited, their columns and value
// texts; and the byte-to-text rule of its readers.
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace ZvRecordProperties {

// Visits the properties of object from index 1 (objectName left out).
void forEach(const QObject *object, const std::function<void(const QMetaProperty &)> &visit);

// The property's column: its own name when it contains "FK_", else
// table + "_" + name.
QString columnName(const QString &table, const QMetaProperty &property);

// The value as text: ints in decimal, floats in the general form with at
// most 6 significant digits, doubles with the digits that read back the
// same, texts unchanged.
QString valueText(const QVariant &value);

// True for the number types that are written into statements unquoted.
bool isNumber(int type);

// The value as it goes into a statement: numbers (and bools) as their value
// text (NULL for a float or double that is NaN or infinite), everything else
// as a quoted SQL literal.
QString sqlValue(const QMetaProperty &property, const QVariant &value);

// Bytes up to the first zero byte, read as UTF-8.
QString utf8UpToZero(QByteArray bytes);

} // namespace ZvRecordProperties
