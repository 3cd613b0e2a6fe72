// Record of table CMS_File: a stored file.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvCMS_File : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, title)
    ZV_FIELD(QString, keywords)
    ZV_FIELD(QString, content)
    ZV_FIELD(QString, updateTime)
    ZV_FIELD(QString, FK_CMS_Channel_Article_Guid)
    ZV_FIELD(QString, FK_Examination_County_Article_Guid)
    ZV_FIELD(QString, FK_Examination_City_Article_Guid)
    ZV_FIELD(QString, FK_Zizezizidi_ASIResponseItem_File_Guid)
    ZV_FIELD(float, size)

public:
    explicit tzvCMS_File(QObject *parent = nullptr);
};
