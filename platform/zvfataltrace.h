// A fatal signal (a crash, an abort such as "pure virtual method called")
// leaves the faulting thread's call stack on stderr and as a line in a log
// file, then ends the process by the same signal, so a core dump is made as
// without it. The frames read "program(+offset)": addr2line -f -C -e on the
// same build names them.
#pragma once

#include <QString>

namespace ZvFatalTrace {

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT;
// line is the log line's text before the frames. Call once, before threads
// start. Sanitizer builds keep their own reports.
void install(const QString &logFile, const QString &line);

} // namespace ZvFatalTrace
