// Exam-control material.
//
//   appcode/EnvirConfig/DownFile   filename=<folder>\<name>
//       "+OK" + the text of the exam-control file <name> (examstate.xml,
//       paperinfo.xml, Examknow.txt) when <folder> is the school's admin
//       guid, or of examcontrol/<folder>/<name> in the data folder for
//       another administrator guid; else "-ERR".
//   appcode/EnvirConfig/DownXml    filename=<name>
//       "+OK" + the paper-tactics file tactics/<name> of the demo school.
#include "centraldata.h"
#include "centralserver.h"

#include <QRegularExpression>

namespace {

CentralReply downFile(const CentralRequest &request, const CentralData &data)
{
    const QString name = request.value(QStringLiteral("filename"));
    const int slash = name.lastIndexOf(QLatin1Char('\\'));
    const QString folder = name.left(qMax(0, slash));
    const QString file = name.mid(slash + 1);
    if (slash < 0)
        return CentralReply::error(QStringLiteral("文件夹不存在"));
    QByteArray bytes;
    static const QRegularExpression guid(QStringLiteral("^[0-9A-Fa-f-]{36}$"));
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z_]{1,32}\\.(xml|txt)$"));
    if (folder.compare(data.school().value(QStringLiteral("adminguid")).toString(), Qt::CaseInsensitive) == 0)
        bytes = data.fileBytes(data.root().value(QStringLiteral("examcontrol")).toObject().value(file).toString());
    else if (guid.match(folder).hasMatch() && plain.match(file).hasMatch())
        bytes = data.fileBytes(QStringLiteral("examcontrol/") + folder.toLower() + QLatin1Char('/') + file);
    else
        return CentralReply::error(QStringLiteral("文件夹不存在"));
    if (bytes.isEmpty())
        return CentralReply::error(QStringLiteral("文件不存在"));
    return CentralReply::ok(QString::fromUtf8(bytes));
}

CentralReply downXml(const CentralRequest &request, const CentralData &data)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z_-]{1,64}\\.xml$"));
    const QString name = request.value(QStringLiteral("filename"));
    const QByteArray bytes = plain.match(name).hasMatch() ? data.fileBytes(QStringLiteral("tactics/") + name)
                                                          : QByteArray();
    if (bytes.isEmpty())
        return CentralReply::error(QStringLiteral("文件不存在"));
    return CentralReply::ok(QString::fromUtf8(bytes));
}

} // namespace

void addExamControlRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("appcode/EnvirConfig/DownFile"), downFile);
    server.addRoute(QStringLiteral("appcode/EnvirConfig/DownXml"), downXml);
}
