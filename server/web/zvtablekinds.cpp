#include "zvtablekinds.h"

#include "tzvassessmentitem.h"
#include "tzvexambatch.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvstudent.h"
#include "tzvuploadcontent.h"
#include "zvtablepool.h"

namespace {

template <typename Record>
QObject *makeRecord()
{
    return new Record;
}

void giveBack(QObject *object)
{
    if (auto *record = qobject_cast<tzvmodelparent *>(object))
        record->resetforpool();
}

} // namespace

void zvRegisterTableKinds(TZVUploadContent *pool)
{
    pool->registerObjKind(TZVUploadContent::StudentPool, makeRecord<tzvStudent>, giveBack);
    pool->registerObjKind(TZVUploadContent::BatchPool, makeRecord<tzvExamBatch>, giveBack);
    pool->registerObjKind(TZVUploadContent::MaterialPool, makeRecord<tzvRUDMaterial>, giveBack);
    pool->registerObjKind(TZVUploadContent::RuleItemPool, makeRecord<tzvRUDRuleItem>, giveBack);
    pool->registerObjKind(TZVUploadContent::AssessmentPool, makeRecord<tzvAssessmentItem>, giveBack);
    pool->setFallbackFactory(makeRecord<tzvStudent>);
    ZvTablePool::install(
        [pool](const QString &kind) { return qobject_cast<tzvmodelparent *>(pool->GetObj(kind)); },
        [pool](const QString &kind, tzvmodelparent *record) { pool->InsertObj(kind, record); });
}
