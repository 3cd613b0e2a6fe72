// The demo school of the central stand-in, read from data files in one
// folder (school.json: the school, its rooms, batches and students). Later
// central paths answer from it; files the service hands out whole (templates)
// sit in the same folder.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class CentralData
{
public:
    // Reads folder/school.json; false with a reason in *error when the
    // folder, the file or its school entry is missing or malformed.
    bool load(const QString &folder, QString *error);

    QString folder() const { return dataFolder; }
    QJsonObject school() const { return root.value(QStringLiteral("school")).toObject(); }
    // "rooms", "batches", "students": empty when absent.
    QJsonArray list(const QString &name) const { return root.value(name).toArray(); }
    // The first entry of list whose key equals value (case-insensitive, as
    // the central service compares guids); empty when none.
    QJsonObject find(const QString &list, const QString &key, const QString &value) const;

private:
    QString dataFolder;
    QJsonObject root;
};
