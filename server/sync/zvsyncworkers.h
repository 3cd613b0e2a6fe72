// The worker objects and threads of the central-service exchanges, as far
// as the start-up creates, starts and stops them. Their exchanges come
// later; each loop keeps its cycle time and ends on requeststop().
#pragma once

#include "tzvdownmsgthread.h"
#include "tzvfileback.h"
#include "zvworkerthread.h"

#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class MainWindow;
class QTimer;
class tzvsyndata;

// Score and paper upload: one cycle every 60 seconds until stopflag is
// "true". A cycle checks the room's exam code at the central service, then
// reports the candidates' states (examType 0 -> 1), the queued scores
// (outbox 'uploadscore' rows: dbstate 0 -> 1, student dbstate 3) and the
// answer papers (row deleted, student dbstate 4). proxy.db is its only work
// list; a stopped cycle loses nothing but time.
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
        int paper = 300000;  // one answer paper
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

// Log upload worker: a 600000 ms timer on its own thread.
class TzvUploadlog : public QObject
{
    Q_OBJECT

public:
    static constexpr int kUploadMs = 600000;

    explicit TzvUploadlog(QObject *parent = nullptr);

    // Starts the upload timer; call before the object moves to its thread.
    void Startuploadlog();

    QTimer *uploadtimer = nullptr; // child, moves with the object
    QString status;
    QString serviceurl;
    QString schoolcode;

public slots:
    void uploadlog();
};

class TzvUploadlogthread : public ZvHostThread
{
    Q_OBJECT

public:
    using ZvHostThread::ZvHostThread;
};

// Re-exam requests: one exchange every 120 seconds.
class tzvreExam : public ZvWorkerThread
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 120000;

    explicit tzvreExam(QObject *parent = nullptr);

    MainWindow *mainwindow = nullptr; // not owned

protected:
    void run() override;
};
