// One candidate of the room in memory: identity, the exam machine the
// candidate is bound to, the exam state, and the facts the exam client gets
// with its paper (infomap). The operations on the candidate's answer
// database (ownership mark, answering progress, saved answer documents)
// borrow table objects for their database work.
//
// The published room holds its candidates by shared pointer; the job
// threads, the GUI thread and the workers share them, and a candidate lives
// while any of them holds it. `state` and `loginip` change only under the
// student-state lock (commoninstance->statemutex, not recursive): Getstate
// and Setstate take it themselves; code that already holds it uses `state`
// directly. The other fields are written while the object is built.
#pragma once

#include "tzvmodelparent.h"

#include <QVariantMap>

class tzvStudent;

class tzvexamroomstudent : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit tzvexamroomstudent(QObject *parent = nullptr);

    int Getstate();
    // 0 also unbinds the machine and resets the elective module to "100".
    void Setstate(int value);

    // Fills the object from a student record holding one Examination_Student
    // row. A candidate in state 0 loses an answer database left under its guid.
    void Getstupicture(tzvStudent *record);
    // Writes usercode, passwd, name, guid, picstr, title and dbstate into infomap.
    void Stuinfoxml();
    // True when the guid has the guid's shape and dbpath names the answer
    // database; a guid that is no guid names no file.
    bool namesanswerdb();

    // The answer database carries this candidate's mark: "OK",
    // "验证数据库不合法" or "ERR".
    QString checkstuguidfromdb(tzvmodelparent *tableobject);
    // Writes the mark when it is missing: "OK", "添加数据库标识失败" or "ERR".
    QString addstuguidtodb(tzvmodelparent *tableobject);
    // "+OK" + triples (type name, item guid, answer length for choice
    // questions or the stored answer for operation questions), or an "ERR" text.
    QString Getoptionprocess();
    // The saved answer document of one operation question; empty when none.
    QString Gethistroydoc(QString questionguid);

    QString usercode;
    QString dbpath; // zvAnswerDbPath of the guid; empty when the guid is no guid
    QString sextext;
    QString name;
    QString picstr;
    QString passwd;
    QString loginip;
    QString examBatchGuid;
    QString electiveid;
    int state = 0;
    QVariantMap infomap;

private:
    void removeStaleAnswerDb();
};
