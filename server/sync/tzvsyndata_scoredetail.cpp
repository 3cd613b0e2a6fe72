// tzvsyndata::getFilexml: the score table of one operation question of a
// candidate, for getFilexml.ashx. Compares the room's rule items of the
// question (proxy.db) with the candidate's (the answer database, whose argv
// the evaluation wrote): a rule is met when both argv agree after trimming.
// Job threads, many at once; each call reads with records of its own and
// takes no lock. The stored descriptions and parameters are escaped.
#include "tzvsyndata.h"

#include "tzvrudruleitem.h"
#include "zvcrashguard.h"
#include "zvsqltext.h"

namespace {

const char kClass[] = "tzvsyndata";
const char kBusy[] = "ERR服务器忙请稍后重试。";

const char kHeader[] =
    "<p>得分详细情况如下:</p><table class=\"table\"> <thead> <tr><td width=\"20%\">知识分类</td><td>知识点</td> "
    "<td width=\"35%\">参数</td> <td >正确/错误</td><td>得分</td> </tr> </thead><tbody>";

QString cell(const QVariantMap &row, const char *key)
{
    return row.value(QLatin1String(key)).toString();
}

// The points of a met rule: its weight's share of the question's score.
QString pointsOf(int weight, int weightSum, float score)
{
    if (weightSum == 0)
        return QStringLiteral("0.00");
    return QString::number(double(weight) / double(weightSum) * double(score), 'f', 2);
}

} // namespace

QString tzvsyndata::getFilexml(QString questionguid, QString studentdb)
{
    return zvGuarded(kClass, "getFilexml", QStringLiteral("ERR"), [&]() -> QString {
        const QString question = zvSqlQuote(questionguid);
        const QString rulesOf = QStringLiteral("select * from Zizezizidi_RUDRuleItem where "
                                               "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid=")
                                + question;
        tzvRUDRuleItem room;
        room.databasename = QStringLiteral("proxy.db");
        room.Getobjectlist(rulesOf);
        tzvRUDRuleItem candidate;
        candidate.databasename = studentdb;
        candidate.Getobjectlist(rulesOf);
        candidate.Initguidmap();

        const QString totals =
            room.Getobjliststr(QStringLiteral("select (select Zizezizidi_AssessmentItem_score from Zizezizidi_AssessmentItem "
                                              "where Zizezizidi_AssessmentItem_guid=")
                                   + question
                                   + QStringLiteral(") as aa, (select sum(Zizezizidi_RUDRuleItem_weight) from "
                                                    "Zizezizidi_RUDRuleItem where "
                                                    "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid=")
                                   + question + QStringLiteral(") as bb"),
                               1);
        const QStringList parts = totals.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() != 2)
            return QString::fromUtf8(kBusy);
        const float score = parts.at(0).toFloat();   // 0 for a blank
        const int weightSum = parts.at(1).toInt();   // 0 for a blank

        QString table = QString::fromUtf8(kHeader);
        for (const QVariantMap &row : qAsConst(room.resultlist)) {
            table += QStringLiteral("<tr><td>") + cell(row, "rudSectionDescription").toHtmlEscaped()
                     + QStringLiteral("</td><td>") + cell(row, "rudItemDescription").toHtmlEscaped()
                     + QStringLiteral("</td><td>") + cell(row, "args").toHtmlEscaped() + QStringLiteral("</td>");
            QString value;
            int weight = 0;
            const auto paired = candidate.keymap.constFind(cell(row, "guid").toUpper());
            if (paired != candidate.keymap.constEnd()) {
                if (!paired.value().contains(QStringLiteral("weight")))
                    return QString::fromUtf8(kBusy);
                value = paired.value().value(QStringLiteral("argv")).toString();
                weight = paired.value().value(QStringLiteral("weight")).toString().toInt();
            }
            if (value.trimmed() == cell(row, "argv").trimmed())
                table += QStringLiteral("<td class=\"colorgreen\">正确</td><td >") + pointsOf(weight, weightSum, score)
                         + QStringLiteral("分</td></tr>");
            else
                table += QStringLiteral("<td class=\"colorred\">错误</td><td >0.0分</td></tr>");
        }
        table += QStringLiteral("</tbody></table>");
        return QStringLiteral("+OK") + table;
    });
}
