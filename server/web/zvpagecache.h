// The page cache: the in-memory copy of the web files, shared by the job
// threads and the main window. Keys are normalised relative paths (relative
// to the application directory, "/" separators, lower case, no "//"), so
// "D:\\Room\\zvproxydata\\Login.HTML"-style callers and "zvproxydata/login.html"
// meet. Every lookup and insert holds the web lock (ZvCommon's second mutex);
// what comes back is a copy.
//
// A file read from disk is kept with the file it came from and that file's
// identity (device, inode, size, change time); a lookup compares it with the
// disk at most once a second and drops the entry when the file changed or
// went, so the caller reads (and checks) it again. Within the second a
// lookup makes no file-system call. Pages put in without a file (the web
// content loaded at start) are never compared.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZvPageCache {

QString key(const QString &path);
bool lookup(const QString &key, QByteArray *bytes);
// With memoryOnly an entry due for its comparison with the disk counts as
// missing: the lookup makes no file-system call at all.
bool lookup(const QString &key, QByteArray *bytes, bool memoryOnly);
void insert(const QString &key, const QByteArray &bytes);
// Keeps bytes read from onDisk (a resolved path) with that file's identity.
void insertFile(const QString &key, const QByteArray &bytes, const QString &onDisk);
void clear();
int count();

// The file on disk for a path whose case may have been lowered: each part
// matched without regard to case when the exact name is missing. Empty when
// there is no such regular file or it lies outside the application directory.
QString diskPath(const QString &path);

// The canonical form of a folder, resolved once per folder text (the program
// and web folders do not move while the server runs); empty when it does not
// exist at the first call.
QString canonicalFolder(const QString &folder);

// How long a file entry is trusted before it is compared with the disk.
constexpr qint64 kRecheckMs = 1000;

} // namespace ZvPageCache
