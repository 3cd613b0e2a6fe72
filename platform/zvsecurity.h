// Secrets that used to be built in (database key, component key, default
// accounts) are read from config/security.ini beside the program; a missing
// file or entry gives the built-in value. Values are never logged.
#pragma once

#include <QString>

namespace ZvSecurity {

// The program folder: ZV_APPDIR when set, else the application's directory.
QString programDir();

// Value of key (e.g. "database/key") in <programDir>/config/security.ini,
// or builtIn when the file or the key is missing.
QString setting(const QString &key, const QString &builtIn);

// The key text handed to the outside components (assessment component,
// encryption library): "components/key", built-in "PLUMBA#7394.xr".
QString componentKey();

// The key text of the package tool's folder-string library (Vornatik.dll):
// "vornatik/key", built-in 14 characters.
QString vornatikKey();

} // namespace ZvSecurity
