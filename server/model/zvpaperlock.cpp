#include "zvpaperlock.h"

#include <QHash>

std::mutex &zvPaperLockOf(const QString &guid)
{
    static std::mutex locks[64];
    return locks[qHash(guid.toUpper()) % 64];
}
