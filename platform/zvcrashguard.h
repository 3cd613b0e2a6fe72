// The crash guard: runs a method body inside try/catch, reports the class and
// method through the installed reporter and returns the method's failure
// value. The room server installs ZvCommon::WriteLog as the reporter; the
// client keeps the empty default.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace ZvCrashGuard {

using Reporter = void (*)(const QString &className, const QString &methodName);

// Installs the reporter (nullptr restores the empty one). Call before threads start.
void setReporter(Reporter reporter);
void report(const char *className, const char *methodName);

} // namespace ZvCrashGuard

// return zvGuarded("TzvSqlitectrol", "queryobjlist", false, [&] { ...; return true; });
template <typename R, typename F>
R zvGuarded(const char *className, const char *methodName, R failValue, F &&body)
{
    try {
        return body();
    } catch (...) {
        ZvCrashGuard::report(className, methodName);
        return failValue;
    }
}

// For methods without a result.
template <typename F>
void zvGuardedVoid(const char *className, const char *methodName, F &&body)
{
    try {
        body();
    } catch (...) {
        ZvCrashGuard::report(className, methodName);
    }
}
