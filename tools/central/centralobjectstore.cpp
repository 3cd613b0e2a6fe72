// The object storage of the central service as the exam client's question
// export reads it:
//   quvoma/<file>   GET: the bytes of the data folder's quvoma/<file> (images,
//                   materials and standard documents of the authoring page)
#include "centraldata.h"
#include "centralserver.h"

void addObjectStoreRoutes(CentralServer &server)
{
    server.addPrefixRoute(QStringLiteral("quvoma/"), [](const CentralRequest &request, const CentralData &data) {
        const QByteArray bytes = data.fileBytesUnder(QStringLiteral("quvoma"), request.path);
        if (bytes.isEmpty())
            return CentralReply::withStatus(404, "no such file");
        CentralReply reply = CentralReply::withStatus(200, bytes);
        reply.contentType = "application/octet-stream";
        return reply;
    });
}
