// tzvpaperFactory: the paper information and the statements of every
// question, prepared once when the factory starts (and again after a paper
// transaction failed), so that a paper is assembled by appending prepared
// texts. The questions come from proxy.db, options, rules and answer-file
// rows from the published question store (one snapshot per preparation).
// Every insert names its columns. Paper thread only.
#include "tzvpaperthread.h"

#include "tzvassessmentitem.h"
#include "zvcrashguard.h"
#include "zvjson.h"
#include "zvquestionstore.h"
#include "zvquestiontypes.h"
#include "zvsqltext.h"

#include <cmath>

namespace {

const char kClass[] = "tzvpaperFactory";
const char kParentColumn[] = "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid";

int typeOf(const QVariantMap &row)
{
    return row.value(QStringLiteral("interactionType")).toString().toInt();
}

} // namespace

void tzvpaperFactory::LoadPaperinfo()
{
    zvGuardedVoid(kClass, "LoadPaperinfo", [&] {
        examcodeobj.setguid(examcode.toUpper());
        examcodesql = examcodeobj.addsqlgroup() + QLatin1Char(';');
        if (!questionobj)
            questionobj = new tzvAssessmentItem(this);
        QString query = QStringLiteral(
            "select c_guid,c_sortID,c_interactionType,c_metadataGuid,c_score,c_commitdocname,c_keys,c_content,"
            "c_answer,c_zongheparm,FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid from Zizezizidi_AssessmentItem "
            "order by Zizezizidi_AssessmentItem_interactionType desc");
        query.replace(QStringLiteral("c_"), QStringLiteral("Zizezizidi_AssessmentItem_"));
        questionobj->databasename = QStringLiteral("proxy.db");
        questionobj->Getobjectlist(query);

        tzvmodelparent settings;
        settings.databasename = QStringLiteral("proxy.db");
        const QString paperinfo =
            settings.Getobjliststr(QStringLiteral("select paperinfo from Examination_examrtactics limit 1"), 1);
        if (!paperinfo.isEmpty()) {
            const QVariantMap info = QJson().parse(paperinfo.toUtf8()).toMap();
            paperrulelist = info.value(QStringLiteral("paperrulelist")).toList();
            paperInfolist = info.value(QStringLiteral("paperInfolist")).toList();
        }
        MadeQuestionsql();
    });
}

void tzvpaperFactory::MadeQuestionsql()
{
    zvGuardedVoid(kClass, "MadeQuestionsql", [&] {
        questionsqlmap.clear();
        if (!questionobj)
            return;
        for (int n = 1; questionobj->resultlist.contains(n); ++n) {
            const QVariantMap row = questionobj->resultlist.value(n);
            questionobj->currentmap = row;
            const QString guid = row.value(QStringLiteral("guid")).toString();
            QByteArray block;
            AppendRuleItemsql(guid, block);
            AppendMaterialsql(guid, block);
            AppendOptionsql(guid, block);

            questionobj->maptoobj();
            const int type = typeOf(row);
            if (type <= 3) {
                questionobj->title = questionobj->answer.toUpper();
                questionobj->answer.clear();
            } else {
                questionobj->title.clear();
                questionobj->answer = type <= kLastOperationType ? QStringLiteral("0") : QStringLiteral("10");
            }
            questionobj->reuseable = int(std::trunc(questionobj->score));
            block += (questionobj->addsqlgroup() + QLatin1Char(';')).toUtf8();

            const QString parent = row.value(QLatin1String(kParentColumn)).toString();
            const QString key = parent.isEmpty() ? guid : parent;
            questionsqlmap.insert(key, QString::fromUtf8(block) + questionsqlmap.value(key));
        }
    });
}

