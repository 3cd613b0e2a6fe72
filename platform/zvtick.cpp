#include "zvtick.h"

#include <ctime>

quint64 ZvTick::count64()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u;
}

quint32 ZvTick::count()
{
    return quint32(count64() & 0xffffffffu);
}
