// The room server's in-memory record of one logged-in student, as far as
// the record classes read it: the path of the student's answer database.
#pragma once

#include "tzvmodelparent.h"

class tzvexamroomstudent : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit tzvexamroomstudent(QObject *parent = nullptr);

    // The answer database: "zvproxydata/db/" + upper-case guid + ".db",
    // relative to the application directory.
    QString dbpath;
};
