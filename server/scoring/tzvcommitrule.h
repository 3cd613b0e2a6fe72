// The evaluation worker of operation answers and its thread.
//
// A hand-in (HTTP job threads) sets the candidate's inceptASIRes to 1 and
// queues the code with addcommitcode. The worker (startCommit, on its own
// thread) takes one code at a time and has the candidate's operation
// answers scored through the scoring component: CommitStudent picks the
// questions and builds one rule group per question, or per application of
// a composite question; CommitQuestion unpacks the question's material and
// the candidate's answer folder into the work folder
// c:/myexam/<code>/<evaluation id>/ and has the document read. The rule
// values are written into the answer database, the candidate goes to
// inceptASIRes 2 and to the summing thread.
//
// Until the main window has first been visible (ZvServerHost::windowVisible)
// the worker only looks again every 5 s and evaluates nothing.
//
// A failed evaluation leaves the candidate at 1; the worker finds it again
// in proxy.db a few seconds later, kMaxTries times in all, then writes a
// day-log line naming the candidate and the document, marks it not
// scorable (givenup, shown on the teacher page) and leaves it until a new
// hand-in or the teacher's retry queues it. A document that cannot be opened is a failure for
// every application. The work folder of a candidate is removed after every
// try; codes and guids that would leave their folder are refused.
//
// The component objects (the scoring-object cache, one per application id)
// are made by the main window on the GUI thread before the worker starts
// and freed there after it stopped. The worker makes the unpacking calls
// itself; a document is opened and read on the GUI thread through
// ZvServerHost::runOnGuiThread, waited for at most documenttimeoutms. A
// document step that does not end in time fails its candidate; until it
// has ended the worker calls no component and takes no candidate, so a
// hanging component costs one try and nothing piles up.
#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <memory>

class TSoftversion;
class ZvAxObject;
class tzvRUDMaterial;
class tzvRUDRuleItem;
class tzvStudent;
class tzvSumScoreThread;

class tzvCommitRule : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 2000;
    static constexpr int kWindowPollMs = 5000; // before the main window was first shown
    static constexpr int kRefillSecs = 2;
    static constexpr int kMaxTries = 3;
    static constexpr int kDocumentTimeoutMs = 120000;

    explicit tzvCommitRule(QObject *parent = nullptr);
    ~tzvCommitRule() override;

    // The running server's worker (the main window's); null before the
    // start-up made it and after the teardown. Any thread.
    static tzvCommitRule *serverinstance();
    static void setserverinstance(tzvCommitRule *instance);

    // A hand-in: queues the code unless it is queued already, with a full
    // set of tries. Any thread.
    void addcommitcode(const QString &code);
    // The first queued code, removed; empty when none. Any thread.
    QString takecommitcode();
    QStringList queuedcodes() const;
    // Why a candidate is not scorable (the failed question and the
    // reason) once its tries ran out; empty otherwise. A new hand-in or
    // the teacher's retry (addcommitcode) clears it. Any thread.
    QString givenup(const QString &code) const;

    // Ends startCommit after its current candidate. Any thread.
    void requeststop();
    bool stopping() const;

    // Evaluates one candidate; true when it is at inceptASIRes 2 (or
    // summed) afterwards. The reason of a failure goes to message.
    bool CommitStudent(const QString &code, tzvStudent *student, tzvRUDRuleItem *rules, tzvRUDMaterial *material,
                       QString &message);
    // True when the candidate's answer database holds a stored operation
    // answer that only this evaluation scores. Any thread.
    static bool hasanswerstoevaluate(const QString &guid);
    // Scores the rule group in commitxml against the document commitdocpath
    // of the candidate; commitxml then holds the component's result.
    bool CommitQuestion(QString &message, const QString &code, tzvRUDMaterial *material);
    // The scoring object of currentsoft's application id; null when none.
    ZvAxObject *findCommitComobj();

    // The scoring-object cache: application id -> object (owned by the
    // cache). Filled on the GUI thread before the worker starts, emptied
    // there after it stopped; a second object for an id replaces (and
    // frees) the first.
    static void insertCommitComobj(int appid, ZvAxObject *object);
    static ZvAxObject *commitComobj(int appid);
    // Empties the cache; the caller owns the objects, in ascending id order.
    static QList<ZvAxObject *> takeCommitComobjs();

    // True when the work folder of a candidate code stays below the work
    // root c:/myexam/ (a plain folder name); its path in *folder.
    static bool workfolder(const QString &code, QString *folder);

    TSoftversion *softversion = nullptr; // child: the applications of environment.xml
    TSoftversion *currentsoft = nullptr; // an entry of softversion, set per rule group
    QString commitresult;                // "+OK" or the not-installed message
    QString versiontext;                 // the application name of the not-installed message
    QString commitdocpath;               // the document to score
    QString commitxml;                   // the rule group in, the result XML out
    QString commitguid;                  // the evaluation id of the current question
    tzvSumScoreThread *sumscore = nullptr; // not owned; takes evaluated candidates
    int documenttimeoutms = kDocumentTimeoutMs;
    QString daylog; // <program folder>/<yyyyMMdd of the start>.txt, set by startCommit

public slots:
    // The worker loop; returns after requeststop().
    void startCommit();
    // Brought the application's window to the front on Windows; no window
    // classes here, so there is nothing to bring forward.
    void postMessageToWord();

private:
    struct DocumentStep;

    void addcode(const QString &code, bool refilled);
    // Queues the state-1 candidates of proxy.db that have tries left.
    void refill(tzvStudent *record);
    // One candidate with its day-log entries and clean-up.
    void evaluate(const QString &code, tzvStudent *student, tzvRUDRuleItem *rules, tzvRUDMaterial *material);
    // False when a stop came during the pause.
    bool pause(int ms);
    // True while a document step given up still runs on the GUI thread.
    bool stepstillrunning();
    // The document calls: on this thread for application 14, else on the GUI thread.
    bool documentstep(ZvAxObject *object, QString &message);

    mutable QMutex queuemutex; // guards commitqueue, tries and givenupcodes
    QStringList commitqueue;
    QMap<QString, int> tries;            // code -> failed tries
    QMap<QString, QString> givenupcodes; // code -> failed question and reason

    mutable QMutex stopmutex; // guards stoprequested
    QWaitCondition stopcondition;
    bool stoprequested = false;

    std::shared_ptr<DocumentStep> pendingstep; // the worker's thread only
    QString faileddocument;                    // the document of the last failure
    QString failedquestion;                    // the question being evaluated when it failed
};

// Hosts tzvCommitRule: runs its loop, which requeststop() ends.
class tzvCommitRulethread : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

    tzvCommitRule *commitrule = nullptr; // not owned

protected:
    void run() override;
};
