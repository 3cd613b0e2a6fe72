#include "zvcrashguard.h"

#include <atomic>

namespace {
std::atomic<ZvCrashGuard::Reporter> g_reporter{nullptr};
}

void ZvCrashGuard::setReporter(Reporter reporter)
{
    g_reporter.store(reporter);
}

void ZvCrashGuard::report(const char *className, const char *methodName)
{
    try {
        if (Reporter reporter = g_reporter.load())
            reporter(QString::fromUtf8(className), QString::fromUtf8(methodName));
    } catch (...) {
        // A failing reporter must not take the guarded caller down.
    }
}