void tzvpaperFactory::AppendRuleItemsql(const QString &questionguid, QByteArray &sql)
{
    zvGuardedVoid(kClass, "AppendRuleItemsql", [&] {
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        const auto rules = store->AssessmentguidRulemap.constFind(questionguid);
        if (rules == store->AssessmentguidRulemap.constEnd())
            return;
        for (const QVariantMap &rule : rules.value()) {
            ruleitemobj.currentmap = rule;
            ruleitemobj.maptoobj();
            ruleitemobj.argv.clear(); // the candidate's result goes here
            sql += (ruleitemobj.addsqlgroup() + QLatin1Char(';')).toUtf8();
        }
    });
}

void tzvpaperFactory::AppendMaterialsql(const QString &questionguid, QByteArray &sql)
{
    zvGuardedVoid(kClass, "AppendMaterialsql", [&] {
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        const auto material = store->Materialkeymap.constFind(questionguid);
        if (material == store->Materialkeymap.constEnd())
            return;
        QVariantMap row;
        row.insert(QStringLiteral("guid"), material.value().value(QStringLiteral("guid")));
        row.insert(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid"),
                   material.value().value(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid")));
        materialobj.currentmap = row;
        materialobj.maptoobj();
        materialobj.fileName.clear();
        materialobj.content.clear();
        materialobj.size = 0;
        materialobj.SETdbstate(0);
        sql += (materialobj.addsqlgroup() + QLatin1Char(';')).toUtf8();
    });
}

void tzvpaperFactory::AppendOptionsql(const QString &questionguid, QByteArray &sql)
{
    zvGuardedVoid(kClass, "AppendOptionsql", [&] {
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        const auto options = store->AssessmentguidOptionrowmap.constFind(questionguid);
        if (options == store->AssessmentguidOptionrowmap.constEnd())
            return;
        // In ascending order of option guid (the map's order); every option
        // starts with number 1, the copies shuffle the numbers.
        for (auto option = options.value().constBegin(); option != options.value().constEnd(); ++option) {
            const QString content = option.value().value(QStringLiteral("content")).toString();
            const QString statement =
                QStringLiteral("insert into Zizezizidi_Option(Zizezizidi_Option_guid,Zizezizidi_Option_iD,"
                               "Zizezizidi_Option_content,Zizezizidi_Option_dbstate,"
                               "FK_Zizezizidi_AssessmentItem_Option_Guid) values (")
                + zvSqlQuote(option.key()) + QStringLiteral(",1,") + zvSqlQuote(content) + QStringLiteral(",1,")
                + zvSqlQuote(questionguid) + QStringLiteral(");");
            sql += statement.toUtf8();
        }
    });
}

void tzvpaperFactory::clearRunindex()
{
    for (const auto &types : qAsConst(runquestionmap))
        for (const auto &positions : types)
            qDeleteAll(positions);
    runquestionmap.clear();
}

void tzvpaperFactory::MadeRunindex()
{
    zvGuardedVoid(kClass, "MadeRunindex", [&] {
        QMap<int, QString> typekeys;
        for (const QVariant &entry : qAsConst(paperrulelist)) {
            const QVariantMap rule = entry.toMap();
            const int type = rule.value(QStringLiteral("interactiontype")).toInt();
            if (rule.value(QStringLiteral("knowledgeguid")).toString().isEmpty() && type > 3)
                typekeys.insert(type, QString::number(type));
        }
        clearRunindex();
        if (!questionobj)
            return;
        for (int n = 1; questionobj->resultlist.contains(n); ++n) {
            const QVariantMap row = questionobj->resultlist.value(n);
            if (!row.value(QLatin1String(kParentColumn)).toString().isEmpty())
                continue; // sub-questions go with their parent
            const int type = typeOf(row);
            QString key = row.value(QStringLiteral("keys")).toString();
            if (!typekeys.value(type).isEmpty())
                key = typekeys.value(type);
            QMap<int, tzvAssessmentItem *> &group = runquestionmap[key][type];
            auto *question = new tzvAssessmentItem(this);
            question->currentmap = row;
            group.insert(group.size() + 1, question);
        }
    });
}
