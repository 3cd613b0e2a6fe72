// questiontypemap: question interaction type to type name, process-wide.
// The synchronisation object fills it once when it is built, before the job
// threads run; afterwards it is only read.
#pragma once

#include <QMap>
#include <QString>

extern QMap<int, QString> questiontypemap;

// Enters the room server's type names (an existing key is overwritten).
void Fillquestiontypemap();
