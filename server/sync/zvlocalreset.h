// The local data reset: puts the server's exam data back into the state of
// a fresh installation. proxy.db becomes the template database (the data
// before it kept as backproxy when asked), the answer databases, the paper
// pool and the standby journal go, and what a synchronisation, import,
// module choice or standby copy left behind is removed. Callers decide when
// (a re-configured room, data of another exam, the menu's clearing, the
// standby's full copy).
//
// Runs on its caller's thread; touches only files and `studentcount`.
#pragma once

#include <QString>

#include <atomic>

// The number of students in proxy.db: 0 after a reset, counted by the
// import clean-up and the room summary. Any thread.
extern std::atomic<int> studentcount;

namespace ZvLocalReset {

// With mode above 0 the current proxy.db is kept as backproxy, unless it
// holds no exam data: then an earlier backup stays. True once the template
// is written as proxy.db; otherwise err names the occupied file.
bool run(QString &err, int mode);

} // namespace ZvLocalReset
