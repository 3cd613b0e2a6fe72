// The evaluation worker with its host thread and the score summing thread,
// as far as the start-up creates, starts and stops them. Scoring itself
// comes later: the worker only keeps its hand-over fields and its wait loop,
// and the summing thread keeps its 20-second cycle.
#pragma once

#include "zvworkerthread.h"

#include <QObject>
#include <QString>

class MainWindow;
class QEventLoop;

class tzvCommitRule : public QObject
{
    Q_OBJECT

public:
    explicit tzvCommitRule(QObject *parent = nullptr);

    MainWindow *mainwindow = nullptr; // not owned
    QEventLoop *waitloop = nullptr;   // child; moves to the worker's thread with it
    QString commitdocpath;
    QString commitxml;
    QString commitresult;

signals:
    void openStuFile();
};

// Hosts tzvCommitRule; runs an event loop.
class tzvCommitRulethread : public ZvHostThread
{
    Q_OBJECT

public:
    using ZvHostThread::ZvHostThread;

    tzvCommitRule *commitrule = nullptr; // not owned
};

class tzvSumScoreThread : public ZvWorkerThread
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 20000;

    explicit tzvSumScoreThread(QObject *parent = nullptr);

    MainWindow *mainwindow = nullptr; // not owned

protected:
    void run() override;
};
