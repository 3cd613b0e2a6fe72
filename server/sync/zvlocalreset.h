// The local data reset: puts the server's exam data back into the state of
// a fresh installation. The room's data are set aside whole, never deleted:
// proxy.db (with its log folded in) and the candidates' answer databases go
// into a dated folder under resetback/ in the program folder, named in
// log.txt; then proxy.db becomes the template database (the data before it
// also kept as backproxy when asked), the paper pool and the standby journal
// go, and what a synchronisation, import, module choice or standby copy left
// behind is removed. Callers decide when (a re-configured room, data of
// another exam, the menu's clearing, a first start without settings).
//
// A kill at any step leaves every answer database and the room database
// readable, in place or in the folder, and the folder marked until log.txt
// names it; the next start finishes it (finishLeftOver). Runs on its
// caller's thread; touches only files and `studentcount`.
#pragma once

#include <QString>

#include <atomic>

// The number of students in proxy.db: 0 after a reset, counted by the
// import clean-up and the room summary. Any thread.
extern std::atomic<int> studentcount;

namespace ZvLocalReset {

// A folder under the program folder, not yet there, that a reset now would
// set the room's data aside in (absolute path).
QString newAsideFolder();

// With mode above 0 the current proxy.db is also kept as backproxy, unless
// it holds no exam data: then an earlier backup stays. A set-aside left
// unfinished by a kill is finished into its own folder; else aside, when
// given, names the folder to use (else a new one is chosen). aside receives
// the folder the data went to, empty when there was nothing to set aside.
// True once the template is written as proxy.db; otherwise err names the
// occupied file and the room's data are where they were.
bool run(QString &err, int mode, QString *aside = nullptr);

// For the start, before anything reads the room: a set-aside a kill left
// unfinished is finished into its folder; one killed after the template
// replaced proxy.db is named in log.txt and its clean-up done. False (err
// names the occupied file) when one could not be finished: the room must not
// be loaded.
bool finishLeftOver(QString &err);

} // namespace ZvLocalReset
