// CommitStudent: the operation answers of one candidate, question by
// question; a composite question in one group per application. Runs on
// the worker's thread.
#include "tzvcommitrule.h"

#include "tsoftversion.h"
#include "tzvcommitrule_p.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvguid.h"
#include "tzvcommitstudentxml.h"
#include "zvjson.h"
#include "zvquestiontypes.h"
#include "zvscoringworkers.h"
#include "zvsqltext.h"

#include <QDomDocument>
#include <QFile>
#include <QUuid>

#include <memory>

namespace {

constexpr int kComposite = 21;

QString asText(const QDomDocument &doc)
{
    return doc.toString(1);
}

// A new document with an empty element "root".
QDomElement newRoot(QDomDocument &doc)
{
    doc.clear();
    QDomElement root = doc.createElement(QStringLiteral("root"));
    doc.appendChild(root);
    return root;
}

} // namespace

bool tzvCommitRule::hasanswerstoevaluate(const QString &guid)
{
    const QString answers = zvAnswerDbPath(guid);
    if (answers.isEmpty())
        return false;
    tzvStudent record;
    record.databasename = answers;
    record.tablename = QStringLiteral("Zizezizidi_RUDMaterial");
    record.Getobjectlist(QStringLiteral(
        "select a.Zizezizidi_AssessmentItem_interactionType as type,m.Zizezizidi_RUDMaterial_content as content from "
        "Zizezizidi_RUDMaterial m join Zizezizidi_AssessmentItem a on "
        "a.Zizezizidi_AssessmentItem_guid=m.FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid where "
        "a.Zizezizidi_AssessmentItem_interactionType between %1 and %2 and m.Zizezizidi_RUDMaterial_content<>''")
                            .arg(kFirstOperationType)
                            .arg(kLastOperationType));
    for (const QVariantMap &row : qAsConst(record.resultlist)) {
        const int type = row.value(QStringLiteral("type")).toInt();
        if (tzvCommitStudentXml::neverEvaluated(type))
            continue;
        if (type != kTypingType || tzvCommitStudentXml::packedAnswer(row.value(QStringLiteral("content")).toString()))
            return true;
    }
    return false;
}

