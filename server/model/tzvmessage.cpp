#include "tzvmessage.h"

tzvMessage::tzvMessage(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("RuRA_Message_Message");
}
