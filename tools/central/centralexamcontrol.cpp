// Exam-control material.
//
//   appcode/EnvirConfig/DownFile   filename=<folder>\<name>
//       "+OK" + the text of the exam-control file <name> (examstate.xml,
//       paperinfo.xml, Examknow.txt) when <folder> is the school's admin
//       guid; else "-ERR".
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
    if (slash < 0
        || folder.compare(data.school().value(QStringLiteral("adminguid")).toString(), Qt::CaseInsensitive) != 0)
        return CentralReply::error(QStringLiteral("文件夹不存在"));
    const QString relative = data.root().value(QStringLiteral("examcontrol")).toObject().value(file).toString();
    const QByteArray bytes = data.fileBytes(relative);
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
