// Text helpers of the request path, run for every request: lowering the
// target and the page-cache key (mostly plain ASCII), finding words in the
// header.
#pragma once

#include <QString>

#include <cstring>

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

// memmem for the short words searched in a request header: memchr for the
// first byte, then a compare (glibc's memmem builds a skip table per call,
// which costs more than the search on a header of a hundred bytes).
inline const char *zvFind(const char *text, size_t n, const char *word, size_t m)
{
    if (m == 0)
        return text;
    if (n < m)
        return nullptr;
    const char *last = text + (n - m); // the last place word can start
    for (const char *p = text; p <= last; ++p) {
        p = static_cast<const char *>(std::memchr(p, word[0], size_t(last - p) + 1));
        if (!p)
            return nullptr;
        if (std::memcmp(p + 1, word + 1, m - 1) == 0)
            return p;
    }
    return nullptr;
}
