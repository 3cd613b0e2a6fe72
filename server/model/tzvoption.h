// Record of table Zizezizidi_Option: one option of a choice question.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

#include <QMap>

class tzvOption : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(int, iD)
    ZV_FIELD(QString, content)
    ZV_FIELD(QString, FK_Zizezizidi_AssessmentItem_Option_Guid)

public:
    explicit tzvOption(QObject *parent = nullptr);

    // The base64 text of the UTF-8 bytes of text.
    QString Contenttobase64(QString text);

    // Files the option rows of `resultlist` in `optionmap`, one entry per
    // question guid: the JSON objects {"guid":..,"content":..} of its
    // options in row order, joined by "," (no brackets). In the content
    // every '"' becomes "'" and the central image path becomes "/pic/".
    void Optionlisttojson();

    QMap<QString, QString> optionmap;
};
