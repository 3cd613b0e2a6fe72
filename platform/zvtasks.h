// The task programs a client started (zvip, zvie, zvwrite through the
// assessment component), recorded in the session's temporary folder, so
// that the client's supervisor and the next client end the ones a client
// left behind when it ended or crashed. A record holds the process's start
// time: a process id that another program has taken since is never ended. Any thread; records are one file each.
#pragma once

#include <QString>

namespace ZvTasks {

// The folder of the records: one per user in the temporary folder.
QString folder();

// Records the running process pid as a task program; false when it cannot.
bool record(qint64 pid);

// Drops the record of pid (its program was ended by its starter).
void forget(qint64 pid);

// Ends every recorded task program still running: SIGTERM, then SIGKILL
// for those still there after waitMs. Every record goes. Answers how many
// programs were ended.
int endRecorded(int waitMs);

} // namespace ZvTasks
