// The HTTP server's limits that are settings rather than constants: how long
// a connection may take to send a whole request, how long a kept-alive
// connection may stay idle, and how many bytes all pending POST bodies may
// hold together. Read from config/security.ini ([web]) when the engine is
// made; tests set them directly. Read by I/O threads without a lock.
#pragma once

#include <QtGlobal>

namespace ZvWebLimits {

struct Limits {
    qint64 requestTimeoutMs = 30 * 1000;        // "web/requesttimeout", seconds
    qint64 idleTimeoutMs = 120 * 1000;          // "web/idletimeout", seconds
    qint64 pendingBodyBytes = 256LL << 20;      // "web/pendingbodies", MiB
};

Limits current();
void set(const Limits &limits);
// Loads the settings; a missing, non-numeric or non-positive entry keeps its default.
void load();

qint64 requestTimeoutMs();
qint64 idleTimeoutMs();
qint64 pendingBodyBytes();

} // namespace ZvWebLimits
