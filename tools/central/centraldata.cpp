#include "centraldata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

bool CentralData::load(const QString &folder, QString *error)
{
    QFile file(QDir(folder).filePath(QStringLiteral("school.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + file.fileName();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = file.fileName() + QStringLiteral(": ") + parseError.errorString();
        return false;
    }
    const QJsonObject school = document.object().value(QStringLiteral("school")).toObject();
    for (const char *key : {"guid", "code", "name"}) {
        if (school.value(QLatin1String(key)).toString().isEmpty()) {
            *error = file.fileName() + QStringLiteral(": school.") + QLatin1String(key)
                     + QStringLiteral(" missing");
            return false;
        }
    }
    content = document.object();
    dataFolder = QDir(folder).absolutePath();
    return true;
}

QJsonObject CentralData::find(const QString &list, const QString &key, const QString &value) const
{
    for (const QJsonValue &entry : this->list(list)) {
        const QJsonObject object = entry.toObject();
        if (object.value(key).toString().compare(value, Qt::CaseInsensitive) == 0)
            return object;
    }
    return QJsonObject();
}

QString CentralData::filePath(const QString &relative) const
{
    if (dataFolder.isEmpty() || relative.isEmpty())
        return QString();
    const QString path = QFileInfo(QDir(dataFolder).filePath(relative)).canonicalFilePath();
    const QString base = QFileInfo(dataFolder).canonicalFilePath() + QLatin1Char('/');
    if (path.isEmpty() || !path.startsWith(base) || !QFileInfo(path).isFile())
        return QString();
    return path;
}

QByteArray CentralData::fileBytesUnder(const QString &subfolder, const QString &relative) const
{
    const QString base = QFileInfo(dataFolder + QLatin1Char('/') + subfolder).canonicalFilePath();
    return !base.isEmpty() && filePath(relative).startsWith(base + QLatin1Char('/')) ? fileBytes(relative)
                                                                                     : QByteArray();
}

QByteArray CentralData::fileBytes(const QString &relative) const
{
    QFile file(filePath(relative));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
