// The evaluation worker with its host thread, and the score summing thread.
//
// tzvCommitRule keeps the evaluation queue: the hand-in (job threads)
// queues a candidate code with addcommitcode; the evaluation of operation
// answers that takes codes from it comes with the scoring component. The
// summing thread (its own thread) takes evaluated candidates
// (inceptASIRes 2), scores every question of their papers, and stores the
// total with inceptASIRes 3 and the "uploadscore" outbox row in one
// transaction; the upload thread sends the score.
#pragma once

#include "zvworkerthread.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class MainWindow;
class QEventLoop;
class tzvCommitStudentXml;
class tzvStudent;

class tzvCommitRule : public QObject
{
    Q_OBJECT

public:
    explicit tzvCommitRule(QObject *parent = nullptr);
    ~tzvCommitRule() override;

    // The running server's worker (the main window's); null before the
    // start-up made it and after the teardown. Any thread.
    static tzvCommitRule *serverinstance();
    static void setserverinstance(tzvCommitRule *instance);

    // Queues a candidate code for evaluation unless it is queued already;
    // takes the next one (empty when none). Any thread.
    void addcommitcode(const QString &code);
    QString takecommitcode();
    QStringList queuedcodes() const;

    MainWindow *mainwindow = nullptr; // not owned
    QEventLoop *waitloop = nullptr;   // child; moves to the worker's thread with it
    QString commitdocpath;
    QString commitxml;
    QString commitresult;

signals:
    void openStuFile();

private:
    mutable QMutex queuemutex; // guards commitqueue
    QStringList commitqueue;
};

// Hosts tzvCommitRule; runs an event loop.
class tzvCommitRulethread : public ZvHostThread
{
    Q_OBJECT

public:
    using ZvHostThread::ZvHostThread;

    tzvCommitRule *commitrule = nullptr; // not owned
};

// Polls its queue every 2 s; after 20 s without work it looks for evaluated
// candidates in proxy.db itself, so a failed summing is tried again later.
// It starts with the server, window or no window, and ends on requeststop().
// The day log <program folder>/<yyyyMMdd of the start>score.txt is deleted
// at the start and takes two entries per candidate.
class tzvSumScoreThread : public ZvWorkerThread
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 2000;
    static constexpr int kRefillSecs = 20;

    explicit tzvSumScoreThread(QObject *parent = nullptr);

    // Queues a student guid unless it is queued already. Any thread.
    void addscoreguid(const QString &guid);
    // The first queued guid, removed; empty when none. Any thread.
    QString takescoreguid();

    // Scores one candidate and stores the total with its outbox row; false
    // with the reason in errortext. The summing thread (or a test).
    bool SumStudentScore(tzvCommitStudentXml *scorer, tzvStudent *record, const QString &guid);

    MainWindow *mainwindow = nullptr; // not owned
    QString errortext;                // the summing thread's
    QString daylog;                   // the day log's path, set by run

protected:
    void run() override;

private:
    // Queues the candidates of proxy.db waiting for their sum.
    void refill(tzvStudent *record);

    QMutex queuemutex; // guards queue
    QStringList queue;
};
