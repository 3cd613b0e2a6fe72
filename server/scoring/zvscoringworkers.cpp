#include "zvscoringworkers.h"

#include <QEventLoop>

tzvCommitRule::tzvCommitRule(QObject *parent)
    : QObject(parent)
{
    waitloop = new QEventLoop(this);
}

tzvCommitRulethread::tzvCommitRulethread(QObject *parent)
    : QThread(parent)
{
}

void tzvCommitRulethread::run()
{
    exec();
}

tzvSumScoreThread::tzvSumScoreThread(QObject *parent)
    : ZvWorkerThread(parent)
{
}

void tzvSumScoreThread::run()
{
    runcycles(kCycleMs);
}
