// The exam site's AgentList service, read by the maintenance tool's scoring
// environment; the files lie under the data folder's AgentList/ (the
// central database fixture tool writes them):
//   AgentList/GetxmlFile?filename=N   "+OK" + AgentList/N.xml
//   AgentList/GetIocXMl?filename=N    "+OK" + AgentList/N.xml (the IoC file)
// A name that is not plain ([A-Za-z0-9_]+) or a missing file: "-ERR".
// SchoolTime.xml per administrator is a plain document/ file
// (document/config/<admin guid>/SchoolTime.xml).
#include "centraldata.h"
#include "centralserver.h"

#include <QRegularExpression>

namespace {

CentralReply agentFile(const CentralRequest &request, const CentralData &data)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString name = request.value(QStringLiteral("filename"));
    if (!plain.match(name).hasMatch())
        return CentralReply::error(QStringLiteral("文件名错误"));
    const QByteArray bytes = data.fileBytes("AgentList/" + name + ".xml");
    if (bytes.isEmpty())
        return CentralReply::error(QStringLiteral("文件不存在"));
    return CentralReply::ok(QString::fromUtf8(bytes));
}

} // namespace

void addAgentListRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("AgentList/GetxmlFile"), agentFile);
    server.addRoute(QStringLiteral("AgentList/GetIocXMl"), agentFile);
}