bool tzvCommitRule::CommitStudent(const QString &code, tzvStudent *student, tzvRUDRuleItem *rules,
                                  tzvRUDMaterial *material, QString &message)
{
    try {
        if (!workfolder(code, nullptr)) {
            message = QStringLiteral("考号不能用作目录名:") + code;
            faileddocument = code;
            return false;
        }
        student->databasename = QStringLiteral("proxy.db");
        student->tablename = QStringLiteral("Examination_Student");
        student->Getobj(QStringLiteral("select Examination_Student_guid,Examination_Student_inceptASIRes from "
                                       "Examination_Student where Examination_Student_code=")
                        + zvSqlQuote(code));
        const int state = student->currentmap.value(QStringLiteral("inceptASIRes")).toInt();
        // Evaluated, or evaluated and summed: done.
        if (state == 2 || state == 3)
            return true;
        const QString guid = student->currentmap.value(QStringLiteral("guid")).toString();
        // A guid that is no guid names no answer database.
        const QString answers = zvAnswerDbPath(guid);
        if (answers.isEmpty()) {
            message = QStringLiteral("学生答卷不存在:") + guid;
            faileddocument = guid;
            return false;
        }
        if (!QFile::exists(appdir + answers)) {
            message = QStringLiteral("学生答卷不存在") + appdir + answers;
            faileddocument = appdir + answers;
            return false;
        }
        if (state != 1) {
            message = QStringLiteral("考生未交卷");
            faileddocument = appdir + answers;
            return false;
        }

        student->databasename = answers;
        student->tablename = QStringLiteral("Zizezizidi_AssessmentItem");
        student->Getobjectlist(QStringLiteral(
            "select Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,"
            "Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_commitdocname,"
            "Zizezizidi_AssessmentItem_zongheparm from Zizezizidi_AssessmentItem where "
            "Zizezizidi_AssessmentItem_interactionType between %1 and %2")
                                   .arg(kFirstOperationType)
                                   .arg(kLastOperationType));
        const QMap<int, QVariantMap> questions = student->resultlist;

        rules->databasename = answers;
        rules->tablename = QStringLiteral("Zizezizidi_RUDRuleItem");
        // Every rule: a value that is stored already counts for nothing.
        rules->Getobjectlist(QStringLiteral("select * from Zizezizidi_RUDRuleItem"));
        rules->Getguidvaluemap(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid"));
        material->databasename = answers;
        material->tablename = QStringLiteral("Zizezizidi_RUDMaterial");

        // Type names of the running server's synchronisation object, or of one of our own.
        std::unique_ptr<tzvsyndata> ownnames;
        tzvsyndata *names = tzvsyndata::serverinstance();
        if (!names) {
            ownnames = std::make_unique<tzvsyndata>();
            names = ownnames.get();
        }

        for (const QVariantMap &row : questions) {
            if (stopping()) {
                message = QStringLiteral("测评已停止");
                return false;
            }
            commitdocpath = row.value(QStringLiteral("commitdocname")).toString();
            const int type = row.value(QStringLiteral("interactionType")).toInt();
            QVariantList parameters;
            if (type == kComposite) {
                const QVariant parsed = QJson().parse(row.value(QStringLiteral("zongheparm")).toString().toUtf8());
                if (parsed.type() == QVariant::List)
                    parameters = parsed.toList();
            }
            if (tzvCommitStudentXml::neverEvaluated(type))
                continue;
            const QString qguid = row.value(QStringLiteral("guid")).toString();
            if (!rules->groupmap.contains(qguid))
                continue;
            failedquestion = qguid;
            // The values come from this evaluation only.
            rules->databasename = answers;
            if (!rules->commitBigData(("update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_argv='' where "
                                       "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid="
                                       + zvSqlQuote(qguid)
                                       + " and not (Zizezizidi_RUDRuleItem_rudSectionID=9999 and "
                                         "Zizezizidi_RUDRuleItem_rudItemID=5)")
                                          .toUtf8())) {
                message = QStringLiteral("更新答案出错") + qguid;
                return false;
            }
            // No stored answer file: the question's rules score nothing.
            material->Getobj(QStringLiteral("select Zizezizidi_RUDMaterial_content from Zizezizidi_RUDMaterial where "
                                            "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid=")
                             + zvSqlQuote(qguid));
            const QString stored = material->currentmap.value(QStringLiteral("content")).toString();
            material->currentmap.clear();
            if (stored.isEmpty() || row.value(QStringLiteral("answer")).toString() == QLatin1String("0")
                || (type == kTypingType && !tzvCommitStudentXml::packedAnswer(stored)))
                continue;
            // An answer file that does not unpack cannot be evaluated, now or
            // later: its rules keep no value (they score 0), log.txt says so.
            if (tzvCommitStudentXml::unpackedAtEvaluation(type)
                && !tzvCommitStudentXml::readableAnswer(stored.toLatin1())) {
                ZvCommon::AppendLogLine(QStringLiteral("考生") + code + QStringLiteral("的试题") + qguid
                                        + QStringLiteral("答案文件无法解压,不能测评,该题按0分计。"));
                rules->groupmap.remove(qguid);
                continue;
            }

            // The question's open rules, in the order of their guids.
            QDomElement root = newRoot(rules->doc);
            rules->rootnode = root;
            for (const QVariantMap &rule : rules->groupmap.value(qguid)) {
                rules->currentmap = rule;
                rules->Ruleitemxml();
            }
            QString remaining = asText(rules->doc);
            commitguid = QUuid::createUuid().toString();

            for (;;) {
                QDomDocument left;
                left.setContent(remaining);
                QDomElement leftroot = left.documentElement();
                if (!leftroot.hasChildNodes())
                    break;
                QString appname;
                if (type != kComposite) {
                    commitxml = remaining;
                    appname = names->GetTypename(type);
                } else {
                    // The group of the last rule's application, taken out of the rest.
                    QDomDocument group;
                    QDomElement grouproot = newRoot(group);
                    QString intertype;
                    for (QDomNode node = leftroot.lastChild(); !node.isNull();) {
                        const QDomNode previous = node.previousSibling();
                        const QString nodetype = node.toElement().attribute(QStringLiteral("intertype"));
                        if (intertype.isEmpty())
                            intertype = nodetype;
                        if (nodetype == intertype) {
                            grouproot.appendChild(group.importNode(node, true));
                            leftroot.removeChild(node);
                        }
                        node = previous;
                    }
                    remaining = asText(left);
                    commitxml = asText(group);
                    // Image-editing answers are not scored here; their rules keep no value.
                    if (intertype == QLatin1String("RUDPhotoshop"))
                        continue;
                    for (const QVariant &entry : qAsConst(parameters)) {
                        const QVariantMap parameter = entry.toMap();
                        if (parameter.value(QStringLiteral("AAMname")).toString() == intertype)
                            commitdocpath = parameter.value(QStringLiteral("docname")).toString();
                    }
                    appname = intertype;
                }

                const int index = softversion->indexofname(appname);
                if (index < 0 || index >= softversion->softlist.size()) {
                    currentsoft = nullptr;
                    message = QStringLiteral("没有应用程序") + appname + QStringLiteral("的记录,无法测评试题") + qguid;
                    faileddocument = commitdocpath;
                    return false;
                }
                currentsoft = softversion->softlist.at(index);
                versiontext = currentsoft->name;

                material->Getobj(QStringLiteral("select Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_content,"
                                                "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid as AssessmentItemGuid  "
                                                "from Zizezizidi_RUDMaterial where "
                                                "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid=")
                                 + zvSqlQuote(qguid));
                if (!CommitQuestion(message, code, material))
                    return false;
                if (commitxml.isEmpty()) {
                    message += QStringLiteral("获取测评答案XML失败") + qguid;
                    return false;
                }
                rules->groupmap.remove(qguid);
                rules->databasename = answers;
                if (!rules->Updateargv(commitxml)) {
                    message = QStringLiteral("更新答案出错") + qguid;
                    return false;
                }
                if (type != kComposite)
                    break;
            }
        }

        failedquestion.clear();
        rules->databasename = QStringLiteral("proxy.db");
        QString update = QStringLiteral("update Examination_Student set Examination_Student_inceptASIRes=2 where "
                                        "Examination_Student_guid=")
                         + zvSqlQuote(guid) + QLatin1Char(';');
        QString where;
        if (!rules->updatesql(update, where)) {
            message = QStringLiteral("更新测评状态失败");
            faileddocument = QStringLiteral("proxy.db");
            return false;
        }
        if (sumscore)
            sumscore->addscoreguid(guid);
        return true;
    } catch (...) {
        return false;
    }
}
