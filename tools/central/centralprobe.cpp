// AppCode/Probe: the central service names itself. A room server that has
// several candidate addresses of the service asks each and takes the first
// whose reply carries the service's marker word ("+OK" + the word).
#include "centralserver.h"

void addProbeRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("appcode/Probe"), [](const CentralRequest &, const CentralData &) {
        return CentralReply::ok(QStringLiteral("zvexamcentral"));
    });
}
