#include "zvroominfo.h"

#include <QMutex>

namespace {
QMutex readerMutex;
ZvRoomInfo::Reader &reader()
{
    static ZvRoomInfo::Reader installed;
    return installed;
}
} // namespace

void ZvRoomInfo::setReader(Reader newReader)
{
    QMutexLocker lock(&readerMutex);
    reader() = std::move(newReader);
}

ZvRoomInfo ZvRoomInfo::of(MainWindow *window)
{
    Reader current;
    {
        QMutexLocker lock(&readerMutex);
        current = reader();
    }
    if (!window || !current)
        return ZvRoomInfo();
    return current(window);
}
