#include "tzvexamcode.h"

tzvExamCode::tzvExamCode(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Examination_ExamCode");
}
