// The replication worker of a management machine, one per server on its own
// thread (tzvFilebackThread). Its mode follows `mainurl`:
// - standby (mainurl holds the main server's address "http://host[:port]/"):
//   every 3000 ms a database pass makes proxy.db a copy of the main one's
//   (a full copy when the main server's data were reset since the last one,
//   else a replay of its journal, batch by batch), and, once a database pass
//   has ended, every 3000 ms a student-file pass fetches the answer databases
//   that are missing here, differ in MD5 or changed on the main server
//   (tzvfileback_standby.cpp). Every request carries the room's standby
//   secret and goes to mainurl, and only its 200 replies count.
// - main (mainurl empty; started by the exam-control settings when backup is
//   on): watches the answer databases and keeps the two lists that the
//   /backserver/ handlers hand to a standby (tzvfileback_lists.cpp).
//
// Threads: the passes, the timers and the file watcher belong to the
// worker's thread. inidata, stopback, addFileTowatch, GetUpdatefilename and
// removechangedfile may be called from any thread (HTTP job threads among
// them): the mode, the address and the lists are under `lock`. Each request
// of a pass waits in a local event loop, in which a tick of the other pass
// may run that whole pass; a tick of a pass that is running returns at once.
//
// Crash safety of the standby: a copied database is written aside and put in
// place only when whole; config/backbatch.da exists while a journal batch is
// out (asked for and not yet both applied and released on the main server),
// and a start that finds it copies proxy.db whole instead of replaying.
#pragma once

#include "zvworkerthread.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class MainWindow;
class QFileSystemWatcher;
class QTimer;

class tzvFileBack : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPassMs = 3000;

    explicit tzvFileBack(QObject *parent = nullptr);
    ~tzvFileBack() override;

    // The running server's worker (the main window's); null before the
    // start-up made it and after the teardown freed it. Any thread.
    static tzvFileBack *serverinstance();
    static void setserverinstance(tzvFileBack *instance);

    // Starts the worker in the mode that mainurl selects. Any thread: the
    // main mode's lists are filled before it returns; timers and watches
    // start on the worker's thread.
    void inidata();
    // Kind 2: a standby worker stops its passes and continues in main mode.
    void stopback(int kind);
    // Main mode: path (appdir + "zvproxydata/db/" + name) is listed and
    // watched from now on; ignored before main mode started. Any thread.
    void addFileTowatch(const QString &path);

    // "+OK" + the answer databases' file names, each followed by ",":
    // kind "UpdateMap" those changed since a standby last fetched them,
    // "AllList" every one, each name followed by its MD5 and ",".
    QString GetUpdatefilename(const QString &kind);
    // A standby fetched the file at path (appdir + "zvproxydata/db/" + name).
    void removechangedfile(const QString &path);

    void setmainurl(const QString &url);
    QString getmainurl();

    // The teardown, from another thread before the worker's thread is quit:
    // stops the timers and the watches on the worker's thread and makes
    // every request still to come fail at once.
    void requeststop();

    MainWindow *mainwindow = nullptr; // not owned

    QMutex lock;                         // guards the members down to changedfiles
    QFileSystemWatcher *watcher = nullptr; // child; the worker's thread
    QString dbdir;                       // appdir + "zvproxydata/db"
    QString mainurl;
    bool mainmode = false;               // main mode started
    bool filebusy = false;
    bool proxybusy = false;
    QMap<QString, QString> allfiles;     // full path -> ""
    QMap<QString, QString> changedfiles; // full path -> ""

    // The worker's thread only.
    QTimer *filetimer = nullptr; // child
    QTimer *dbtimer = nullptr;   // child
    QString lastsyntime;         // the main server's reset time at the last full copy
    bool releasepending = false; // a replayed batch is not yet released on the main server
    bool recoverpending = false; // a batch that was asked for is not yet given back
    int watchlimit;              // the system's limit of file watches

signals:
    void showmsg(QString text);

public slots:
    void fileChanged(QString path);
    void directoryChanged(QString path);
    void DowndataFrommachine(QStringList &names);
    void getChangeFiel();
    void getProxyFile();

private:
    // Standby passes (tzvfileback_standby.cpp).
    void startstandby();
    void databasepass();
    bool fullcopy(const QString &resettime);
    void replay();
    bool applybatch(const QByteArray &payload);
    void failbatch(const QByteArray &payload, const QString &reason);
    bool release();
    bool recover();
    void forcefullcopy();
    void setbatchmark(bool out);
    QByteArray fetch(const QString &path, int timeoutMs, bool post, bool *ok = nullptr);
    void report(const QString &text);

    // Main mode (tzvfileback_lists.cpp).
    void startmain();
    void queuewatches();
    void syncwatches();
    void rescan();
    bool watch(const QString &path);
    void warnwatches(const QString &text);

    std::atomic<bool> stopping{false};
    std::atomic<bool> watchesqueued{false};
    bool rescanqueued = false;        // the worker's thread
    bool watchwarned = false;         // the worker's thread
    QHash<QString, quint64> knowninodes; // path -> inode it was last listed at; the worker's thread
};

class tzvFilebackThread : public ZvHostThread
{
    Q_OBJECT

public:
    using ZvHostThread::ZvHostThread;

    // Ends the thread's event loop.
    void quitthread() { quit(); }
};
