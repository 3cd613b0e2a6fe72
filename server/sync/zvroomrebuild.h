// The room database rebuilt from the two downloaded databases of a whole
// synchronisation, and the photos taken out of the school database.
//
// build() copies paper.db into a working file beside proxy.db, fills it from
// stuinfo.db (machine rooms, exam times, the school of the given code,
// students) and only when every step succeeded swaps it in for proxy.db;
// any failure leaves the served proxy.db as it was. A disk with less free
// space than the two databases together (what the working file may take)
// is reported as full, before or after a failed step. The swap takes the
// journal gate and proxy.db's write lock (bounded wait) first, so no write
// of this process or another is cut in two.
//
// exportimages() writes each CMS_Image row as <folder>/<GUID>.jpg (whole,
// checked) and deletes only the rows whose photo was written, in one
// transaction committed after one sync of the photos.
//
// GUI thread (the set-up wizard) or any one thread; uses its own
// connections.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace ZvRoomRebuild {

// The working file's name beside proxy.db.
QString workingName();

// The outcome code of a disk without room for the working file.
constexpr int kDiskFull = -2;

struct Outcome
{
    int code = 0;   // 0 done; otherwise the message code (104, 212 ... 216) or kDiskFull
    QString detail; // 104: the occupied path; 213: the exam-time answer; kDiskFull: the folder
    qint64 shortfall = 0; // kDiskFull: the bytes missing on that disk
    QStringList refused; // done: codes of the students left out, their guid naming no file
};

// dir ends in "/"; reads dir + "paper.db" and dir + "stuinfo.db". Photos
// go to dir + "zvproxydata/pic/" (their failure is in *photoerror and does
// not stop the build). A student whose guid is no guid (it names the
// answer database) is left out and named in the outcome. resettime is
// written as dir + "config/clearrecordtime.da" with the swap (see swapin).
// step, when set, is told the name of each step as it ends.
Outcome build(const QString &dir, const QString &schoolcode, int lockwaitms, QString *photoerror,
              const QByteArray &resettime, const std::function<void(const char *)> &step = {});

// The photos of the keyed database at path into folder (made when
// missing). False with the message in *error.
bool exportimages(const QString &path, const QString &folder, QString *error);

// The checks of an offline import file (a keyed database of proxy.db's
// layout) at path for the school account and password, made before
// anything is replaced: the file read whole (SQLite's integrity check and
// every table of the layout), then 0, or 205 (no such account), 206 (no
// school of that code), 207 (no machine room), or -1 with the message in
// *message: an empty file, a file that is no database of this system, a
// damaged one, one without a table of the layout, students whose guid is
// no guid. The school's guids ("," joined) in *schoolguid once read.
int checkimport(const QString &path, const QString &account, const QString &password, QString *schoolguid,
                QString *message);

// Renames working over target while holding the journal gate and target's
// write lock (waiting at most waitms). False when target is occupied or
// cannot be written; target is then unchanged. A resettime that is not
// empty becomes config/clearrecordtime.da beside target right before the
// rename, so that no served room is left without it (a standby copies
// the room whole when it changes; a refused swap only costs a copy).
bool swapin(const QString &working, const QString &target, int waitms, const QByteArray &resettime = QByteArray());

} // namespace ZvRoomRebuild
