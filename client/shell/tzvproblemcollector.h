// The problem-report uploader: a thread that uploads the report files named
// to it (kept in "Problem/" beside the program) to the report server, whose
// address it reads from the address page (config/config.xml, attribute
// "problemurl"). A file is deleted once the server answered "OK+". The loop
// waits retryms between passes and ends when nothing is pending, when no
// address page is configured, or when stop() is called. ZvCommon::init
// queues the files left from earlier runs.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

class TZVProblemCollector : public QThread
{
    Q_OBJECT

public:
    explicit TZVProblemCollector(QObject *parent = nullptr);
    ~TZVProblemCollector() override;

    void setState(const QString &state);
    QString state() const;

    // Queues a report file name and starts the loop when it is not running.
    void addproblem(const QString &name);
    // Queues every file of the problem folder.
    void queueexisting();
    // Ends the loop and waits for it.
    void stop();
    QString pending() const;

    static QString problemfolder();
    // The address page's answer, trimmed; empty on failure (20 s limit).
    QString Getserveraddress();

    int retryms = 60000;
    int timeoutms = 20000;
    QString addresspage; // empty: read from config/config.xml

protected:
    void run() override;

private:
    bool upload(const QString &name);

    mutable QMutex m_lock;
    QWaitCondition m_wake;
    QString m_state = QStringLiteral("stoprun");
    QString problemqueue;
    QStringList problemnames;
    QString reportserver;
    bool m_stop = false;
};
