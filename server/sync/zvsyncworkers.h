// The worker objects and threads of the central-service exchanges that the
// main window creates, starts and stops. Each loop keeps its cycle time and
// ends on requeststop(); the hosted objects end with their thread.
#pragma once

#include "tzvdownmsgthread.h"
#include "tzvfileback.h"
#include "tzvmodelparent.h"
#include "zvworkerthread.h"

#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class MainWindow;
class QTimer;
class tzvsyndata;

// Score and paper upload: one cycle every 60 seconds until stopflag is
// "true". A cycle checks the room's exam code at the central service, then
// reports the candidates' states (examType 0 -> 1), the queued scores
// (outbox 'uploadscore' rows: dbstate 0 -> 1, student dbstate 3) and the
// answer papers (row deleted, student dbstate 4). proxy.db is its only work
// list; a stopped cycle loses nothing but time. A paper upload that fails
// or stalls (each call bounded) is tried again in the next cycle, and the
// paper stage ends after its own bound, so no candidate's paper holds the
// states and scores of the others for more than a cycle.
//
// Runs on its own thread; the main window sets the central address and the
// exam code through the setters (any thread), the cycle reads them afresh.
// Every central call has a time-out; the stop also ends a call that waits.
class TZVUploadStuScore : public ZvWorkerThread
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 60000;

    // Time-outs of the central calls in ms.
    struct Timeouts
    {
        int request = 60000; // exam code, states, scores
        int gate = 30000;    // whether papers may be uploaded
        int paper = 30000;   // one answer paper
        int paperstage = 60000; // all answer papers of one cycle
    };

    explicit TZVUploadStuScore(QObject *parent = nullptr);

    // Sets `stopflag` to "true" and wakes the pause.
    void setstop();

    void setserverurl(const QString &url);
    void setexamcode(const QString &code, const QString &admin);
    QString serverurl() const;
    QString examcode() const;
    QString adminguid() const;

    // The proxy's identity from pro.dll in the program folder; a new one is
    // made and written when the file is missing.
    void loadproxyid();

    // One upload cycle (the worker's thread, or a test's).
    void UploadDatatoServer();
    // The answer-paper upload text of one candidate.
    QString GetStupaperContent(const QString &studentGuid);
    static void AppendXmlElement(QDomDocument doc, QDomNode parent, QString name, QString text);

    tzvsyndata *syndata = nullptr; // not owned
    QString proxyid;               // the worker's thread only, once running
    Timeouts timeouts;             // set before the thread starts

signals:
    void showmsg(QString text);

protected:
    void run() override;
    void cycle() override;

private:
    struct Cycle;
    // The stages; false ends the cycle.
    bool statestage(Cycle &cycle);
    bool scorestage(Cycle &cycle);
    void paperstage(Cycle &cycle);

    mutable QMutex settingsmutex; // guards the four below
    QString central;
    QString code;
    QString admin;
    QString stopflag;
};

// Log upload: every 600000 ms (its timer) the trace and error files of log/
// (suffix "txt", readable and writable, at most 1024000 bytes, in name
// order) go one per request to the central service's processdata.ashx; a
// file answered "OK" moves to log/back/. The first refused or unanswered
// file ends the pass; it and the rest are sent by a later pass. A tick that
// arrives while a pass waits for a reply does nothing.
//
// Lives on its own thread (TzvUploadlogthread); the main window sets the
// address and the school code from its thread through setupload().
class TzvUploadlog : public tzvmodelparent
{
    Q_OBJECT

public:
    static constexpr int kUploadMs = 600000;
    static constexpr int kRequestMs = 30000;
    static constexpr qint64 kMaxFileBytes = 1024000;

    explicit TzvUploadlog(QObject *parent = nullptr);

    // Creates the timer (first call only) and starts it with uploadms;
    // call before the object moves to its thread.
    void Startuploadlog();
    // Stops the timer (on the object's thread).
    void Stopuploadlog();

    // uploadurl (serverip + "processdata.ashx") and schoolcode. Any thread.
    void setupload(const QString &url, const QString &code);
    QString uploadurl() const;
    QString schoolcode() const;
    // "RUN" while a pass runs, "STOP" after Startuploadlog and each pass.
    QString runstate() const;

    int uploadms = kUploadMs; // the timer's period; set before Startuploadlog
    QTimer *timer = nullptr;  // child, moves with the object

public slots:
    // One pass.
    void Uploaddosomething();

private:
    mutable QMutex mutex; // guards the three below
    QString url;
    QString code;
    QString state;
};

class TzvUploadlogthread : public ZvHostThread
{
    Q_OBJECT

public:
    using ZvHostThread::ZvHostThread;
};

// Re-exam requests: while candidates of the room are marked for a re-exam
// (Examination_Student_reExam 1), a pass every 120 s asks the central
// service which of them were approved, moves those into the room's batch
// "重考" with their exam state reset (one transaction), deletes their
// answer databases, registers them in the published room afresh, and only
// then acknowledges the list to the central service. A refused or failed
// local change leaves everything as it was and sends no acknowledgement.
//
// Runs on its own thread; the central address, the school and the room come
// from the published room.
class tzvreExam : public ZvWorkerThread
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 120000;
    static constexpr int kRequestMs = 60000;

    explicit tzvreExam(QObject *parent = nullptr);

    // One pass (the worker's thread, or a test's).
    void synreExam();

    MainWindow *mainwindow = nullptr; // not owned
    int cyclems = kCycleMs;           // the pause between passes; set before start

protected:
    void run() override;
    void cycle() override;

private:
    std::atomic<bool> busy{false};
};
