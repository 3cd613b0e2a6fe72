// The problem collector thread: made by ZvCommon::init and never started.
// Its state word starts "stoprun"; the body sets "startrun" and ends when it
// finds "exitrun", which the destructor of ZvCommon writes.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

class TZVProblemCollector : public QThread
{
    Q_OBJECT

public:
    explicit TZVProblemCollector(QObject *parent = nullptr);
    ~TZVProblemCollector() override;

    void setState(const QString &state);
    QString state() const;

protected:
    void run() override;

private:
    mutable QMutex m_lock;
    QString m_state = QStringLiteral("stoprun");
};
