#include "zvquestionstore.h"

#include <mutex>

namespace {

std::mutex g_storeLock; // guards g_store
QSharedPointer<const ZvQuestionStore> g_store;

} // namespace

QSharedPointer<const ZvQuestionStore> ZvQuestionStore::current()
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    if (!g_store)
        g_store = QSharedPointer<const ZvQuestionStore>(new ZvQuestionStore);
    return g_store;
}

void ZvQuestionStore::publish(QSharedPointer<const ZvQuestionStore> store)
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    g_store.swap(store);
    // The old store goes with its last reader, outside the lock.
}
