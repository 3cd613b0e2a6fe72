// Record of table Examination_Softcfg: one software entry of the room's
// software environment. The room's software list is read from
// Examination_EnvirConfig (a view of the same rows); entries whose dbstate
// is 1 are selected.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvEnvirConfig : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, name)
    ZV_FIELD(QString, description)

public:
    explicit tzvEnvirConfig(QObject *parent = nullptr);

    // The selected entries as "<doc>" with one "node" (name, icon) each;
    // fills `softnames` with name,description, pairs.
    QString Softcfgtoxml();
    // Writes name1,description1,name2,... to config/soft.da.
    void Savesoftcfg();

    QString softnames;
};
