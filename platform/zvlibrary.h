// Shared libraries named as on Windows: "X.dll" in the system's data or calls
// is the library libX.so in the same folder. Loaded libraries stay loaded for
// the rest of the process, as the callers expect.
#pragma once

#include <QString>
#include <QtGlobal>

namespace ZvLibrary {

// "dir/X.dll" -> "dir/libX.so"; other names come back unchanged.
QString mapPath(const QString &path);

// Loads the library at path (mapped as above) and looks up symbol.
// Null when the library cannot be loaded or has no such export.
QFunctionPointer resolve(const QString &path, const char *symbol);

} // namespace ZvLibrary
