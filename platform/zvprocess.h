// Processes by program name. A name "X.exe" written in the system's data
// means the program X: the ".exe" suffix is ignored and names compare without
// regard to letter case. Kills scan /proc and end matching processes with
// SIGKILL (the Windows TerminateProcess).
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>

namespace ZvProcess {

// "ZVProxyZip.exe" -> "ZVProxyZip"; other names unchanged.
QString programName(const QString &name);

// The executable base name of a running process ("" when it cannot be read).
QString executableName(qint64 pid);

// Ends every process (other than this one) whose executable base name equals
// name without ".exe", ignoring case. Answers how many were signalled.
int killByName(const QString &name);

// As killByName, for processes whose executable lies directly in folder,
// or in one of its update stages (folders zvupdate-*) where an update has
// moved it.
int killByNameIn(const QString &name, const QString &folder);

// Starts program detached; a program given as "X.exe" runs X. The pid is set
// when given. False when the program could not be started.
bool startDetached(const QString &program, const QStringList &args, const QString &workDir = QString(),
                   qint64 *pid = nullptr);

// Starts program as a child that cannot outlive this process: it is killed
// when this process ends, however it ends (a crash, a kill -9 too). Linux
// ties that to the thread that starts it, so call it on the main thread.
// The child shares this process's standard channels; deleting the QProcess
// ends a child still running. Null when the program could not be started.
std::unique_ptr<QProcess> startTied(const QString &program, const QStringList &args);

// Waits up to timeoutMs for the process pid to end; true when it has ended.
bool waitForExit(qint64 pid, int timeoutMs);

// The start time of pid since boot (clock ticks), "" when it is not running.
// With the pid it names one process until the machine starts again.
QByteArray startTime(qint64 pid);

// Sends SIGTERM to each of pids, then SIGKILL to those still there after
// waitMs (counted once for all). Answers how many got the SIGTERM.
int endProcesses(const QList<qint64> &pids, int waitMs);

// Runs program and waits up to timeoutMs; answers its exit code, -1 when it
// could not start or did not end in time (then it is killed).
int runAndWait(const QString &program, const QStringList &args, int timeoutMs);

// Catches the given signals from now on without acting on them yet: each
// waits until onQuitSignals gives them their action, which then runs.
void holdQuitSignals(std::initializer_list<int> signalNumbers = {SIGTERM});

// Makes the given signals run action on context's thread through its event
// loop (the handler only writes a byte into a pipe). The default ends the
// event loop, so that the program ends as when its window is closed (and
// saves what it saves then). Called once the application object exists;
// later calls do nothing.
void onQuitSignals(QObject *context = nullptr, std::function<void()> action = &QCoreApplication::quit,
                   std::initializer_list<int> signalNumbers = {SIGTERM});

} // namespace ZvProcess
