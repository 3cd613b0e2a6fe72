// tzvsyndata: the room checks before logins (CheckPaperList) and the
// exam-room record page (SaveExampaper). Both run on their caller's thread
// (SaveExampaper on an HTTP job thread) and read the published room, never
// the main window's widgets; the page goes to the desktop through the
// server host, which reports a failed write in the window and tells the
// caller why.
#include "tzvsyndata.h"

#include "tzvexamstate.h"
#include "tzvroomrecord.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvquestionstore.h"
#include "zvcrashguard.h"
#include "zvserverhost.h"
#include "zvsqltext.h"
#include "zvwebroom.h"

namespace {

const char kClass[] = "tzvsyndata";

// Two counts of one query, as "a,b"; fewer or more parts when the query failed.
QStringList twoParts(const QString &sql)
{
    tzvmodelparent reader;
    return reader.Getobjliststr(sql, 1).split(QLatin1Char(','));
}

int decimal(const QString &text)
{
    return text.toInt(); // not a number reads as 0
}

} // namespace

QString tzvsyndata::CheckPaperList()
{
    return zvGuarded(kClass, "CheckPaperList", QStringLiteral("ERR网络异常,请刷新页面重新登录。"), [&]() -> QString {
        const QSharedPointer<TZVExamState> settings = ZvWebRoom::examslot().current();
        if (settings->GETBatchActive() == 1 && exambatch().guid.isEmpty())
            return QStringLiteral("ERR请联系老师激活场次。");

        QStringList parts = twoParts(QStringLiteral(
            "select (select count(1) from Zizezizidi_Assessment where Zizezizidi_Assessment_dbstate=1) AS A,"
            "(select count(1) from RuRA_Message_Message where RuRA_Message_Message_to in "
            "('Examination_Student','Zizezizidi_RUDMaterial')) AS B"));
        if (parts.size() != 2)
            return QStringLiteral("ERR网络异常,请刷新页面重新登录。");
        if (decimal(parts.at(0)) == 0)
            return QStringLiteral("ERR请联系老师同步试卷,然后再进行登录。");
        if (decimal(parts.at(1)) > 0)
            return QStringLiteral("ERR请联系老师确认同步消息数为0,然后再进行登录。");

        parts = twoParts(QStringLiteral(
            "select (select sum(Zizezizidi_Assessment_description) from Zizezizidi_Assessment "
            "where Zizezizidi_Assessment_dbstate=1) AS A,"
            " (select count(1) from Zizezizidi_AssessmentItem where FK_Zizezizidi_Assessment_AssessmentItem_Guid in ( "
            " select Zizezizidi_Assessment_guid from Zizezizidi_Assessment where Zizezizidi_Assessment_dbstate=1))AS B "));
        if (parts.size() != 2)
            return QStringLiteral("ERR网络异常,请刷新页面重新登录。");
        if (parts.at(0) != parts.at(1))
            return QStringLiteral("ERR请联系老师清空数据重新同步,然后再进行登录。");
        // The active papers' questions of the published question store.
        if (decimal(parts.at(0)) != ZvQuestionStore::current()->AssessmentguidItemmap.size())
            return QStringLiteral("ERR请联系老师加载学生数据,然后再进行登录。");
        return QStringLiteral("+OK");
    });
}

QString tzvsyndata::SaveExampaper(tzvRoomRecord *record)
{
    const QString notSaved = QStringLiteral("ERR打印页未放到桌面,");
    return zvGuarded(kClass, "SaveExampaper", notSaved + QStringLiteral("请稍后重试。"), [&]() -> QString {
        if (!record)
            return notSaved + QStringLiteral("请稍后重试。");
        QString page;
        if (!ZvCommon::getStrFromFile(appdir + QStringLiteral("zvproxydata/printrecord.html"), page))
            page.clear();

        record->tablename = QStringLiteral("Examination_ExamBatch");
        record->Getobj(QStringLiteral("select * from Examination_ExamBatch where Examination_ExamBatch_guid=")
                       + zvSqlQuote(record->GETFK_Examination_ExamBatch_RoomRecord_Guid()));
        const QString batchname = record->currentmap.value(QStringLiteral("name")).toString();

        // Texts go into the page as text, never as markup.
        const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
        page.replace(QStringLiteral("schoolname"), room->schoolname.toHtmlEscaped());
        page.replace(QStringLiteral("machinename"), room->roomname.toHtmlEscaped());
        page.replace(QStringLiteral("machinecount"), QString::number(room->machinecount));
        page.replace(QStringLiteral("batchname"), batchname.toHtmlEscaped());
        page.replace(QStringLiteral("recordcontent"), record->GETcontent().toHtmlEscaped());

        const QString stamp = ZvWebRoom::serverTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        QString why;
        if (!ZvServerHost::instance()->SaveFileandOpen(batchname + QStringLiteral("考场记录") + stamp, page, &why))
            return notSaved + (why.isEmpty() ? QStringLiteral("请稍后重试。") : why);
        return QStringLiteral("+OK");
    });
}
