// The score summing thread (and, through tzvcommitrule.h, the evaluation
// worker with its thread).
//
// The summing thread (its own thread) takes evaluated candidates
// (inceptASIRes 2), scores every question of their papers, and stores the
// total with inceptASIRes 3 and the "uploadscore" outbox row in one
// transaction; the upload thread sends the score.
#pragma once

#include "tzvcommitrule.h"
#include "zvworkerthread.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class MainWindow;
class tzvCommitStudentXml;
class tzvStudent;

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
