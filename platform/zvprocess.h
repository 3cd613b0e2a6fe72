// Processes by program name. A name "X.exe" written in the system's data
// means the program X: the ".exe" suffix is ignored and names compare without
// regard to letter case. Kills scan /proc and end matching processes with
// SIGKILL (the Windows TerminateProcess).
#pragma once

#include <QString>
#include <QStringList>

namespace ZvProcess {

// "ZVProxyZip.exe" -> "ZVProxyZip"; other names unchanged.
QString programName(const QString &name);

// The executable base name of a running process ("" when it cannot be read).
QString executableName(qint64 pid);

// Ends every process (other than this one) whose executable base name equals
// name without ".exe", ignoring case. Answers how many were signalled.
int killByName(const QString &name);

// As killByName, for processes whose executable lies directly in folder.
int killByNameIn(const QString &name, const QString &folder);

// Starts program detached; a program given as "X.exe" runs X. The pid is set
// when given. False when the program could not be started.
bool startDetached(const QString &program, const QStringList &args, const QString &workDir = QString(),
                   qint64 *pid = nullptr);

// Waits up to timeoutMs for the process pid to end; true when it has ended.
bool waitForExit(qint64 pid, int timeoutMs);

// Runs program and waits up to timeoutMs; answers its exit code, -1 when it
// could not start or did not end in time (then it is killed).
int runAndWait(const QString &program, const QStringList &args, int timeoutMs);

// Makes SIGTERM end the application's event loop, so that the program ends
// as when its window is closed (and saves what it saves then). Called once
// the application object exists; later calls do nothing.
void quitOnTerminate();

} // namespace ZvProcess
