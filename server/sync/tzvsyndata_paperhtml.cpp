// tzvsyndata: the answered paper of a candidate and its question blocks.
// showstupaper reads the candidate's answer database (never writes it: the
// sizes of the uploaded answer files are read in the query) and hands the
// rows to the section writer, which reads one snapshot of the question
// store. Any thread; no lock. Guids, answers and names go into the HTML
// escaped for their place; question content is the authored HTML.
#include "tzvsyndata.h"

#include "tzvassessmentitem.h"
#include "tzvexamroomstudent.h"
#include "tzvoption.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvhtmltext.h"
#include "zvquestionstore.h"
#include "zvquestiontypes.h"
#include "zvwebroom.h"

#include <QFileInfo>

#include <algorithm>

using ZvHtmlText::escaped;
using ZvHtmlText::scriptArgument;

namespace {

const char kClass[] = "tzvsyndata";

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every question of the answer database by type, then guid; an operation
// question's answer is the size of its answer file (NULL without one).
const char kPaperRows[] =
    "select Zizezizidi_AssessmentItem_guid as Zizezizidi_AssessmentItem_guid,"
    "case when Zizezizidi_AssessmentItem_interactionType>3 then "
    "(select Zizezizidi_RUDMaterial_size from Zizezizidi_RUDMaterial where "
    "Zizezizidi_RUDMaterial.FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid="
    "Zizezizidi_AssessmentItem.Zizezizidi_AssessmentItem_guid) "
    "else Zizezizidi_AssessmentItem_answer end as Zizezizidi_AssessmentItem_answer,"
    "Zizezizidi_AssessmentItem_score as Zizezizidi_AssessmentItem_score "
    "from Zizezizidi_AssessmentItem "
    "order by Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_guid";

QString pointsText(double points)
{
    return QString::number(points, 'g', 6);
}

} // namespace

QString tzvsyndata::showstupaper(QString code)
{
    return zvGuarded(kClass, "showstupaper", QString(), [&]() -> QString {
        const ZvRoomStudent student = ZvWebRoom::room()->roomstudentmap.value(code); // the exact code
        if (!student)
            return text("ERR没有学生");
        const QString database = student->dbpath; // empty for a guid that is no guid
        if (database.isEmpty() || !QFileInfo::exists(appdir + database))
            return text("ERR学生试卷待上传");

        tzvAssessmentItem item;
        item.databasename = database;
        item.Getobjectlist(QLatin1String(kPaperRows));
        QStringList guids;
        QStringList answers;
        QMap<QString, float> scores;
        for (const QVariantMap &row : qAsConst(item.resultlist)) {
            const QString guid = row.value(QStringLiteral("guid")).toString();
            guids << guid;
            answers << row.value(QStringLiteral("answer")).toString();
            scores.insert(guid, row.value(QStringLiteral("score")).toString().toFloat());
        }
        // Like an empty guid list: nothing of the paper to show.
        if (guids.isEmpty())
            guids << QString();
        return questionsections(&item, guids, answers, 2, scores);
    });
}

QString tzvsyndata::madequestionhtml(tzvAssessmentItem *item, QString studentguid, int mode, QMap<QString, float> scores)
{
    Q_UNUSED(studentguid) // the blocks do not name the candidate
    return zvGuarded(kClass, "madequestionhtml", QString(), [&]() -> QString {
        if (!item)
            return QString();
        return questionsections(item, item->liststr1.split(QLatin1Char(','), Qt::KeepEmptyParts),
                                item->liststr2.split(QStringLiteral("||"), Qt::KeepEmptyParts), mode, scores);
    });
}

