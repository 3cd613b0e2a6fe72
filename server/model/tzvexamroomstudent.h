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
//
// Writers of the answer database (saves, the paper's creation and
// narrowing, clearing an answer) hold the answer gate shared while they
// check the state and write; a hand-in takes it alone to mark the candidate
// as handing in (state 5). So a write taken is in the paper the hand-in
// scores, and a write after the hand-in has begun finds state 5 and is
// refused. The gate is taken before the student-state lock.
#pragma once

#include "tzvmodelparent.h"

#include <QReadWriteLock>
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

    // The start of a hand-in, under the answer gate: state 5 unless the
    // candidate hands in or has handed in already (2 to 5). The state
    // before; the hand-in has begun only when it is 0 or 1.
    int beginhandin();
    // A hand-in that failed: the state before it again, if it is still 5.
    void cancelhandin(int before);
    // Why a write to the answer database is refused in this state ("ERR"
    // and the text the page shows); empty while the exam runs (state 1).
    // The caller holds the answer gate.
    QString answerwriterefusal();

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
    QReadWriteLock answergate;

private:
    void removeStaleAnswerDb();
};
