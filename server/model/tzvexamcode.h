// Record of table Examination_ExamCode: one range of exam codes.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvExamCode : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(int, start)
    ZV_FIELD(QString, createDate)
    ZV_FIELD(int, end)

public:
    explicit tzvExamCode(QObject *parent = nullptr);
};
