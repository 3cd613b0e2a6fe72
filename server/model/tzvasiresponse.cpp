#include "tzvasiresponse.h"

TZVASIResponse::TZVASIResponse(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Zizezizidi_ASIResponse");
}
