#include "tzvdownmsgthread.h"

TZVDownmsgThread::TZVDownmsgThread(QObject *parent)
    : QThread(parent)
{
}

void TZVDownmsgThread::run()
{
    // No messages to fetch: the thread ends at once.
}

TZVUploadStuState::TZVUploadStuState(QObject *parent)
    : QThread(parent)
    , state(QStringLiteral("STOP"))
{
}

void TZVUploadStuState::run()
{
    // Nothing to report: the thread ends at once.
}
