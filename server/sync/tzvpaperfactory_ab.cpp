// tzvpaperFactory: the A and B variants of every exam batch's paper (paper
// method 1). Variant A ("<paper>1.bak") holds the batch's own paper, variant
// B ("<paper>2.bak") the paper that follows it in the exam's paper list;
// the list is taken as a ring, so the last paper's B variant is the first
// paper. A variant already in the pool is not built again; once the pool
// holds two papers per batch the timer stops. Paper thread only.
#include "tzvpaperthread.h"

#include "tzvassessmentitem.h"
#include "tzvexambatch.h"
#include "zvcrashguard.h"
#include "zvpaperpool.h"
#include "zvcommon.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

namespace {

const char kClass[] = "tzvpaperFactory";

} // namespace

void tzvpaperFactory::CheckABpaper()
{
    try {
        if (!batchobj)
            batchobj = new tzvExamBatch(this);
        batchobj->databasename = QStringLiteral("proxy.db");
        batchobj->Getobjectlist(QStringLiteral("select * from Examination_ExamBatch order by Examination_ExamBatch_number"));
        if (batchobj->resultlist.size() * 2 <= papercount) {
            if (timer)
                timer->stop(); // every batch has its two variants
            return;
        }
        for (const QVariantMap &batch : qAsConst(batchobj->resultlist)) {
            if (stoprequested())
                break;
            const QString paper = batch.value(QStringLiteral("assessmentguid")).toString();
            MadeABpaper(paper, QStringLiteral("A"));
            MadeABpaper(paper, QStringLiteral("B"));
        }
    } catch (...) {
        ZvCrashGuard::report(kClass, "CheckABpaper");
        setstate(QStringLiteral("STOP"));
    }
}

void tzvpaperFactory::MadeABpaper(const QString &paperguid, const QString &variant)
{
    try {
        if (paperguid.isEmpty())
            return; // a batch without a paper
        const QString digit = variant == QLatin1String("A") ? QStringLiteral("1") : QStringLiteral("2");
        const QString name = ZvPaperPool::fileName(paperguid + digit);
        {
            QMutexLocker lock(&commoninstance->papermutex);
            if (Paperpoolmap.contains(name) && QFileInfo::exists(appdir + ZvPaperPool::folder() + name))
                return; // built already; a login may be copying it
        }
        const QString wanted = paperguid.toUpper();
        int at = -1;
        for (int i = 0; i < paperInfolist.size(); ++i) {
            if (paperInfolist.at(i).toMap().value(QStringLiteral("guid")).toString().toUpper() == wanted) {
                at = i;
                break;
            }
        }
        if (at < 0)
            return; // the batch's paper is not among the exam's papers
        if (digit == QLatin1String("2"))
            at = (at + 1) % paperInfolist.size();
        const QString chosen = paperInfolist.at(at).toMap().value(QStringLiteral("guid")).toString().toUpper();
        if (chosen.isEmpty() || !questionobj)
            return;
        QByteArray sql;
        for (int n = 1; questionobj->resultlist.contains(n); ++n) {
            if (questionobj->resultlist.value(n).value(QStringLiteral("metadataGuid")).toString() != chosen)
                continue;
            questionobj->currentmap = questionobj->resultlist.value(n);
            AppendQuestionsql(questionobj, sql);
        }
        MadePaperdb(sql, name);
    } catch (...) {
        qDebug("对象为空");
    }
}
