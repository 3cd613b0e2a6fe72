// RUDRuleitem/getRUDConfig.do?aammodulename=M (POST "a=a"): the catalogue of
// assessment points of an application module, as the Base64 text of an XML
// document <root><sections><section name id><item name id/>...</section>...
// </sections></root>. The demo school knows the module RUDExcel; any other
// module gets an empty reply.
#include "centralserver.h"

namespace {

const char kExcelCatalogue[] =
    "<root><sections>"
    "<section name=\"单元格\" id=\"1\"><item name=\"字体\" id=\"2\"/><item name=\"对齐\" id=\"3\"/></section>"
    "<section name=\"公式&amp;函数 &quot;求和&quot;\" id=\"3\"><item name=\"求和\" id=\"4\"/></section>"
    "<section name=\"图表\" id=\"5\"/>"
    "</sections></root>";

} // namespace

void addQbankRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("RUDRuleitem/getRUDConfig.do"), [](const CentralRequest &request, const CentralData &) {
        CentralReply reply;
        if (centralParseForm(request.query).value(QStringLiteral("aammodulename")) == QLatin1String("RUDExcel"))
            reply.body = QByteArray(kExcelCatalogue).toBase64();
        return reply;
    });
}
