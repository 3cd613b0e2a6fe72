// Guids that name files. A student's answer database is "zvproxydata/db/" +
// guid + ".db", so a guid from outside (central data, an import file, a
// workbook) names a file only when it has the guid's shape.
#pragma once

#include <QString>

// True for "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" of hexadecimal digits in
// either case, optionally in braces; false for anything else, "" included.
bool zvIsGuidName(const QString &text);

// True for a name that stays one file name in the folder it is joined to:
// not empty, not "." or "..", no separator, drive colon, wildcard or
// control character.
bool zvIsPlainFileName(const QString &text);
