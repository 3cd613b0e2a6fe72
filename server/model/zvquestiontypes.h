// questiontypemap: question interaction type to type name, process-wide.
// The synchronisation object's construction fills it, before the job
// threads run; afterwards it is only read.
#pragma once

#include <QMap>
#include <QString>

extern QMap<int, QString> questiontypemap;

// Enters the room server's type names; the first call fills the table,
// later calls find it filled.
void Fillquestiontypemap();
