// Record of table Examination_School: the school that runs the room. The
// server finds its row by school code.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

class tzvSchool : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, schoolCode)
    ZV_FIELD(QString, schoolName)
    ZV_FIELD(int, reExam)
    ZV_FIELD(QString, FK_Examination_City_School_Guid)
    ZV_FIELD(QString, FK_Examination_County_School_Guid)

public:
    explicit tzvSchool(QObject *parent = nullptr);

    // The lookups by school code, the code as one quoted SQL literal.
    static QString guidsql(const QString &code);
    static QString namesql(const QString &code);
    static QString rowsql(const QString &code);
};
