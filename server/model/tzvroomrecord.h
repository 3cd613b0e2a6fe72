// Record of table Examination_RoomRecord: the proctors' minutes of one exam
// batch in this room.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvRoomRecord : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, proctorNames)
    ZV_FIELD(QString, content)
    ZV_FIELD(int, resit)
    ZV_FIELD(QString, FK_Examination_ExamBatch_RoomRecord_Guid)
    ZV_FIELD(QString, FK_Examination_MachineRoom_RoomRecord_Guid)
    ZV_FIELD(QString, FK_Examination_School_RoomRecord_Guid)
    ZV_FIELD(QString, stucontent)
    ZV_FIELD(QString, explain)

public:
    explicit tzvRoomRecord(QObject *parent = nullptr);
};
