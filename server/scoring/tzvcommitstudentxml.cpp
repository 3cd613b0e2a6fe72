#include "tzvcommitstudentxml.h"

#include "tzvcommitpaper.h"
#include "tzvrudruleitem.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvdirdata.h"
#include "zvguid.h"
#include "zvquestionstore.h"
#include "zvquestiontypes.h"
#include "zvsqltext.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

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

// The share of the target typed right, in percent: characters equal at
// the same place, rounded.
int typedPercent(const QString &typed, const QString &target)
{
    if (target.isEmpty())
        return 0;
    int right = 0;
    for (int i = 0; i < target.size() && i < typed.size(); ++i) {
        if (typed.at(i) == target.at(i))
            ++right;
    }
    return int(std::lround(right * 100.0 / target.size()));
}

// The typing test, from its one rule row: the typed text stored on the
// server against the rule's text, or for a packed answer the value the
// evaluation set. A value a client sent is never stored, so never read.
float typingScore(const ZvQuestionStore &store, const QList<QVariantMap> &rules, const QString &stored, float full)
{
    if (rules.size() != 1)
        return 0;
    float percent = 0;
    if (stored.isEmpty()) {
        return 0;
    } else if (tzvCommitStudentXml::packedAnswer(stored)) {
        QString value;
        rowValue(rules.first(), "argv", &value);
        bool number = false;
        percent = value.toFloat(&number);
        if (!number)
            return 0;
    } else {
        // The text to type: the paper's rule text.
        QString guid;
        rowValue(rules.first(), "guid", &guid);
        const QString target = store.Ruleitemmap.value(guid).value(QStringLiteral("args")).toString();
        percent = float(typedPercent(QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1())), target));
    }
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

bool tzvCommitStudentXml::neverEvaluated(int type)
{
    // As two-digit codes.
    const QString code = (type < 10 ? QStringLiteral("0") : QString()) + QString::number(type);
    return QStringLiteral("1618").contains(code);
}

bool tzvCommitStudentXml::unpackedAtEvaluation(int type)
{
    return type >= kFirstOperationType && type <= kLastOperationType && type != kTypingType && !neverEvaluated(type);
}

bool tzvCommitStudentXml::readableAnswer(const QByteArray &content)
{
    QTemporaryDir folder;
    return folder.isValid() && ZvDirData::unpackFolder(content, folder.path() + QStringLiteral("/doc"));
}

bool tzvCommitStudentXml::packedAnswer(const QString &content)
{
    QByteArray compressed;
    QByteArray stream;
    return ZvDirData::fromBase64Lines(content.toLatin1(), &compressed)
           && ZvDirData::DecompressStream(compressed, &stream);
}

tzvCommitStudentXml::tzvCommitStudentXml(QObject *parent)
    : QObject(parent)
{
}

bool tzvCommitStudentXml::GetCommitPaperScore(const QString &name, float &total)
{
    errtext.clear();
    total = 0;
    try {
        const QString database = zvAnswerDbPath(name);
        if (database.isEmpty()) {
            errtext = QStringLiteral("学生答卷不存在");
            return false;
        }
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
                                           "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid "
                                           "from Zizezizidi_RUDRuleItem"));
        QMap<QString, QList<QVariantMap>> rulesof;
        for (const QVariantMap &row : qAsConst(rules.resultlist))
            rulesof[row.value(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid")).toString()].append(row);

        // The stored answers of the typing tests.
        rules.Getobjectlist(QStringLiteral(
            "select m.FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid as qguid,m.Zizezizidi_RUDMaterial_content as typed "
            "from Zizezizidi_RUDMaterial m join Zizezizidi_AssessmentItem a on "
            "a.Zizezizidi_AssessmentItem_guid=m.FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid where "
            "a.Zizezizidi_AssessmentItem_interactionType=25"));
        QMap<QString, QString> typedof;
        for (const QVariantMap &row : qAsConst(rules.resultlist))
            typedof.insert(row.value(QStringLiteral("qguid")).toString(), row.value(QStringLiteral("typed")).toString());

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
            } else if (type == kTypingType) {
                const float x = typingScore(*store, rulesof.value(guid), typedof.value(guid), full);
                score = scoreText(x);
                total += x;
            } else if (type > kLastOperationType) {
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
