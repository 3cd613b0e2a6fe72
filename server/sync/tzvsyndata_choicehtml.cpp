// tzvsyndata: the blocks of choice questions (judgement, single and multiple
// choice) and the picture paths of question texts, for the answered paper.
// Any thread; each call reads one snapshot of the question store and writes
// nothing. Guids, option ids and answers go into the HTML escaped for their
// place (ZvHtmlText); option content is the authored HTML.
#include "tzvsyndata.h"

#include "tzvassessmentitem.h"
#include "tzvoption.h"
#include "zvcrashguard.h"
#include "zvhtmltext.h"
#include "zvquestionstore.h"

#include <QDebug>

using ZvHtmlText::escaped;
using ZvHtmlText::scriptArgument;

namespace {

const char kClass[] = "tzvsyndata";

// The central picture folder as question texts name it, matched without case.
const QString kCentralSrc = QStringLiteral("src=\"appcode/assessmentitemimage/");
const QString kCheckedMark = QStringLiteral("checked=\"checked\"");

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Right answer, verdict and points under a choice block (review view).
QString answerLine(const QString &rightAnswer, bool right, float points)
{
    QString line = text("<div class=\"answer\">  <p>正确答案：<span class=\"rightanswer\">") + escaped(rightAnswer)
                   + QStringLiteral("</span> ");
    if (right)
        line += text("<span class=\"right\">回答正确</span>，得分：<em>") + QString::number(double(points), 'g', 6)
                + text("</em>分</p> </div>");
    else
        line += text("<span class=\"error\">回答错误</span>，得分：<em>0</em>分</p> </div>");
    return line;
}

QString judgementLine(const QString &guid, const char *value, const char *label, bool checked)
{
    return QStringLiteral("<li><input id=\"") + escaped(guid) + (checked ? QStringLiteral("_1") : QString())
           + QStringLiteral("\" type=\"radio\" name='singleChoice_") + escaped(guid)
           + (checked ? QStringLiteral("' checked=\"checked\" onclick=\"singleChoice('")
                      : QStringLiteral("' onclick=\"singleChoice('"))
           + scriptArgument(guid) + QStringLiteral("','") + QLatin1String(value) + QStringLiteral("')\"><label>")
           + text(label) + QStringLiteral("</label></li>");
}

// The letter of the option at position p: A, B, C, ... and the characters
// after Z beyond 26 options.
QString letterOf(int p)
{
    return QString(QChar(char16_t(u'A' + p)));
}

} // namespace

QString tzvsyndata::judgmenthtml(tzvAssessmentItem *item, int mode, QString answer)
{
    return zvGuarded(kClass, "judgmenthtml", QString(), [&]() -> QString {
        if (!item)
            return QString();
        const QString guid = item->GETguid();
        QString block = QStringLiteral("<ul>");
        block += judgementLine(guid, "T", "正确", answer == QLatin1String("T"));
        block += judgementLine(guid, "F", "错误", answer == QLatin1String("F"));
        block += QStringLiteral("</ul>");
        if (mode == 2)
            block += answerLine(item->GETanswer(), answer == item->GETanswer(), item->GETscore());
        return block;
    });
}

