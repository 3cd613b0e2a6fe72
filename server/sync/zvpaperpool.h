// The paper pool: ready paper databases in zvproxydata/dbback/ and the
// process-wide map of their names. Paperpoolmap is read and changed only
// under the pool lock (commoninstance->papermutex, the first of the shared
// mutexes); whoever also holds a candidate's paper lock takes it first.
//
// Pool and variant files are keyed SQLite files named "<STEM>.bak": the
// stem in upper case, the suffix in lower case (fileName); the map's keys
// are those names.
#pragma once

#include <QMap>
#include <QString>

// Name of a ready paper database → empty text.
extern QMap<QString, QString> Paperpoolmap;

namespace ZvPaperPool {

// "zvproxydata/dbback/", under the program folder.
QString folder();
// The file name of a pool or variant paper: stem upper-cased + ".bak".
QString fileName(const QString &stem);
// A file name in that one form: its stem (the name without a final ".bak"
// in any case) upper-cased + ".bak".
QString normalName(const QString &name);
// Enters a name (normalised) under the pool lock.
void add(const QString &name);
// The number of names, under the pool lock.
int size();

} // namespace ZvPaperPool
