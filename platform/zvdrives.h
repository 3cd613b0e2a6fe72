// Windows drive paths ("c:/myexam/", "X:\\doc\\answer.xml") map to one folder
// per drive letter under one root that every program of the machine shares:
// $ZV_DRIVES (inherited by the programs a program starts), else the fixed
// machine-wide DefaultRoot. The root never depends on a program's folder.
// Drive letters are folded to lower case; backslashes become "/".
#pragma once

#include <QString>

namespace ZvDrives {

extern const char DefaultRoot[];

QString root();
// True when path starts with a drive letter and ":".
bool isDrivePath(const QString &path);
// The local path for a drive path; other paths come back unchanged.
QString map(const QString &path);

} // namespace ZvDrives
