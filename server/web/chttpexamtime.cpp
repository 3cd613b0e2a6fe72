#include "chttpiocontext.h"

#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvmodelparent.h"
#include "zvcrashguard.h"
#include "zvexamtime.h"
#include "zvsqltext.h"
#include "zvtablepool.h"
#include "zvwebroom.h"

namespace {

const char kClass[] = "CHttpIoContext";
constexpr int kLeastSeconds = 10;

// A day window: both ends must parse, and now must lie strictly between.
bool inside(const QString &day, const QString &start, const QString &end, const QDateTime &now)
{
    const QString format = QStringLiteral("yyyy-M-d h:m");
    const QDateTime from = QDateTime::fromString(day + QLatin1Char(' ') + start, format);
    const QDateTime to = QDateTime::fromString(day + QLatin1Char(' ') + end, format);
    return from.isValid() && to.isValid() && from < now && now < to;
}

} // namespace

namespace ZvExamTime {

QString check(const TZVExamState &settings, const QString &batchstart, const QDateTime &now,
              const QString &usedSeconds)
{
    if (settings.timecotrol == 0) {
        const QDateTime start = QDateTime::fromString(batchstart, QStringLiteral("yyyy-M-d h:m:s"));
        if (start.isValid() && now < start)
            return QStringLiteral("ERR未到开考时间，本场时间为")
                   + start.toString(QStringLiteral("yyyy年MM月dd日 hh:mm:ss"));
    } else {
        if (now < settings.startDateTime)
            return QStringLiteral("ERR考试时间未到,考试开始时间为") + settings.startTime;
        if (settings.endDateTime < now)
            return QStringLiteral("ERR考试时间已经超过") + settings.endTime;
        const QString today = now.toString(QStringLiteral("yyyy-MM-dd"));
        if (!inside(today, settings.morningstart, settings.morningend, now)
            && !inside(today, settings.noonstart, settings.noonend, now))
            return QStringLiteral("ERR请在考试安排时间内登录");
    }
    bool number = false;
    const qint64 used = usedSeconds.trimmed().toLongLong(&number, 10);
    const qint64 whole = qint64(settings.examtime) * 60;
    qint64 remaining = whole - (number ? used : 0);
    if (!number || used == 0)
        remaining = whole + (settings.papermethod == 2 ? 60 : 0);
    if (remaining <= kLeastSeconds)
        return QStringLiteral("+OK10");
    return QStringLiteral("+OK") + QString::number(remaining);
}

QString ended()
{
    return QStringLiteral("+OK") + QString::number(kLeastSeconds);
}

} // namespace ZvExamTime

QString CHttpIoContext::checkexamtime(tzvexamroomstudent *student)
{
    return zvGuarded(kClass, "checkexamtime", QStringLiteral("ERR系统内部错误"), [&]() -> QString {
        const QSharedPointer<const ZvWebRoom> room = requestroom();
        const QSharedPointer<TZVExamState> settings = room->settings();
        tzvmodelparent *table = ZvTablePool::GetObj(QStringLiteral("0"));
        table->databasename = QStringLiteral("proxy.db");
        const QString used = table->Getobjliststr(
            QStringLiteral("select Examination_Student_remainstime from  Examination_Student where "
                           "Examination_Student_code=")
                + zvSqlQuote(student->usercode),
            1);
        ZvTablePool::InsertObj(QStringLiteral("0"), table);
        return ZvExamTime::check(*settings, room->batchstart, ZvWebRoom::serverTime(), used);
    });
}
