// The page cache: the in-memory copy of the web files, shared by the job
// threads and the main window. Keys are normalised relative paths (relative
// to the application directory, "/" separators, lower case, no "//"), so
// "D:\\Room\\zvproxydata\\Login.HTML"-style callers and "zvproxydata/login.html"
// meet. Every lookup and insert holds the web lock (ZvCommon's second mutex);
// what comes back is a copy.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZvPageCache {

QString key(const QString &path);
bool lookup(const QString &key, QByteArray *bytes);
void insert(const QString &key, const QByteArray &bytes);
void clear();
int count();

// The file on disk for a path whose case may have been lowered: each part
// matched without regard to case when the exact name is missing. Empty when
// there is no such regular file or it lies outside the application directory.
QString diskPath(const QString &path);

} // namespace ZvPageCache
