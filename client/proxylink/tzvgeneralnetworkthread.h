// One blocking network job away from the window's thread: "checkport" asks
// the assessment component whether jobhost answers on port 80, "http"
// fetches joburl. downfinished() ends every job; the result is read with
// result() (safe while a late job still runs).
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

class TZVGeneralNetWorkThread : public QThread
{
    Q_OBJECT
public:
    explicit TZVGeneralNetWorkThread(QObject *parent = nullptr);
    ~TZVGeneralNetWorkThread() override;

    QString jobmode;
    QString joburl;
    QString jobhost;
    QObject *jobcomponent = nullptr; // not owned
    int jobtimeout = 2000;
    bool jobusetimer = false;

    QString result() const;

signals:
    void downfinished();

protected:
    void run() override;

private:
    void setresult(const QString &text);
    mutable QMutex lock;
    QString jobresult;
};
