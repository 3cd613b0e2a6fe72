// Runs a select that came from outside (a template of the central service)
// on a keyed database of the room. The text runs only when it is exactly one
// statement that reads: it is prepared on a connection opened read-only, the
// rest of the text after it may hold only blanks and ";", SQLite must call
// the statement read-only, and an authorizer refuses anything but reading
// (no ATTACH, no PRAGMA, no writes). Any thread; every call opens and closes
// its own connection.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ZvReadOnlyQuery {

// The rows of sql on the keyed file at path, numbered from 1. Each row maps
// the column name, with "<table>_" removed unless the name begins with "FK_",
// to the value as text (NULL: empty text). params are bound to ?1, ?2 ...
// False with a reason in *error when the text is refused or fails; rows is
// then empty.
bool run(const QString &path, const QString &sql, const QString &table, QMap<int, QVariantMap> *rows,
         QString *error = nullptr, const QStringList &params = QStringList());

} // namespace ZvReadOnlyQuery
