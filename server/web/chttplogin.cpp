// The login checks of the HTTP context: who is calling (loginuser), whether
// a student who has just logged in may enter the room (WriteMestoproxydb),
// and the exam-room student of a code (findstudent). Job threads; the room
// values come from the request's one snapshot of the published room.
#include "chttpiocontext.h"

#include "tzvexamroomstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvhandindesk.h"
#include "zvwebroom.h"

#include <string>

namespace {

const char kClass[] = "CHttpIoContext";

// The password as typed, with its %XX escapes decoded; as typed when the
// decoder refuses it.
QString decodedPassword(const QString &typed)
{
    std::string bytes = typed.toUtf8().toStdString();
    if (!ZvCommon::DecodeUrlPath(bytes))
        return typed;
    return QString::fromUtf8(bytes.c_str()); // up to the first NUL
}

} // namespace

QString CHttpIoContext::loginuser(ZvParamMap params, QString &role, QString &password)
{
    return zvGuarded(kClass, "loginuser", QStringLiteral("ERR"), [&]() -> QString {
        const QString typed = paramvalue(params, QStringLiteral("usercode"));
        password = decodedPassword(paramvalue(params, QStringLiteral("userpasswd")));
        if (typed.isEmpty())
            return QStringLiteral("ERR请输入正确的帐号");
        const QString kept = typed.trimmed();
        const QString code = kept.toLower();
        password = password.trimmed().toLower();

        const QSharedPointer<const ZvWebRoom> room = requestroom();
        // The candidates are not loaded yet: the account is not known to be unknown.
        if (room->starting)
            return QStringLiteral("ERR试卷正在生成请稍后。");
        // A room without a teacher account admits no teacher.
        if (!room->teachercode.isEmpty() && room->teachercode.toLower() == code
            && room->teacherpasswd.toLower() == password) {
            role = QStringLiteral("teacher");
            return QStringLiteral("+OK") + code;
        }
        role = QStringLiteral("student");
        auto found = room->stupasswdmap.constFind(kept);
        if (found == room->stupasswdmap.constEnd())
            found = room->stupasswdmap.constFind(code);
        if (found == room->stupasswdmap.constEnd())
            return QStringLiteral("ERR帐号不存在。");
        if (found.value().toLower() == password)
            return QStringLiteral("+OK") + code;
        return QStringLiteral("ERR密码错误。");
    });
}

QString CHttpIoContext::WriteMestoproxydb(ZvParamMap params, const QString &usercode)
{
    Q_UNUSED(params)
    return zvGuarded(kClass, "WriteMestoproxydb", QStringLiteral("ERR系统内部错误"), [&]() -> QString {
        const ZvRoomStudent held = requestroom()->student(usercode);
        tzvexamroomstudent *student = held.data();
        if (!student)
            return QStringLiteral("ERR请输入正确的帐号");
        settlehandin(student);
        if (student->handinindoubt())
            return QStringLiteral("ERR") + QString::fromUtf8(kHandInInDoubt);
        if (student->Getstate() > 1)
            return QStringLiteral("ERR你已经交卷");
        tzvsyndata *syndata = tzvsyndata::serverinstance();
        if (!syndata)
            return QStringLiteral("ERR试卷正在生成请稍后。"); // no paper source while the server starts or stops
        const QString paper = syndata->Createpapertwo(student);
        if (paper != QLatin1String("+OK"))
            return paper;
        const QString bound = ZvWebRoom::loginip(student);
        if (bound.isEmpty() || bound == QString::fromUtf8(GetIp()))
            return QStringLiteral("+OK");
        return QStringLiteral("ERR请在IP地址为") + bound + QStringLiteral("的考试机登录");
    });
}

ZvRoomStudent CHttpIoContext::findstudent(const QString &code, int create)
{
    return zvGuarded(kClass, "findstudent", ZvRoomStudent(), [&]() -> ZvRoomStudent {
        const QSharedPointer<const ZvWebRoom> room = requestroom();
        const auto found = room->roomstudentmap.constFind(code);
        if (found != room->roomstudentmap.constEnd())
            return found.value();
        if (create <= 0)
            return ZvRoomStudent();
        const ZvRoomStudent student = ZvHandInDesk::studentfromdb(code);
        if (!student)
            message = QStringLiteral("没有找到学生");
        return student;
    });
}
