// TZVUploadStuScore::GetStupaperContent: the answer-paper upload text of
// one candidate, read from the candidate's answer database and proxy.db.
// Reads only; every object lives for the call. The text is the DOM
// document below written with an indent of one blank, without carriage
// returns:
//   <doc>
//    <item> assessmentItemGuid, assessmentItemScore, answerGuids,
//           resultScore, score, state </item>
//    <ruleitem> one <rule> per operation question: contentguid,
//           contentfile (Base64 of the answer file), contentxml (Base64 of
//           the question's rule document, "+" written "%2B") </ruleitem>
//   </doc>
#include "zvsyncworkers.h"

#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "zvcrashguard.h"
#include "zvguid.h"
#include "zvsqltext.h"

#include <QDomElement>

namespace {

const char kNoValue[] = "00000000-0000-0000-0000-000000000000";

// "'a','b'" of a comma list; an empty list gives "''", which matches nothing.
QString quoted(const QString &list)
{
    QStringList items;
    for (const QString &item : list.split(QLatin1Char(',')))
        items << zvSqlQuote(item);
    return items.join(QLatin1Char(','));
}

// The candidate's answers: choice answers lower-cased (a multiple choice
// "A,C" as "a|c"), an empty choice answer as the no-value guid, then the
// operation answers as stored.
QString answerList(tzvmodelparent &answers)
{
    QString list = answers
                       .Getobjliststr(QStringLiteral("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem "
                                                     "where Zizezizidi_AssessmentItem_interactionType=1 "
                                                     "order by Zizezizidi_AssessmentItem_guid"),
                                      1)
                       .toLower();
    QString multiple = answers.Getobjliststr(
        QStringLiteral("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem "
                       "where Zizezizidi_AssessmentItem_interactionType=2 order by Zizezizidi_AssessmentItem_guid"),
        98);
    multiple.replace(QLatin1Char(','), QLatin1Char('|'));
    multiple.replace(QLatin1Char('/'), QLatin1Char(','));
    multiple = multiple.toLower();
    if (!multiple.isEmpty())
        list = list.isEmpty() ? multiple : list + QLatin1Char(',') + multiple;
    const QString noValue = QString::fromLatin1(kNoValue);
    while (list.contains(QLatin1String(",,")))
        list.replace(QLatin1String(",,"), QLatin1Char(',') + noValue + QLatin1Char(','));
    if (list.startsWith(QLatin1Char(',')))
        list.prepend(noValue);
    const QString operations = answers.Getobjliststr(
        QStringLiteral("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem "
                       "where Zizezizidi_AssessmentItem_interactionType>=3 "
                       "order by Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_guid"),
        1);
    list = list.isEmpty() ? operations : list + QLatin1Char(',') + operations;
    if (list.endsWith(QLatin1Char(',')))
        list.chop(1);
    return list;
}

// Question guid -> the question's rule document. Rules without a question
// go with the first question that follows them in the order read.
QMap<QString, QString> ruleDocuments(tzvRUDRuleItem &rules)
{
    QMap<QString, QString> documents;
    rules.Getobjectlist(QStringLiteral(
        "select Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid "
        "from Zizezizidi_RUDRuleItem order by FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid"));
    QDomDocument document;
    document.appendChild(document.createElement(QStringLiteral("doc")));
    QString current;
    for (auto it = rules.resultlist.constBegin(); it != rules.resultlist.constEnd(); ++it) {
        rules.currentmap = it.value();
        rules.maptoobj();
        const QString question = rules.GETFK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid();
        if (question != current) {
            if (!current.isEmpty()) {
                documents.insert(current, document.toString(1));
                document = QDomDocument();
                document.appendChild(document.createElement(QStringLiteral("doc")));
            }
            current = question;
        }
        QDomElement rule = document.createElement(QStringLiteral("ruleitem"));
        document.documentElement().appendChild(rule);
        TZVUploadStuScore::AppendXmlElement(document, rule, QStringLiteral("guid"), rules.GETguid());
        TZVUploadStuScore::AppendXmlElement(document, rule, QStringLiteral("argv"), rules.GETargv());
    }
    documents.insert(current, document.toString(1));
    return documents;
}

} // namespace

void TZVUploadStuScore::AppendXmlElement(QDomDocument doc, QDomNode parent, QString name, QString text)
{
    QDomElement element = doc.createElement(name);
    element.appendChild(doc.createTextNode(text));
    parent.appendChild(element);
}

