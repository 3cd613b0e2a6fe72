// Installs a room-info reader for tests: any non-null main-window link reads
// the given values. The link itself is never dereferenced.
#pragma once

#include "zvroominfo.h"

class MainWindow;

inline MainWindow *zvTestWindow()
{
    static char marker;
    return reinterpret_cast<MainWindow *>(&marker);
}

inline void zvUseRoomInfo(const ZvRoomInfo &info)
{
    ZvRoomInfo::setReader([info](MainWindow *) { return info; });
}
