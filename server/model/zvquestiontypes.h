// questiontypemap: question interaction type to type name, process-wide.
// The synchronisation object's construction fills it, before the job
// threads run; afterwards it is only read.
#pragma once

#include <QMap>
#include <QString>

extern QMap<int, QString> questiontypemap;

// The lab item (a Flash lab page) and the oral-English item. Both are
// answered in the exam client's lab window; the room server cannot check
// their results again, so the hand-in scores them 0 like every type from 28.
constexpr int kLabItemType = 30;
constexpr int kOralEnglishType = 31;

// The operation question types (answered with files, evaluated by rules),
// and the typing test among them.
constexpr int kFirstOperationType = 4;
constexpr int kLastOperationType = 27;
constexpr int kTypingType = 25;

// Enters the room server's type names; the first call fills the table,
// later calls find it filled.
void Fillquestiontypemap();
