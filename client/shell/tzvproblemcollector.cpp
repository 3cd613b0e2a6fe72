#include "tzvproblemcollector.h"

TZVProblemCollector::TZVProblemCollector(QObject *parent)
    : QThread(parent)
{
}

TZVProblemCollector::~TZVProblemCollector()
{
    setState(QStringLiteral("exitrun"));
    wait();
}

void TZVProblemCollector::setState(const QString &state)
{
    QMutexLocker locker(&m_lock);
    m_state = state;
}

QString TZVProblemCollector::state() const
{
    QMutexLocker locker(&m_lock);
    return m_state;
}

void TZVProblemCollector::run()
{
    setState(QStringLiteral("startrun"));
    while (state() != QLatin1String("exitrun"))
        msleep(100);
}
