// The worker objects and threads of the central-service exchanges, as far
// as the start-up creates, starts and stops them. Their exchanges come
// later; each loop keeps its cycle time and ends on requeststop().
#pragma once

#include "zvworkerthread.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class MainWindow;
class QTimer;
class tzvsyndata;

// Score and paper upload: one cycle every 60 seconds until `isstop` is "true".
class TZVUploadStuScore : public ZvWorkerThread
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 60000;

    explicit TZVUploadStuScore(QObject *parent = nullptr);

    // Sets `isstop` to "true" and wakes the pause.
    void setstop();

    // The room's exam code and admin guid, handed over by the room decision
    // while the thread runs; read them under `roomlock`.
    void setroom(const QString &code, const QString &admin);

    tzvsyndata *syndata = nullptr; // not owned
    QMutex roomlock;
    QString examcode;  // under roomlock
    QString adminguid; // under roomlock
    QString agenturl;
    QString isstop;

signals:
    void showmsg(QString text);

protected:
    void run() override;
};

// Message thread: writes one trace line and ends.
class TZVDownmsgThread : public QThread
{
    Q_OBJECT

public:
    explicit TZVDownmsgThread(QObject *parent = nullptr);

    MainWindow *mainwindow = nullptr; // not owned
    QString agenturl;
    QString state;

signals:
    void showmsg(QString text);
    void Loadmater();

protected:
    void run() override;
};

// Standby replication worker; its thread runs an event loop. On the main
// machine it keeps the lists of answer databases a standby fetches
// (tzvfileback_lists.cpp): the lists are read and changed by HTTP job
// threads under `lock`.
class tzvFileBack : public QObject
{
    Q_OBJECT

public:
    explicit tzvFileBack(QObject *parent = nullptr);
    ~tzvFileBack() override;

    // The running server's worker (the main window's); null before the
    // start-up made it and after the teardown freed it. Any thread.
    static tzvFileBack *serverinstance();
    static void setserverinstance(tzvFileBack *instance);

    // "+OK" + the answer databases' file names, each followed by ",":
    // kind "UpdateMap" those changed since a standby last fetched them,
    // "AllList" every one, each name followed by its MD5 and ",".
    QString GetUpdatefilename(const QString &kind);
    // A standby fetched the file at path (appdir + "zvproxydata/db/" + name).
    void removechangedfile(const QString &path);

    MainWindow *mainwindow = nullptr; // not owned
    QString mainserverurl;

    QMutex lock;
    QMap<QString, QString> allfiles;     // full path -> "", under lock
    QMap<QString, QString> changedfiles; // full path -> "", under lock

signals:
    void showmsg(QString text);
};

class tzvFilebackThread : public ZvHostThread
{
    Q_OBJECT

public:
    using ZvHostThread::ZvHostThread;
};

// Log upload worker: a 600000 ms timer on its own thread.
class TzvUploadlog : public QObject
{
    Q_OBJECT

public:
    static constexpr int kUploadMs = 600000;

    explicit TzvUploadlog(QObject *parent = nullptr);

    // Starts the upload timer; call before the object moves to its thread.
    void Startuploadlog();

    QTimer *uploadtimer = nullptr; // child, moves with the object
    QString status;
    QString serviceurl;
    QString schoolcode;

public slots:
    void uploadlog();
};

class TzvUploadlogthread : public ZvHostThread
{
    Q_OBJECT

public:
    using ZvHostThread::ZvHostThread;
};

// Re-exam requests: one exchange every 120 seconds.
class tzvreExam : public ZvWorkerThread
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 120000;

    explicit tzvreExam(QObject *parent = nullptr);

    MainWindow *mainwindow = nullptr; // not owned

protected:
    void run() override;
};
