// The synchronous HTTP call of the record classes. Each call builds its own
// network access manager and event loop on the calling thread and destroys
// them before it returns, so any thread that may run an event loop (the GUI
// thread, a worker, a web-server job thread) can call it; none waits for
// another thread. While it waits, the calling thread's other events run.
#pragma once

#include <QByteArray>
#include <QString>

// POSTs body (sent as UTF-8, form content type) when post is true, else GETs.
// Returns the reply body; empty on a transport or HTTP error (status 400 and
// above) and when timeoutMs (> 0) passes before the reply has finished (the
// request is then aborted). timeoutMs <= 0 waits without limit. Redirects are
// not followed.
QByteArray zvHttpCall(const QString &url, const QString &body, bool post, int timeoutMs);
