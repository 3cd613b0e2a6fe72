// Commands for one candidate (machine change, forced hand-in, cheating mark,
// extra time) and the hand-in itself. Job threads; the teacher's and the
// candidate's requests for one candidate may run at once, so the state and
// login address of the room student change only under the student-state
// lock, and of two hand-ins only the first does the work.
//
// The hand-in marks the candidate as submitted and waiting for evaluation
// (inceptASIRes 1, dbstate 2). Scoring at hand-in and the evaluation queue
// come with the paper scorer and the evaluation worker; until then every
// hand-in takes this path.
#include "chttpiocontext.h"

#include "mytcpserver.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsqltext.h"
#include "zvtablepool.h"
#include "zvwebroom.h"

#include <QMutexLocker>

namespace {

const char kClass[] = "CHttpIoContext";

bool updateStudent(const QString &assignment, const QString &code)
{
    tzvmodelparent *record = ZvTablePool::GetObj(QStringLiteral("0"));
    record->databasename = QStringLiteral("proxy.db");
    QString sql = QStringLiteral("update Examination_Student set ") + assignment
                  + QStringLiteral(" where Examination_Student_code=") + zvSqlQuote(code);
    QString where;
    const bool done = record->updatesql(sql, where);
    ZvTablePool::InsertObj(QStringLiteral("0"), record);
    return done;
}

void push(const QString &address, const QString &text)
{
    if (myTcpServer *link = myTcpServer::serverinstance())
        link->sendtoclient(address, text);
}

bool online(const QString &address)
{
    myTcpServer *link = myTcpServer::serverinstance();
    return link && !address.isEmpty() && link->isonline(address);
}

void clearLoginip(tzvexamroomstudent *student)
{
    QMutexLocker locker(&commoninstance->statemutex);
    student->loginip.clear();
}

} // namespace

bool CHttpIoContext::quitandcommitpaper(const QString &code, tzvexamroomstudent *student, int kind,
                                        const QString &pushtext)
{
    message.clear();
    return zvGuarded(kClass, "quitandcommitpaper", false, [&]() -> bool {
        const QString address = ZvWebRoom::loginip(student);
        if (kind < 4) {
            QString assignment;
            if (kind == 1)
                assignment = QStringLiteral("Examination_Student_loginip=''");
            else if (kind == 2)
                assignment = QStringLiteral("Examination_Student_force=1 ");
            else if (kind == 3)
                assignment = QStringLiteral("Examination_Student_isCheated=1 ");
            if (assignment.isEmpty() || !updateStudent(assignment, code)) {
                message = QStringLiteral("更新数据库状态失败");
                return false;
            }
            if (kind == 3) {
                message = QStringLiteral("操作成功");
                push(address, QStringLiteral("status=105,command=") + requestroom()->settings()->GETcheattitle());
                return true;
            }
        }
        if (kind <= 4) {
            const bool reached = online(address);
            if (reached)
                push(address, pushtext);
            if (kind == 1)
                clearLoginip(student);
            if (reached || kind != 2) {
                message = QStringLiteral("操作指令已发送。");
                return false;
            }
        }
        // The hand-in: one of two concurrent ones does the work.
        {
            QMutexLocker locker(&commoninstance->statemutex);
            if (student->state >= 2 && student->state <= 5) {
                message = QStringLiteral("操作指令已发送。");
                return true;
            }
            if (kind >= 5)
                student->state = 5;
        }
        const QString time = ZvWebRoom::serverTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!updateStudent(QStringLiteral("Examination_Student_inceptASIRes=1,Examination_Student_dbstate=2,"
                                          "Examination_Student_submitTime=")
                               + zvSqlQuote(time),
                           student->usercode.isEmpty() ? code : student->usercode)) {
            message = QStringLiteral("交卷失败");
            student->Setstate(1);
            return false;
        }
        student->Setstate(2);
        push(address, QStringLiteral("closesocket"));
        message = QStringLiteral("操作成功");
        return true;
    });
}
