// A narrow view of table Zizezizidi_AssessmentItem: the scoring keys of a
// question (correct answer, full marks, type).
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class TZVCommitpaper : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(float, score)
    ZV_FIELD(QString, answer)
    ZV_FIELD(int, interactionType)

public:
    explicit TZVCommitpaper(QObject *parent = nullptr);
};
