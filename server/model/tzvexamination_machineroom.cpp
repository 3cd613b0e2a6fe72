#include "tzvexamination_machineroom.h"

tzvExamination_MachineRoom::tzvExamination_MachineRoom(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Examination_MachineRoom");
}
