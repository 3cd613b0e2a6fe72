#include "zvtablepool.h"

#include "tzvexambatch.h"
#include "tzvassessmentitem.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvstudent.h"

#include <QMap>
#include <QMutex>
#include <QUuid>

namespace {

struct Hooks
{
    ZvTablePool::Take take;
    ZvTablePool::Give give;
};

QMutex poolMutex;

Hooks &hooks()
{
    static Hooks installed;
    return installed;
}

// Pools by kind number; objects live until the process ends.
QMap<int, QMap<QString, tzvmodelparent *>> &pools()
{
    static QMap<int, QMap<QString, tzvmodelparent *>> all;
    return all;
}

int poolKind(const QString &kind)
{
    const int number = kind.toInt();
    return number == 2 || number == 100 || number == 101 || number == 102 ? number : 0;
}

tzvmodelparent *make(int pool)
{
    switch (pool) {
    case 2:
        return new tzvExamBatch;
    case 100:
        return new tzvRUDMaterial;
    case 101:
        return new tzvRUDRuleItem;
    case 102:
        return new tzvAssessmentItem;
    default:
        return new tzvStudent;
    }
}

} // namespace

namespace ZvTablePool {

void install(Take take, Give give)
{
    QMutexLocker lock(&poolMutex);
    hooks() = Hooks{std::move(take), std::move(give)};
}

tzvmodelparent *GetObj(const QString &kind)
{
    const int pool = poolKind(kind);
    {
        QMutexLocker lock(&poolMutex);
        if (hooks().take) {
            const Take take = hooks().take;
            lock.unlock();
            return take(kind);
        }
        auto &objects = pools()[pool];
        if (!objects.isEmpty()) {
            tzvmodelparent *record = objects.first();
            objects.erase(objects.begin());
            return record;
        }
    }
    return make(pool);
}

void InsertObj(const QString &kind, tzvmodelparent *record)
{
    if (!record)
        return;
    record->resultlist.clear();
    record->currentmap.clear();
    QMutexLocker lock(&poolMutex);
    if (hooks().give) {
        const Give give = hooks().give;
        lock.unlock();
        give(kind, record);
        return;
    }
    pools()[poolKind(kind)].insert(QUuid::createUuid().toString(), record);
}

} // namespace ZvTablePool
