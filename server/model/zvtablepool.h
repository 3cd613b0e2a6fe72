// The table objects that request handlers borrow by kind. Kinds are read as
// numbers: 2 exam batches, 100 answer materials, 101 scoring-rule items,
// 102 assessment items, any kind without a class of
// its own a student record (the records use kind "0" as a plain statement
// runner). The web server's pool plugs in with install(); until then a
// small pool of its own serves, with one lock, that files given-back
// objects under a new UUID key and makes a new object when a kind is empty.
// Any thread; a borrowed object is used by one thread until given back.
#pragma once

#include <QString>

#include <functional>

class tzvmodelparent;

namespace ZvTablePool {

using Take = std::function<tzvmodelparent *(const QString &kind)>;
using Give = std::function<void(const QString &kind, tzvmodelparent *record)>;

// Routes GetObj and InsertObj to another pool (both or neither).
void install(Take take, Give give);

// A record of the kind: from the pool, or new (no parent) when it is empty.
// It keeps the database name and links its last borrower set.
tzvmodelparent *GetObj(const QString &kind);

// Gives a borrowed record back: empties its result list and current row,
// then files it in the pool of its kind.
void InsertObj(const QString &kind, tzvmodelparent *record);

} // namespace ZvTablePool
