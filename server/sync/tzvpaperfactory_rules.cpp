// tzvpaperFactory: papers drawn by the exam's paper rules. Every rule names
// a number of questions of one type and, optionally, one knowledge point;
// the questions come from the question index in windows of consecutive
// positions that move on with each paper (one cursor per rule key, wrapping
// after the last position), so successive papers differ; the copies made
// by the builder shuffle them. Paper thread only.
#include "tzvpaperthread.h"

#include "tzvassessmentitem.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QTimer>
#include <QUuid>

namespace {

const char kClass[] = "tzvpaperFactory";

// The key of a rule: its knowledge point, else its question type.
QString ruleKey(const QVariantMap &rule)
{
    const QString knowledge = rule.value(QStringLiteral("knowledgeguid")).toString();
    return knowledge.isEmpty() ? QString::number(rule.value(QStringLiteral("interactiontype")).toInt()) : knowledge;
}

} // namespace

QString tzvpaperFactory::GetRunindex(int count, int n, const QString &key)
{
    return zvGuarded(kClass, "GetRunindex", QString(), [&] {
        int cursor = runcursormap.value(key);
        if (cursor == 0)
            cursor = 1;
        QString positions;
        for (int i = 0; i < count; ++i) {
            if (cursor > n)
                cursor = 1;
            positions += QString::number(cursor) + QLatin1Char(',');
            ++cursor;
        }
        positions.chop(1);
        runcursormap.insert(key, cursor);
        return positions;
    });
}

void tzvpaperFactory::MadeRunpaper()
{
    try {
        if (runquestionmap.isEmpty())
            MadeRunindex();
        QByteArray sql;
        for (const QVariant &entry : qAsConst(paperrulelist)) {
            const QVariantMap rule = entry.toMap();
            const int count = rule.value(QStringLiteral("sigqcount")).toInt();
            const int type = rule.value(QStringLiteral("interactiontype")).toInt();
            const QString key = ruleKey(rule);
            const QMap<int, tzvAssessmentItem *> questions = runquestionmap.value(key).value(type);
            const int n = questions.size();
            QList<int> positions;
            if (count < n) {
                const QStringList parts = GetRunindex(count, n, key).split(QLatin1Char(','));
                if (parts.size() != count) {
                    // A rule that cannot draw its questions: no paper this time.
                    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("log"));
                    ZvCommon::WriteStrFromFile(appdir + QStringLiteral("log/") + QUuid::createUuid().toString(),
                                               QStringLiteral("抽不出题目").toUtf8());
                    return;
                }
                for (const QString &part : parts)
                    positions << part.toInt();
            } else {
                for (int position = 1; position <= n; ++position)
                    positions << position;
            }
            for (int position : qAsConst(positions)) {
                if (tzvAssessmentItem *question = questions.value(position))
                    AppendQuestionsql(question, sql);
            }
        }
        const QString name = QUuid::createUuid().toString().toUpper() + QStringLiteral(".bak");
        if (sql.isEmpty())
            return;
        MadePaperdb(sql, name);
    } catch (...) {
        ZvCrashGuard::report(kClass, "MadeRunpaper");
        setstate(QStringLiteral("STOP"));
    }
}

void tzvpaperFactory::CheckRunpaper()
{
    zvGuardedVoid(kClass, "CheckRunpaper", [&] {
        if (papercount > 0) {
            if (timer)
                timer->stop(); // the one paper is there
            return;
        }
        MadeRunpaper();
    });
}
