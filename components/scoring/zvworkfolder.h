// The components' work folder c:/myexam (mapped to this machine's drives) and
// the candidate folders below it: plain names only, never through a link,
// never outside the work root.
#pragma once

#include <QString>

namespace ZvWorkFolder {

// One entry of a folder, the same on Windows and Linux.
bool isPlainName(const QString &name);

// The work root as mapped here.
QString root();

// The canonical form of an existing path when it lies inside the work root,
// else empty.
QString insideRoot(const QString &path);

// The canonical path of the folder "work/below" under the work root, created
// when asked, one level at a time and never through a link; empty when a
// name is not plain, a folder is missing or the path would lie outside the
// work root.
QString path(const QString &work, const QString &below, bool create);

} // namespace ZvWorkFolder
