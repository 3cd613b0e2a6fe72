// Record of the central table Zizezizidi_ASIResponseItem: one answered
// question of an answer sheet. The accessors of content and rUDReport keep
// their historical names (GETacontent, GETaAMReport / SETaAMReport); the
// property names are what reads and writes by name use.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class TZVASIResponseItem : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(QString content READ GETacontent WRITE SETcontent)
    Q_PROPERTY(QString rUDReport READ GETaAMReport WRITE SETaAMReport)
    ZV_FIELD(QString, assessmentItemGuid)
    ZV_FIELD(float, score)
    ZV_FIELD(QString, FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid)

public:
    explicit TZVASIResponseItem(QObject *parent = nullptr);

    Q_INVOKABLE QString GETacontent() { return content; }
    Q_INVOKABLE void SETcontent(QString value) { content = value; }
    Q_INVOKABLE QString GETaAMReport() { return rUDReport; }
    Q_INVOKABLE void SETaAMReport(QString value) { rUDReport = value; }

    QString content;
    QString rUDReport;
};
