// Guids that name files. A student's answer database is "zvproxydata/db/" +
// guid + ".db", so a guid from outside (central data, an import file, a
// workbook) names a file only when it has the guid's shape.
#pragma once

#include <QString>

// True for "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" of hexadecimal digits in
// either case, optionally in braces; false for anything else, "" included.
bool zvIsGuidName(const QString &text);

// The form in which two guids are compared (a stored one and one from
// another machine): upper case, without braces.
QString zvGuidKey(const QString &guid);

// A candidate's answer database relative to the program folder:
// "zvproxydata/db/" + the guid in upper case + ".db"; empty for a text that
// is no guid, which names no file.
QString zvAnswerDbPath(const QString &guid);

// True for a name that stays one file name in the folder it is joined to:
// not empty, not "." or "..", no separator, drive colon, wildcard or
// control character. For names that are no guids (a candidate's code as a
// work folder); a guid that names a file must have the guid's shape.
bool zvIsPlainFileName(const QString &text);
