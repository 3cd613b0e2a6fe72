// A question's scoring values without a table.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvscoreAssessmentItem : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(int, interactionType)
    ZV_FIELD(QString, answer)
    ZV_FIELD(float, score)
    ZV_FIELD(float, difficulty)

public:
    explicit tzvscoreAssessmentItem(QObject *parent = nullptr);
};
