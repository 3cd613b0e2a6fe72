#include "tzvcommitstudentxml.h"

#include "tzvcommitpaper.h"
#include "tzvrudruleitem.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvquestionstore.h"
#include "zvsqltext.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace {

const char kClass[] = "tzvCommitStudentXml";

QString scoreText(float score)
{
    return QString::number(double(score), 'f', 2);
}

// The choices of a multiple-choice text: blanks removed, lower case, the
// parts between "," trimmed; empty parts do not count.
QSet<QString> choicesOf(QString text)
{
    text.remove(QLatin1Char(' '));
    QSet<QString> choices;
    for (const QString &part : text.trimmed().toLower().split(QLatin1Char(','))) {
        const QString choice = part.trimmed();
        if (!choice.isEmpty())
            choices.insert(choice);
    }
    return choices;
}

bool choiceRight(int type, const QString &answer, const QString &key)
{
    if (type == 2)
        return choicesOf(answer) == choicesOf(key);
    return answer.trimmed().toLower() == key.trimmed().toLower();
}

float clampScore(float x, float full)
{
    if (x < 0)
        return 0;
    if (x > full)
        return full;
    return x;
}

// A value of a row read from the answer database; null counts as absent.
bool rowValue(const QVariantMap &row, const char *key, QString *value)
{
    const auto it = row.constFind(QLatin1String(key));
    if (it == row.constEnd() || it.value().isNull())
        return false;
    *value = it.value().toString();
    return true;
}

// The typing test: the percentage of its one rule row.
float typingScore(const QList<QVariantMap> &rules, float full)
{
    if (rules.size() != 1)
        return 0;
    QString value;
    rowValue(rules.first(), "argv", &value);
    if (value.isEmpty())
        return 0;
    bool number = false;
    const float percent = value.toFloat(&number);
    if (!number)
        return 0;
    return clampScore(full * percent / 100.0f, full);
}

// An operation question: the share of its rule weight (proxy.db) whose
// assessed value matches the expected one.
float ruleScore(const ZvQuestionStore &store, const QList<QVariantMap> &rules, float weights, float full)
{
    int matched = 0;
    for (const QVariantMap &row : rules) {
        QString guid;
        QString argv;
        if (!rowValue(row, "guid", &guid) || !rowValue(row, "argv", &argv))
            continue;
        const auto expected = store.Ruleitemmap.constFind(guid);
        if (expected == store.Ruleitemmap.constEnd())
            continue;
        const auto want = expected.value().constFind(QStringLiteral("argv"));
        if (want == expected.value().constEnd())
            continue;
        if (argv.trimmed().toLower() != want.value().toString().trimmed().toLower())
            continue;
        matched += expected.value().value(QStringLiteral("weight")).toString().toInt();
    }
    if (weights <= 0 || matched <= 0)
        return 0;
    return clampScore(float(matched) / weights * full, full);
}

} // namespace

tzvCommitStudentXml::tzvCommitStudentXml(QObject *parent)
    : QObject(parent)
{
}

bool tzvCommitStudentXml::GetCommitPaperScore(const QString &name, float &total)
{
    errtext.clear();
    total = 0;
    try {
        const QString database = QStringLiteral("zvproxydata/db/") + name.toUpper() + QStringLiteral(".db");
        TZVCommitpaper commit;
        commit.databasename = database;
        tzvRUDRuleItem rules;
        rules.databasename = database;

        if (autoupdateitem == 1) {
            // Outcome ignored: a paper without such a rule changes nothing.
            commit.updatesql(QByteArray("update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_argv='1' where "
                                        "Zizezizidi_RUDRuleItem_rudSectionID=9999 and "
                                        "Zizezizidi_RUDRuleItem_rudItemID=5"));
        }
        commit.Getobjectlist(QStringLiteral(
            "select Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem "));
        if (commit.resultlist.isEmpty()) {
            errtext = QStringLiteral("学生试题为空");
            return false;
        }
        // Every rule row of the paper at once, grouped by question.
        rules.Getobjectlist(QStringLiteral("select Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_argv,"
                                           "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid from Zizezizidi_RUDRuleItem"));
        QMap<QString, QList<QVariantMap>> rulesof;
        for (const QVariantMap &row : qAsConst(rules.resultlist))
            rulesof[row.value(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid")).toString()].append(row);

        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        float fullmarks = 0;
        QByteArray statements;
        for (const QVariantMap &row : qAsConst(commit.resultlist)) {
            QString guid;
            if (!rowValue(row, "guid", &guid) || guid.isEmpty())
                continue;
            QString answer;
            rowValue(row, "answer", &answer);
            const auto keys = store->Commitpapermap.constFind(guid);
            if (keys == store->Commitpapermap.constEnd())
                continue; // not a question of the loaded paper
            const float full = keys.value().value(QStringLiteral("score")).toString().toFloat();
            const int type = keys.value().value(QStringLiteral("interactionType")).toString().toInt();
            fullmarks += full;

            QString score;
            if (type >= 1 && type <= 3) {
                const bool right = choiceRight(type, answer, keys.value().value(QStringLiteral("answer")).toString());
                score = right ? scoreText(full) : QStringLiteral("0");
                if (right)
                    total += full;
            } else if (type == 25) {
                const float x = typingScore(rulesof.value(guid), full);
                score = scoreText(x);
                total += x;
            } else if (type >= 28) {
                score = QStringLiteral("0");
            } else {
                const auto weights = store->Ruleweightmap.constFind(guid);
                if (weights == store->Ruleweightmap.constEnd())
                    continue; // no rules in the paper: its stored score stays
                const float x = ruleScore(*store, rulesof.value(guid), weights.value(), full);
                score = scoreText(x);
                total += x;
            }
            // The row as the answer database holds it.
            statements += (QStringLiteral("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_score=") + score
                           + QStringLiteral(" where Zizezizidi_AssessmentItem_guid=") + zvSqlQuote(guid)
                           + QLatin1Char(';'))
                              .toUtf8();
        }
        if (!statements.isEmpty() && QFileInfo::exists(appdir + database) && !commit.commitimmediate(statements)) {
            errtext = QStringLiteral("更新成绩执行数据库操作失败");
            return false;
        }
        if (fullmarks > 10)
            total = std::floor(total + 0.5f);
        return true;
    } catch (...) {
        ZvCrashGuard::report(kClass, "GetCommitPaperScore");
        errtext = QStringLiteral("测评抛异常了");
        return false;
    }
}
