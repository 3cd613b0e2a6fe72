// tzvsyndata::madestuhtml: the paper document of getpaperdata.ashx. Runs on
// a job thread and reads the candidate's answer database afresh on every
// request, so the document carries the saved answers of that moment. The
// candidate's information map is shared by the candidate's requests: it is
// changed and copied under the student-state lock. The document is written
// by the JSON writer, so any content stays valid JSON; question and option
// content is the authored HTML.
#include "tzvsyndata.h"

#include "tzvassessmentitem.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvoption.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamstateslot.h"
#include "zvjson.h"
#include "zvwebroom.h"

#include <QMutexLocker>
#include <QVariantList>

namespace {

const char kClass[] = "tzvsyndata";
const QString kCentralImages = QStringLiteral("appcode/AssessmentItemImage/");
const QString kLocalImages = QStringLiteral("/pic/");

// The candidate's information as the client gets it, with the five keys
// this document sets; the password stays out. Fills the room loader's
// part of the map when the room was published without it.
QVariantMap userinfoOf(tzvexamroomstudent *student, TZVExamState *settings, int overridefile)
{
    QMutexLocker state(&commoninstance->statemutex);
    QVariantMap &info = student->infomap;
    if (!info.contains(QStringLiteral("usercode"))) {
        student->Stuinfoxml();
        info.insert(QStringLiteral("examtime"), QString::number(settings->examtime));
        info.insert(QStringLiteral("leasttime"), QString::number(settings->commitleasttime));
        info.insert(QStringLiteral("htmltitle"), settings->GEThtmltitle());
    }
    info.insert(QStringLiteral("dbstate"), student->state);
    info.insert(QStringLiteral("overridefile"), overridefile);
    info.insert(QStringLiteral("overridelog"), QStringLiteral("由于你在答题时有非法操作行为，本次作答结果不保存。"));
    info.insert(QStringLiteral("papermethod"), settings->papermethod);
    info.insert(QStringLiteral("port"), QString::number(ZvWebRoom::room()->clientport)); // the client link's
    QVariantMap copy = info;
    copy.remove(QStringLiteral("passwd"));
    return copy;
}

} // namespace

QString tzvsyndata::madestuhtml(tzvexamroomstudent *student, int electiveid)
{
    Q_UNUSED(electiveid) // the document is the same for every module
    return zvGuarded(kClass, "madestuhtml", QStringLiteral("ERR"), [&]() -> QString {
        if (!student)
            return QStringLiteral("ERR");
        tzvAssessmentItem items;
        items.databasename = student->dbpath;
        items.Getobjectlist(QStringLiteral("select * from Zizezizidi_AssessmentItem order by "
                                           "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid,"
                                           "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_sortID"));
        tzvOption options;
        options.databasename = student->dbpath;
        options.Getobjectlist(QStringLiteral("select * from Zizezizidi_Option order by "
                                             "FK_Zizezizidi_AssessmentItem_Option_Guid,Zizezizidi_Option_iD "));
        options.Optionlisttojson();

        const int state = student->Getstate();
        // Keys only after the hand-in, and only when the paper may be viewed.
        const bool keys = state > 1 && ZvWebRoom::examslot().current()->viewpaper != 0;
        QVariantList questions;
        for (QVariantMap row : qAsConst(items.resultlist)) {
            row.insert(QStringLiteral("content"), row.value(QStringLiteral("content")).toString().replace(kCentralImages, kLocalImages));
            const int type = row.value(QStringLiteral("interactionType")).toString().toInt();
            if (type < 3)
                row.insert(QStringLiteral("optionlist"), options.optionmap.value(row.value(QStringLiteral("guid")).toString()));
            row.insert(QStringLiteral("aamtypename"), GetTypename(type));
            if (!keys)
                row.remove(QStringLiteral("title"));
            questions.append(row);
        }

        QVariantMap document;
        if (questions.isEmpty()) {
            document.insert(QStringLiteral("data"), QStringLiteral("试题获取失败请重新登录。"));
            document.insert(QStringLiteral("result"), QStringLiteral("false"));
        } else {
            const QSharedPointer<TZVExamState> settings = ZvWebRoom::examslot().current();
            QVariantMap data = settings->paperinfo; // a copy: the published settings stay as they are
            data.insert(QStringLiteral("userinfo"), userinfoOf(student, settings.data(), ZvWebRoom::room()->overridefile));
            data.insert(QStringLiteral("questionlist"), questions);
            document.insert(QStringLiteral("data"), data);
            document.insert(QStringLiteral("result"), QStringLiteral("true"));
        }
        return QStringLiteral("+OK") + QString::fromUtf8(Serializer().serialize(document));
    });
}
