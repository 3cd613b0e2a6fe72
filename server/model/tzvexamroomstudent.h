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
//
// A room load builds new objects; one built for a candidate the room had
// already (same code and guid) shares the answer gate and the state of the
// object before it (ZvStudentGate), so a save or hand-in still running on
// the old object and every request on the new one see one candidate.
#pragma once

#include "tzvmodelparent.h"
#include "zvfilestamp.h"

#include <QReadWriteLock>
#include <QSharedPointer>
#include <QVariantMap>

class tzvStudent;

// The answer gate and the state of one candidate, shared by the objects
// that room loads build for it. `changes` counts state changes (under the
// student-state lock): a load applies the state it read only when none came
// since it looked.
struct ZvStudentGate
{
    QReadWriteLock gate;
    int state = 0;
    quint64 changes = 0;
    // The answer database as the login made it from the pool, under the
    // candidate's paper lock (zvPaperLockOf); a file that no longer has this
    // stamp has been written to since (or is another file).
    ZvFileStamp made;
    // A hand-in whose outcome proxy.db could not be made sure of: the state
    // stays 5 (no save is taken) until it is settled; before is the state
    // it began from.
    bool doubt = false;
    int before = 0;
};

// Counts the answers a candidate gave in an answer database: choice answers
// and answer files. The operation items' cells that the pool fills are none.
extern const char kGivenAnswersCountSql[];

class tzvexamroomstudent : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit tzvexamroomstudent(QObject *parent = nullptr);
    // The object a room load builds for the candidate of `previous`: the
    // same answer gate and state.
    explicit tzvexamroomstudent(const tzvexamroomstudent &previous);

    int Getstate();
    // 0 also unbinds the machine and resets the elective module to "100".
    void Setstate(int value);

    // The start of a hand-in, under the answer gate: state 5 unless the
    // candidate hands in or has handed in already (2 to 5). The state
    // before; the hand-in has begun only when it is 0 or 1.
    int beginhandin();
    // A hand-in that failed: the state before it again, if it is still 5
    // and not in doubt.
    void cancelhandin(int before);
    // The running hand-in could not tell whether proxy.db holds it: it stays
    // begun when it ends, until settlehandin.
    void doubthandin();
    bool handinindoubt();
    // A hand-in in doubt ends as proxy.db was made sure to hold it: handed
    // in (2), or the state before it again.
    void settlehandin(bool stored);
    // The start of the exam (createpaper.ashx): 0 becomes 1; true when it did.
    bool startexam();
    // The count of state changes, for changedsince.
    quint64 statechanges();
    // Why a write to the answer database is refused in this state ("ERR"
    // and the text the page shows); empty while the exam runs (state 1).
    // The caller holds the answer gate.
    QString answerwriterefusal();

    // Fills the object from a student record holding one Examination_Student
    // row. A candidate in state 0 loses an answer database left under its guid.
    void Getstupicture(tzvStudent *record);
    // The same for a room load that looked at the candidate's state count
    // (statechanges) before it read the row: the row's state is taken only
    // when the state has not changed since and no hand-in runs; otherwise
    // the state the candidate's requests set stays.
    void Getstupicture(tzvStudent *record, quint64 seen);
    // Writes usercode, passwd, name, guid, picstr, title and dbstate into infomap.
    void Stuinfoxml();
    // True when the guid has the guid's shape and dbpath names the answer
    // database; a guid that is no guid names no file.
    bool namesanswerdb();

    // The login made the candidate's answer database from the pool just now;
    // the caller holds the candidate's paper lock.
    void papermade();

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

private:
    QSharedPointer<ZvStudentGate> hold; // before the references into it

public:
    int &state;
    QVariantMap infomap;
    QReadWriteLock &answergate;

private:
    void loadstate(int stored, quint64 seen);
    void removeStaleAnswerDb();
};

// A hand-in begun (beginhandin) that is put back (cancelhandin) on every way
// out but done, an exception included.
class ZvHandIn
{
public:
    explicit ZvHandIn(tzvexamroomstudent *student)
        : student(student)
        , before(student->beginhandin())
    {
    }
    ~ZvHandIn()
    {
        if (begun() && !finished)
            student->cancelhandin(before);
    }
    ZvHandIn(const ZvHandIn &) = delete;
    ZvHandIn &operator=(const ZvHandIn &) = delete;

    // False when another hand-in runs or has ended (before is 2 to 5).
    bool begun() const { return before < 2 || before > 5; }
    void done() { finished = true; }

    tzvexamroomstudent *const student;
    const int before;

private:
    bool finished = false;
};
