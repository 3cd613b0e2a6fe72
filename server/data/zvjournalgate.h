// The cut between the standby journal and a full copy of proxy.db. A write
// to proxy.db that may be journalled holds the gate shared from before its
// statements run until its journal file is out; the standby's full copy
// holds it alone while it empties the journal folder and copies the file.
// So every write is either in the copy or in the journal that follows it,
// never in both and never in neither.
//
// Any thread. Writers never take it twice on one thread (a write does not
// start another write while it holds it).
#pragma once

#include <QByteArray>
#include <QString>

#include <shared_mutex>

namespace ZvJournalGate {

std::shared_mutex &gate();

// Held by one write (shared); does nothing when inactive.
class Writer
{
public:
    explicit Writer(bool active);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

private:
    bool held;
};

// Held by the cut (alone).
class Cut
{
public:
    Cut();
    ~Cut();
    Cut(const Cut &) = delete;
    Cut &operator=(const Cut &) = delete;
};

// Drops the journal's pending rows from the keyed database at path: under
// the cut their writes are committed and go with the copy, so no later
// settling may journal them again. True when there were none or they went.
bool dropPending(const QString &path);

// The whole bytes of a keyed SQLite file as of one committed state: read
// while a read transaction holds off every commit to it. False when the
// file is missing or does not open as a keyed database.
bool readDatabase(const QString &path, QByteArray *bytes);

} // namespace ZvJournalGate