QString tzvsyndata::questionsections(tzvAssessmentItem *item, const QStringList &guids, const QStringList &answers,
                                     int mode, const QMap<QString, float> &scores)
{
    const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
    tzvOption options;
    QByteArray page;
    QByteArray section;
    int previous = 0;
    QList<float> points; // of the questions of the open section

    // The title takes the section's own points: per question and in total
    // when its questions are worth the same, else the total alone.
    auto closeSection = [&](int type) {
        const bool same = std::all_of(points.cbegin(), points.cend(), [&](float p) { return p == points.value(0); });
        if (same) {
            Madesectiontitle(page, section, type, points.value(0), points.size());
            return;
        }
        double total = 0;
        for (float p : qAsConst(points))
            total += double(p);
        section.prepend((QStringLiteral("<div class=\"test-title\">") + escaped(questiontypemap.value(type))
                         + text("（共") + pointsText(total) + text("分）</div>"))
                            .toUtf8());
        page.append(section);
        section.clear();
    };

    for (int i = 0; i < guids.size(); ++i) {
        const QString &guid = guids.at(i);
        const auto row = store->AssessmentguidItemmap.constFind(guid);
        if (row == store->AssessmentguidItemmap.constEnd())
            return text("ERR没找到") + guid;
        item->currentmap = row.value();
        item->maptoobj();
        const int type = item->GETinteractionType();
        if (type != previous && previous != 0) {
            closeSection(previous);
            points.clear();
        }
        previous = type;
        points << item->GETscore();

        const QString upper = item->GETguid();
        const QString answer = answers.value(i);
        section += (QStringLiteral("<div class=\"test-content\" id='") + escaped(upper) + QStringLiteral("'>")).toUtf8();
        if (type <= 2) {
            options.liststr1.clear();
            const auto rows = store->AssessmentguidOptionrowmap.constFind(upper);
            if (rows == store->AssessmentguidOptionrowmap.constEnd())
                return QStringLiteral("ERRopt") + upper + text("无法找到");
            options.liststr1 = QStringList(rows.value().keys()).join(QLatin1Char(','));
        }
        if (type >= 1 && type <= 3) {
            QString block = QStringLiteral("<p>") + QString::number(points.size()) + text("、")
                            + Replaceimgsrc(item->GETcontent()) + QStringLiteral("</p>")
                            + QStringLiteral("<a href='javascript:void(0)' class='message' onclick=\"resumepostanswer('a_")
                            + scriptArgument(upper) + QStringLiteral("')\" id='a_") + escaped(upper)
                            + text("'>网络异常,请重新提交！</a>");
            if (type == 1)
                block += singleChoicehtml(&options, item, mode, answer);
            else if (type == 2)
                block += multipleChoicehtml(&options, item, mode, answer);
            else
                block += judgmenthtml(item, mode, answer);
            section += block.toUtf8();
        } else {
            section += Controlthtml(item, answer, mode, scores.value(upper, 0.0f)).toUtf8();
        }
        section += "<div class=\"line\"></div></div>";
    }
    closeSection(previous);
    return QStringLiteral("+OK") + QString::fromUtf8(page);
}

QString tzvsyndata::Controlthtml(tzvAssessmentItem *item, QString answer, int mode, float points)
{
    return zvGuarded(kClass, "Controlthtml", QString(), [&]() -> QString {
        if (!item)
            return QString();
        const QString guid = item->GETguid();
        const QString guidAttr = escaped(guid);
        const QString guidArg = scriptArgument(guid);
        QString block = QStringLiteral("<div id='Control_") + guidAttr + QStringLiteral("'>")
                        + Replaceimgsrc(item->GETcontent()) + QStringLiteral("</div>");
        bool number = false;
        const int size = answer.toInt(&number);
        if (number && size >= 1)
            block += QStringLiteral("<div id=\"Controlsize_") + guidAttr + text("\" class=\"fb\">已上传") + escaped(answer)
                     + text("字节</div>");
        else
            block += QStringLiteral("<div id=\"Controlsize_") + guidAttr + QStringLiteral("\" class=\"fb\"></div>");
        if (mode == 1) {
            block += QStringLiteral("<div class=\"button-box\"><button class=\"start-answerbtn\" onclick=\"Setspanvalue('")
                     + guidArg + QStringLiteral("','") + scriptArgument(GetTypename(item->GETinteractionType()))
                     + QStringLiteral("','") + scriptArgument(item->GETcommitdocname())
                     + text("')\">开始答题<span></span></button>")
                     + QStringLiteral("<button class=\"again-answerbtn\" onclick=\"dlganswerNew('") + guidArg
                     + text("')\">重新作答<span></span></button></div>");
        } else if (mode == 2) {
            block += QStringLiteral("<div class=\"answer cf\"> ") + text("<p>得分：<em>")
                     + QString::number(double(points), 'f', 1)
                     + text("</em>分 <a href=\"javascript:void(0)\" onclick=\"getFilexml('") + guidArg
                     + text("')\" class=\"lookup-analysis\">查看解析</a></p>")
                     + QStringLiteral("<div class=\"showhide-analysis\" id='xml_") + guidAttr
                     + QStringLiteral("' style=\"display:none\"></div></div>") + QStringLiteral("<div id='xml_")
                     + guidAttr + QStringLiteral("' style=\"display:none\"></div>");
        }
        return block;
    });
}
