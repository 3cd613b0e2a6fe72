#include "tzvexamstate.h"

TZVExamState::TZVExamState(QObject *parent)
    : tzvmodelparent(parent)
{
    // The record name; no table of the room database has it.
    tablename = QStringLiteral("ExamState");
}
