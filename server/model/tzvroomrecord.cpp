#include "tzvroomrecord.h"

tzvRoomRecord::tzvRoomRecord(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Examination_RoomRecord");
}
