// Record of the central table Zizezizidi_ASIResponse: one answer sheet of a
// candidate, read and re-scored by the maintenance tool.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class TZVASIResponse : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, aSISource)
    ZV_FIELD(QString, aSISourceGuid)
    ZV_FIELD(QString, candidateGuid)
    ZV_FIELD(QString, assessmentItemGuid)
    ZV_FIELD(QString, assessmentItemScore)
    ZV_FIELD(QString, answerGuids)
    ZV_FIELD(QString, resultScore)
    ZV_FIELD(float, score)
    ZV_FIELD(QString, record)
    ZV_FIELD(QString, createdTime)
    ZV_FIELD(QString, submitTime)
    ZV_FIELD(QString, aSIResponseXml)
    ZV_FIELD(QString, FK_Examination_Student_ASIResponse_Guid)

public:
    explicit TZVASIResponse(QObject *parent = nullptr);
};
