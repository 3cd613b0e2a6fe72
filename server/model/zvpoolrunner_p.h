// A statement runner borrowed from the table-object pool (kind "0") for
// one database file and given back when it goes out of scope.
#pragma once

#include "tzvmodelparent.h"
#include "zvtablepool.h"

class ZvPoolRunner
{
public:
    explicit ZvPoolRunner(const QString &db)
        : record(ZvTablePool::GetObj(QStringLiteral("0")))
    {
        record->databasename = db;
    }
    ~ZvPoolRunner() { ZvTablePool::InsertObj(QStringLiteral("0"), record); }
    ZvPoolRunner(const ZvPoolRunner &) = delete;
    ZvPoolRunner &operator=(const ZvPoolRunner &) = delete;

    tzvmodelparent *operator->() const { return record; }

private:
    tzvmodelparent *record;
};
