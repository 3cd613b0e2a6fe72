// tzvsyndata: the local batch activation (ActiveNextExamBatchdata) and the
// clearing of the exam tables (cleardatabase); neither asks the central
// service. Both write in one transaction: the activation leaves exactly the
// found batch active (its guid compared without case; a batch row that does
// not change undoes the write), the clearing empties all fifteen tables or
// none. Caller's thread.
#include "tzvsyndata.h"

#include "zvcrashguard.h"
#include "zvsyncsql.h"
#include "zvwebroom.h"

#include <QMutexLocker>

namespace {

const char kClass[] = "tzvsyndata";

// The tables cleardatabase empties, in this order.
const char *const kExamTables[] = {
    "Zizezizidi_RUDMaterial", "Zizezizidi_RUDRuleItem", "Zizezizidi_Assessment", "Zizezizidi_AssessmentItem",
    "Zizezizidi_Option",      "Examination_EnvirConfig", "Examination_ExamBatch", "Examination_ExamCode",
    "Examination_MachineRoom", "Examination_School",     "Examination_Student",   "RuRA_Message_Message",
    "CMS_Image",              "Examination_SchoolUser", "Examination_examrtactics",
};

} // namespace

QString tzvsyndata::ActiveNextExamBatchdata()
{
    return zvGuarded(kClass, "ActiveNextExamBatchdata", QStringLiteral("ERR激活异常"), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        // Ten minutes ahead of the server clock, read under the time lock.
        const QString ahead =
            ZvWebRoom::serverTime().addSecs(600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        ZvSyncSql proxy;
        const QList<QVariantMap> found = proxy.rows(
            {QStringLiteral("select Examination_ExamBatch_guid,Examination_ExamBatch_activate from "
                            "Examination_ExamBatch where Examination_ExamBatch_startTime<? and "
                            "Examination_ExamBatch_endTime>? order by Examination_ExamBatch_number limit 1"),
             {ahead, ahead}},
            QStringLiteral("Examination_ExamBatch"), "ActiveNextExamBatchdata");
        if (found.isEmpty())
            return QStringLiteral("ERR考生在考期间无法激活场次，上下场次间隔时间可以激活场次。");
        const QVariantMap &batch = found.first();
        if (batch.value(QStringLiteral("activate")).toString().toInt() == 1)
            return QStringLiteral("+OK");

        const QString pending = ExamBatchActive(QString(), false);
        if (pending != QLatin1String("+OK"))
            return QStringLiteral("ERR") + pending;

        const bool activated = proxy.run(
            {{QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=0"), {}, false},
             {QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=1,"
                             "Examination_ExamBatch_dbstate=3 where upper(Examination_ExamBatch_guid)=?"),
              {batch.value(QStringLiteral("guid")).toString().toUpper()}, true}},
            "ActiveNextExamBatchdata");
        if (!activated)
            return QStringLiteral("ERR激活异常");
        initdata();
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::cleardatabase()
{
    return zvGuarded(kClass, "cleardatabase", QStringLiteral("删除数据失败"), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        QList<ZvBoundSql> deletes;
        for (const char *table : kExamTables)
            deletes << ZvBoundSql{QStringLiteral("delete from ") + QLatin1String(table), {}, false};
        ZvSyncSql proxy;
        return proxy.run(deletes, "cleardatabase") ? QStringLiteral("OK+") : QStringLiteral("删除数据失败");
    });
}
