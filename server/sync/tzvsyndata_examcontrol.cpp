// tzvsyndata: the exam-control downloads. Getexamstate fetches the three
// exam-control files of an administrator folder and replaces the one row of
// Examination_examrtactics in the given database, in one transaction and
// only after all three arrived (the texts bound, so quotes in them are kept
// as they are); Getpapertactics relays one paper-tactics file;
// PrintStuCard fetches the admission-card template. Caller's thread.
#include "tzvsyndata.h"
#include "tzvsyndata_p.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsyncsql.h"
#include "zvwebroom.h"
#include "tzvstudent.h"

#include <QMutexLocker>

using ZvCentral::kRequestMs;

namespace {

const char kClass[] = "tzvsyndata";
// A shorter file cannot be one of the exam-control files.
const int kMinFileChars = 100;
const int kCardTemplateMs = 30000;

} // namespace

QString tzvsyndata::Getexamstate(QString dbfile, QString folder)
{
    return zvGuarded(kClass, "Getexamstate", QStringLiteral("操作数据库失败"), [&]() -> QString {
        QMutexLocker turn(&syncmutex);
        const char *const names[] = {"examstate.xml", "paperinfo.xml", "Examknow.txt"};
        QStringList texts;
        for (const char *name : names) {
            QString reply = centralcall(QStringLiteral("appcode/EnvirConfig/DownFile"),
                                        QStringLiteral("filename=") + folder + QLatin1Char('\\') + QLatin1String(name),
                                        true, kRequestMs);
            if (!ZvCommon::CheckOkReply(reply))
                return QStringLiteral("网络异常");
            if (reply.size() < kMinFileChars)
                return QStringLiteral("网络异常下载") + QLatin1String(name) + QStringLiteral("失败");
            texts << reply;
        }
        ZvSyncSql database(dbfile);
        const bool stored = database.run(
            {{QStringLiteral("delete from Examination_examrtactics"), {}, false},
             {QStringLiteral("insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) "
                             "values(?,?,?)"),
              {texts.at(0), texts.at(1), texts.at(2)}, false}},
            "Getexamstate");
        return stored ? QStringLiteral("+OK") : QStringLiteral("操作数据库失败");
    });
}

QString tzvsyndata::Getpapertactics(QString name)
{
    return zvGuarded(kClass, "Getpapertactics", QString(), [&]() -> QString {
        QString reply = centralcall(QStringLiteral("appcode/EnvirConfig/DownXml"), QStringLiteral("filename=") + name,
                                    true, kRequestMs);
        if (!ZvCommon::CheckOkReply(reply))
            return QStringLiteral("网络异常获取") + name + QStringLiteral("策略失败");
        return QStringLiteral("+OK") + reply;
    });
}

QString tzvsyndata::PrintStuCard(QString url)
{
    return zvGuarded(kClass, "PrintStuCard", QStringLiteral("ERR代理发生异常"), [&]() -> QString {
        QString reply = httpgetdata(url + QStringLiteral("PrintCard"), QString(), 0, kCardTemplateMs);
        if (!ZvCommon::CheckOkReply(reply))
            return QStringLiteral("ERR网络异常");
        if (!mainwindow)
            return QStringLiteral("ERR代理发生异常");
        tzvStudent student;
        return student.Printadmissiontickets(reply, ZvWebRoom::serverTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    });
}
