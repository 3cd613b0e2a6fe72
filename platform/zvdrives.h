// Windows drive paths ("c:/myexam/", "X:\\doc\\answer.xml") map to one folder
// per drive letter under a root: $ZV_DRIVES, else <program folder>/drives.
// Drive letters are folded to lower case; backslashes become "/".
#pragma once

#include <QString>

namespace ZvDrives {

QString root();
// True when path starts with a drive letter and ":".
bool isDrivePath(const QString &path);
// The local path for a drive path; other paths come back unchanged.
QString map(const QString &path);

} // namespace ZvDrives
