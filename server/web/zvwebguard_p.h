// The crash guard as the web server uses it: after a caught crash the class
// and method go to the trace writer (zvGuarded), then a fixed line goes to
// Qt's debug output, and the operation returns its neutral value.
#pragma once

#include "zvcrashguard.h"

#include <QDebug>

template <typename R, typename F>
R zvWebGuarded(const char *className, const char *methodName, const char *debugLine, R failValue,
               F &&body)
{
    bool failed = true;
    R result = zvGuarded(className, methodName, failValue, [&] {
        R value = body();
        failed = false;
        return value;
    });
    if (failed && debugLine)
        qDebug().noquote() << QString::fromUtf8(debugLine);
    return result;
}

template <typename F>
void zvWebGuardedVoid(const char *className, const char *methodName, const char *debugLine,
                      F &&body)
{
    bool failed = true;
    zvGuardedVoid(className, methodName, [&] {
        body();
        failed = false;
    });
    if (failed && debugLine)
        qDebug().noquote() << QString::fromUtf8(debugLine);
}
