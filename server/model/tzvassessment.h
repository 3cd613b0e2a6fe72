// Record of table Zizezizidi_Assessment: a paper. A paper is the room's
// active one while its dbstate is 1.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvAssessment : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, title)
    ZV_FIELD(float, score)
    ZV_FIELD(int, minute)
    ZV_FIELD(QString, updateTime)
    ZV_FIELD(QString, description)
    ZV_FIELD(QString, FK_RuRA_WEB_Security_User_Assessment_Guid)

public:
    explicit tzvAssessment(QObject *parent = nullptr);

    // Stores the paper of a central paper reply and makes it the active one
    // (addonly false) or only adds it when it is new (addonly true). False
    // with errtext "ERR写入数据库操作失败" when the XML holds no paper or the
    // write fails.
    bool Activateassessment(QString xml, bool addonly);
    // Makes the papers of a quoted guid list ('G1','G2') the active ones.
    bool Activateassessments(QString guidlist);
};
