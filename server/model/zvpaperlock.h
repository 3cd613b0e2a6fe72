// The candidates' paper locks: whoever creates, replaces or narrows a
// candidate's answer database holds the candidate's lock meanwhile, so two
// writers never work on one answer database at once while other candidates
// go on. A lock is one of a fixed set, chosen by the upper-cased guid. It is
// taken before the pool lock (commoninstance->papermutex), never after it.
#pragma once

#include <QString>

#include <mutex>

std::mutex &zvPaperLockOf(const QString &guid);
