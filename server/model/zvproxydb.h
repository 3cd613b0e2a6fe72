// The table layout of the room database proxy.db, shipped once as the SQL
// text resource ":/zvmodel/proxy.sql". The same layout serves the students'
// answer databases, the paper database and the school base database; the
// template database that start-up and the data reset write out as proxy.db
// is made from it here. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZvProxyDb {

// The statements that make every table of the layout.
QString schemaSql();

// Makes a fresh keyed database with every table (and no rows) at path,
// replacing a file that is there. False when the file cannot be written;
// the path is then left as it was.
bool create(const QString &path);

// The bytes of a fresh keyed database (the template proxy.db); empty when
// it could not be made.
QByteArray templateBytes();

} // namespace ZvProxyDb
