// The exam-control settings record, as far as the record classes read it:
// the exam window, the daily login windows, the re-exam setting, the module
// choice and the extra-time limit. The synchronisation loads it from the
// examstate document of the Examination_examrtactics row.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class TZVExamState : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(int, maxaddtime)
    ZV_FIELD(QString, startTime)
    ZV_FIELD(QString, endTime)
    ZV_FIELD(QString, morningtime)
    ZV_FIELD(QString, noontime)
    ZV_FIELD(int, retake)
    ZV_FIELD_AS(QString, selectmodule, get, set)

public:
    explicit TZVExamState(QObject *parent = nullptr);
};
