// The tick counter: milliseconds from a monotonic clock (the Windows
// GetTickCount). 64-bit inside; the 32-bit form wraps as the Windows value does.
#pragma once

#include <QtGlobal>

namespace ZvTick {

quint64 count64();
// The low 32 bits of count64(), for callers that keep the Windows value.
quint32 count();

} // namespace ZvTick
