// The paper-pool thread and its factory. LoadQuestionToMap creates the
// thread once, gives it the exam's paper method and exam code and starts
// it; the thread makes the factory on itself, lets it check the pool folder,
// prepare the statements of every question and run the first tick, then
// runs its event loop (a tick every 60000 ms) until the synchronisation
// object stops it.
//
// A tick keeps zvproxydata/dbback/ stocked for the logins: papers of one
// question, papers drawn by the exam's paper rules (each with four copies
// in a new random order) until the pool holds a paper for every candidate
// who has not started; with paper method 4 one rule-drawn paper for
// everybody; with paper method 1 the A and B variants of every batch.
//
// A paper is built under a temporary name ("<name>.part": the base image,
// then one transaction) and renamed to its pool name when it is complete,
// so a login never copies half a paper and a file a login may be copying is
// never rewritten in place (a rename replaces it whole). Pool keys are the
// file names on disk. All factory work runs on the paper thread; the pool
// map and the tick state are shared under the pool lock (papermutex), held
// only for one map or state operation. A stop asked of the thread
// (requestInterruption) ends a running tick after its current paper.
#pragma once

#include "tzvexamcode.h"
#include "tzvmodelparent.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"

#include <QMap>
#include <QThread>
#include <QVariantList>

class QTimer;
class tzvAssessmentItem;
class tzvExamBatch;

class tzvpaperFactory : public tzvmodelparent
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 60000;

    explicit tzvpaperFactory(QObject *parent = nullptr);
    ~tzvpaperFactory() override;

    // Checks the pool folder, loads the paper information, starts the
    // timer and runs the first tick.
    void Startpaperfactory();

    // ---- one-question papers and the builder (tzvpaperthread.cpp) ----------
    // At most one paper of one drawn question (and its sub-questions).
    void MadeOneQpaper();
    // The prepared statements of record's current question onto sql.
    void AppendQuestionsql(tzvmodelparent *record, QByteArray &sql);
    // Builds zvproxydata/dbback/<name> from the base image, sql and the
    // exam-code row, enters it into the pool and, unless the paper method is
    // 1 or 4, makes its four copies. False when nothing was made.
    bool MadePaperdb(QByteArray &sql, const QString &name);
    // The base image at dbname (relative to the program folder).
    bool MadeEmptyPaperdb(const QString &dbname);
    // Four copies of the paper at dbname, each shuffled (paper method 2:
    // unchanged), each entered into the pool. Always true.
    bool RandSortPaper(const QString &dbname);
    // Enters one paper file name into the pool and counts it.
    void AddPaperToPool(const QString &name);
    // At the start: every "*.bak" file directly in the pool folder: one with
    // a journal beside it, or of another exam code, or without one, is
    // deleted; one of this exam enters the pool under its name. Temporary
    // files of a build that did not finish are deleted.
    void CheckPaperPool();

    // ---- paper information and question statements (tzvpaperfactory_info.cpp)
    void LoadPaperinfo();
    void MadeQuestionsql();
    void AppendRuleItemsql(const QString &questionguid, QByteArray &sql);
    void AppendMaterialsql(const QString &questionguid, QByteArray &sql);
    void AppendOptionsql(const QString &questionguid, QByteArray &sql);
    // The question index of the rule-drawn papers.
    void MadeRunindex();
    void clearRunindex();

    // ---- rule-drawn papers (tzvpaperfactory_rules.cpp) ----------------------
    void MadeRunpaper();
    void CheckRunpaper();
    // count positions of 1..n from the draw cursor of key, joined by ",".
    QString GetRunindex(int count, int n, const QString &key);

    // ---- A/B batch papers (tzvpaperfactory_ab.cpp) --------------------------
    void CheckABpaper();
    void MadeABpaper(const QString &paperguid, const QString &variant);

    // The tick state, read under the pool lock.
    QString currentstate() const;
    void setstate(const QString &state);

public slots:
    // One tick.
    void dosomething();

public:
    int papermethod = 0;
    int papercount = 0;
    QString examcode; // upper case
    tzvAssessmentItem *questionobj = nullptr; // child
    QVariantList paperrulelist;
    QVariantList paperInfolist;
    tzvRUDRuleItem ruleitemobj;
    tzvRUDMaterial materialobj;
    tzvExamBatch *batchobj = nullptr; // child
    tzvExamCode examcodeobj;
    QString examcodesql;
    QMap<QString, int> runcursormap;
    // Top-level question guid -> the statements of it and its sub-questions.
    QMap<QString, QString> questionsqlmap;
    // Rule key -> question type -> position (1..n) -> question (child).
    QMap<QString, QMap<int, QMap<int, tzvAssessmentItem *>>> runquestionmap;
    QTimer *timer = nullptr; // child

protected:
    // The room's candidates who have not started, and its student count.
    virtual int waitingcount() const;
    virtual int roomcount() const;
    // A stop was asked of the thread the factory runs on.
    bool stoprequested() const;

private:
    QString paperstate; // under papermutex
};

class tzvpaperThread : public QThread
{
    Q_OBJECT

public:
    explicit tzvpaperThread(QObject *parent = nullptr);

    // Set by the creator before the first start.
    int papermethod = 0;
    QString examcode;

protected:
    void run() override;
};
