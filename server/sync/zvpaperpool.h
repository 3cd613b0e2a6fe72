// The paper pool: ready paper databases in zvproxydata/dbback/ and the
// process-wide map of their names. Paperpoolmap is read and changed only
// under the pool lock (commoninstance->papermutex, the first of the shared
// mutexes); whoever also holds a candidate's paper lock takes it first.
//
// Pool and variant files are keyed SQLite files whose names end in ".bak"
// (lower case); the factory names them "<STEM>.bak" with the stem in upper
// case (fileName). The map's keys are the names on disk, exactly: names
// differing in case are different files here.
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
// Enters a file name under the pool lock.
void add(const QString &name);
// The number of names, under the pool lock.
int size();

} // namespace ZvPaperPool
