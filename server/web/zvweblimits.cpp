#include "zvweblimits.h"

#include "zvsecurity.h"

#include <atomic>

namespace {

const ZvWebLimits::Limits kDefaults;
std::atomic<qint64> g_requestTimeoutMs{kDefaults.requestTimeoutMs};
std::atomic<qint64> g_idleTimeoutMs{kDefaults.idleTimeoutMs};
std::atomic<qint64> g_pendingBodyBytes{kDefaults.pendingBodyBytes};

qint64 positive(const char *key, qint64 fallback, qint64 unit)
{
    bool ok = false;
    const qint64 value =
        ZvSecurity::setting(QLatin1String(key), QString()).trimmed().toLongLong(&ok);
    if (!ok || value <= 0 || value > (qint64(1) << 40) / unit)
        return fallback;
    return value * unit;
}

} // namespace

namespace ZvWebLimits {

Limits current()
{
    Limits limits;
    limits.requestTimeoutMs = g_requestTimeoutMs.load();
    limits.idleTimeoutMs = g_idleTimeoutMs.load();
    limits.pendingBodyBytes = g_pendingBodyBytes.load();
    return limits;
}

void set(const Limits &limits)
{
    g_requestTimeoutMs.store(limits.requestTimeoutMs);
    g_idleTimeoutMs.store(limits.idleTimeoutMs);
    g_pendingBodyBytes.store(limits.pendingBodyBytes);
}

void load()
{
    Limits limits;
    limits.requestTimeoutMs = positive("web/requesttimeout", kDefaults.requestTimeoutMs, 1000);
    limits.idleTimeoutMs = positive("web/idletimeout", kDefaults.idleTimeoutMs, 1000);
    limits.pendingBodyBytes = positive("web/pendingbodies", kDefaults.pendingBodyBytes, 1 << 20);
    set(limits);
}

qint64 requestTimeoutMs()
{
    return g_requestTimeoutMs.load(std::memory_order_relaxed);
}

qint64 idleTimeoutMs()
{
    return g_idleTimeoutMs.load(std::memory_order_relaxed);
}

qint64 pendingBodyBytes()
{
    return g_pendingBodyBytes.load(std::memory_order_relaxed);
}

} // namespace ZvWebLimits
