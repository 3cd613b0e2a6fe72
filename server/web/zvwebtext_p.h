// Text helpers of the request path: every request lowers its target and
// the page-cache key, mostly plain ASCII.
#pragma once

#include <QString>

// s.toLower(), without the Unicode tables for ASCII text and without a copy
// when nothing changes.
inline QString zvLowered(const QString &s)
{
    const ushort *p = s.utf16();
    const int n = s.size();
    // One pass without early exits (the compiler vectorises it).
    bool upper = false;
    bool wide = false;
    for (int i = 0; i < n; ++i) {
        upper |= ushort(p[i] - 'A') < 26;
        wide |= p[i] >= 0x80;
    }
    if (wide)
        return s.toLower();
    if (!upper)
        return s;
    QString lowered(s.constData(), n);
    ushort *q = reinterpret_cast<ushort *>(lowered.data());
    for (int i = 0; i < n; ++i)
        q[i] = ushort(q[i] + (ushort(q[i] - 'A') < 26 ? 'a' - 'A' : 0));
    return lowered;
}