QString TZVUploadStuScore::GetStupaperContent(const QString &studentGuid)
{
    try {
        const QString answerDb = zvAnswerDbPath(studentGuid);
        if (answerDb.isEmpty())
            return QString(); // a guid that is no guid names no answer database
        const QString guid = zvSqlQuote(studentGuid);
        tzvmodelparent answers;
        answers.databasename = answerDb;
        tzvmodelparent proxy;
        proxy.databasename = QStringLiteral("proxy.db");
        tzvRUDMaterial material;
        material.databasename = answerDb;
        tzvRUDRuleItem rules;
        rules.databasename = answerDb;

        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("doc"));
        doc.appendChild(root);
        QDomElement item = doc.createElement(QStringLiteral("item"));
        root.appendChild(item);

        const QString questions = answers.Getobjliststr(
            QStringLiteral("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem "
                           "order by Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_guid"),
            1);
        const QString marks = proxy.Getobjliststr(
            QStringLiteral("select Zizezizidi_AssessmentItem_score from Zizezizidi_AssessmentItem "
                           "where Zizezizidi_AssessmentItem_guid in (")
                + quoted(questions)
                + QStringLiteral(") order by Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_guid"),
            1);
        const QString answerGuids = answerList(answers);
        const QString obtained = answers.Getobjliststr(
            QStringLiteral("select Zizezizidi_AssessmentItem_score from Zizezizidi_AssessmentItem "
                           "order by Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_guid"),
            1);
        const QString total = proxy.Getobjliststr(
            QStringLiteral("select Examination_Student_score from Examination_Student where Examination_Student_guid=")
                + guid,
            1);
        const QString state = proxy.Getobjliststr(
            QStringLiteral("select Examination_Student_startTime,Examination_Student_submitTime,"
                           "Examination_Student_addTime/60,Examination_Student_switcher,"
                           " Examination_Student_switcherTime,Examination_Student_isCheated,Examination_Student_force,"
                           "(case Examination_Student_electiveid when '100' then '00000000-0000-0000-0000-000000000000' "
                           "else Examination_Student_electiveid  end )Examination_Student_electiveid "
                           "from Examination_Student where Examination_Student_guid=")
                + guid,
            1);

        const QString lowered = questions.toLower();
        AppendXmlElement(doc, item, QStringLiteral("assessmentItemGuid"),
                         lowered.isEmpty() ? QStringLiteral("空的") : lowered);
        AppendXmlElement(doc, item, QStringLiteral("assessmentItemScore"), marks);
        AppendXmlElement(doc, item, QStringLiteral("answerGuids"), answerGuids);
        AppendXmlElement(doc, item, QStringLiteral("resultScore"), obtained);
        AppendXmlElement(doc, item, QStringLiteral("score"), total);
        AppendXmlElement(doc, item, QStringLiteral("state"), state);
        QDomElement ruleitem = doc.createElement(QStringLiteral("ruleitem"));
        root.appendChild(ruleitem);

        // Answer files by question; a later row of one question wins.
        QMap<QString, QVariantMap> files;
        material.Getobjectlist(QStringLiteral("select * from Zizezizidi_RUDMaterial"));
        for (const QVariantMap &row : qAsConst(material.resultlist))
            files.insert(row.value(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid")).toString(), row);
        const QMap<QString, QString> ruledocs = ruleDocuments(rules);

        const QString operations = answers.Getobjliststr(
            QStringLiteral("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem "
                           "where Zizezizidi_AssessmentItem_interactionType>3 "
                           "order by Zizezizidi_AssessmentItem_interactionType"),
            1);
        if (!operations.isEmpty()) {
            for (const QString &question : operations.split(QLatin1Char(','))) {
                QDomElement rule = doc.createElement(QStringLiteral("rule"));
                ruleitem.appendChild(rule);
                AppendXmlElement(doc, rule, QStringLiteral("contentguid"), question);
                QString file;
                const auto found = files.constFind(question);
                if (found != files.constEnd()) {
                    material.currentmap = found.value();
                    material.maptoobj();
                    file = QString::fromLatin1(material.GETcontent().trimmed().toUtf8().toBase64());
                }
                AppendXmlElement(doc, rule, QStringLiteral("contentfile"), file);
                QString xml;
                const auto rulesOf = ruledocs.constFind(question);
                if (rulesOf != ruledocs.constEnd())
                    xml = QString::fromLatin1(rulesOf.value().toUtf8().toBase64()).replace(QLatin1Char('+'),
                                                                                          QStringLiteral("%2B"));
                AppendXmlElement(doc, rule, QStringLiteral("contentxml"), xml);
            }
        }
        return doc.toString(1).remove(QStringLiteral("&#xd;"));
    } catch (...) {
        return QString(); // no trace line for this one
    }
}
