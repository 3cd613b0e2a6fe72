// Record of table Examination_MachineRoom: the exam room. Its accessors are
// the lower-case get/set ones.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvExamination_MachineRoom : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD_AS(QString, sign, get, set)
    ZV_FIELD_AS(QString, standbySign, get, set)
    ZV_FIELD_AS(QString, roomName, get, set)
    ZV_FIELD_AS(int, machineCount, get, set)
    ZV_FIELD_AS(QString, createDate, get, set)
    ZV_FIELD_AS(QString, teaMachineGuid, get, set)
    ZV_FIELD_AS(QString, standbyMachineGuid, get, set)
    ZV_FIELD_AS(QString, FK_Examination_School_MachineRoom_Guid, get, set)
    ZV_FIELD_AS(QString, FK_Examination_ApplySheet_MachineRoom_Guid, get, set)

public:
    explicit tzvExamination_MachineRoom(QObject *parent = nullptr);
};