QString tzvsyndata::singleChoicehtml(tzvOption *options, tzvAssessmentItem *item, int mode, QString answer)
{
    return zvGuarded(kClass, "singleChoicehtml", QString(), [&]() -> QString {
        if (!options || !item)
            return QString();
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        const QString guid = item->GETguid();
        const QString right = item->GETanswer();
        const auto entry = store->AssessmentguidOptionmap.constFind(guid);
        const QStringList ids = options->liststr1.split(QLatin1Char(','), Qt::KeepEmptyParts);
        QString block = QStringLiteral("<ul>");
        QString rightLetter = QStringLiteral("A");
        for (int p = 0; p < ids.size(); ++p) {
            const QString &id = ids.at(p);
            if (entry == store->AssessmentguidOptionmap.constEnd())
                return block + QStringLiteral("</ul>");
            const auto option = entry.value().constFind(id);
            if (option == entry.value().constEnd())
                return block + QStringLiteral("</ul>");
            const QString letter = letterOf(p);
            block += QStringLiteral("<li><input id=\"") + escaped(id) + QStringLiteral("\" name=\"singleChoice_")
                     + escaped(guid) + QStringLiteral("\" type=\"radio\" ")
                     + (answer == id ? kCheckedMark : QString()) + QStringLiteral(" onclick=\"singleChoice('")
                     + scriptArgument(guid) + QStringLiteral("','") + scriptArgument(id)
                     + QStringLiteral("')\"><label>") + escaped(letter) + text("、")
                     + Replaceimgsrc(option.value().toString()) + QStringLiteral("</label></li>");
            if (id.toLower() == right)
                rightLetter = letter;
        }
        block += QStringLiteral("</ul>");
        if (mode == 2)
            block += answerLine(rightLetter, answer.toLower() == right, item->GETscore());
        return block;
    });
}

QString tzvsyndata::multipleChoicehtml(tzvOption *options, tzvAssessmentItem *item, int mode, QString answer)
{
    return zvGuarded(kClass, "multipleChoicehtml", QString(), [&]() -> QString {
        if (!options || !item)
            return QString();
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        const QString guid = item->GETguid();
        const QString right = item->GETanswer();
        const auto entry = store->AssessmentguidOptionmap.constFind(guid);
        const QStringList ids = options->liststr1.split(QLatin1Char(','), Qt::KeepEmptyParts);
        QString block = QStringLiteral("<ul>");
        QString rightLetters;
        for (int p = 0; p < ids.size(); ++p) {
            const QString &id = ids.at(p);
            if (entry == store->AssessmentguidOptionmap.constEnd())
                return block + QStringLiteral("</ul>");
            const auto option = entry.value().constFind(id);
            if (option == entry.value().constEnd())
                return block + QStringLiteral("</ul>");
            const QString letter = letterOf(p);
            block += QStringLiteral("<li><input id=\"") + escaped(id)
                     + QStringLiteral("\" type=\"checkbox\" name=\"multiple_") + escaped(guid) + QStringLiteral("\" ")
                     + (answer.contains(id) ? kCheckedMark : QString())
                     + QStringLiteral(" onclick=\"multipleChoice('") + scriptArgument(guid)
                     + QStringLiteral("')\" value='") + escaped(id) + QStringLiteral("'>") + escaped(letter)
                     + text("、") + Replaceimgsrc(option.value().toString()) + QStringLiteral("</li>");
            if (right.contains(id.toLower()))
                rightLetters += letter;
        }
        block += QStringLiteral("</ul>");
        if (mode == 2) {
            // Same length and every chosen id in the right answer: the order does not count.
            bool same = answer.size() == right.size();
            const QStringList chosen = answer.toLower().split(QLatin1Char(','), Qt::KeepEmptyParts);
            for (const QString &part : chosen)
                same = same && right.contains(part);
            block += answerLine(rightLetters, same, item->GETscore());
        }
        return block;
    });
}

QString tzvsyndata::Replaceimgsrc(QString text)
{
    return zvGuarded(kClass, "Replaceimgsrc", QString(), [&]() -> QString {
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        int from = 0;
        for (;;) {
            const int at = text.indexOf(kCentralSrc, from, Qt::CaseInsensitive);
            if (at < 0)
                return text;
            const int value = at + 5; // after src="
            const int quote = text.indexOf(QLatin1Char('"'), at + kCentralSrc.size());
            if (quote < 0)
                return text; // an attribute without its closing quote stays as authored
            const QString path = text.mid(value, quote - value);
            const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            const auto found = store->Imagefilemap.constFind(name.toUpper());
            QString file;
            if (found != store->Imagefilemap.constEnd()) {
                file = found.value();
                qDebug("who");
            } else {
                file = name + QStringLiteral(".jpg");
                qDebug("WHAT");
            }
            const QString replacement = QStringLiteral("pic/") + file.toLower();
            text.replace(value, quote - value, replacement);
            from = value + replacement.size() + 1;
        }
    });
}
