#include "tzvasiresponseitem.h"

TZVASIResponseItem::TZVASIResponseItem(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Zizezizidi_ASIResponseItem");
}
