// One cached text per question (a client rule document or an answer
// material), kept in the question caches under the question's guid. No
// table and no columns of its own.
#pragma once

#include "tzvmodelparent.h"

class TZVContentList : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit TZVContentList(QObject *parent = nullptr);

    QString contenttext;
};
