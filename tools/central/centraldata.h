// The demo school of the central stand-in, read from data files in one
// folder (school.json: the school, its rooms, batches, students, papers,
// questions, software list, exam codes, materials, exam-control files).
// Files the service hands out whole (images, exam-control files, templates,
// downloads under document/) sit in the same folder.
#pragma once

#include <QByteArray>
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
    QJsonObject root() const { return content; }
    QJsonObject school() const { return content.value(QStringLiteral("school")).toObject(); }
    // "rooms", "batches", "students": empty when absent.
    QJsonArray list(const QString &name) const { return content.value(name).toArray(); }
    // The bytes of a file under the data folder (relative path, "/"
    // separated); empty when it is missing or the path leaves the folder.
    QByteArray fileBytes(const QString &relative) const;
    // The canonical path of a file under the data folder; empty when it is
    // missing or lies outside.
    QString filePath(const QString &relative) const;
    // fileBytes of a file that lies under the data folder's subfolder
    // (a served folder: "authoring", "quvoma"); empty otherwise.
    QByteArray fileBytesUnder(const QString &subfolder, const QString &relative) const;
    // The first entry of list whose key equals value (case-insensitive, as
    // the central service compares guids); empty when none.
    QJsonObject find(const QString &list, const QString &key, const QString &value) const;

private:
    QString dataFolder;
    QJsonObject content;
};
