#include "zvscoringworkers.h"

#include <QEventLoop>

tzvCommitRule::tzvCommitRule(QObject *parent)
    : QObject(parent)
{
    waitloop = new QEventLoop(this);
}

tzvSumScoreThread::tzvSumScoreThread(QObject *parent)
    : ZvWorkerThread(parent)
{
}

void tzvSumScoreThread::run()
{
    runcycles(kCycleMs);
}
