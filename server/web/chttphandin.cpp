// The hand-in and the teacher's commands for one candidate, as the HTTP
// context runs them for a request: the work is ZvHandInDesk's; its outcome
// message becomes the context's message for the dispatcher.
#include "chttpiocontext.h"

#include "zvhandindesk.h"

const char CHttpIoContext::kHandInInDoubt[] = "交卷结果尚未确认(数据库读写出错),请稍后再试。";

void CHttpIoContext::settlehandin(tzvexamroomstudent *student)
{
    ZvHandInDesk::settlehandin(student);
}

bool CHttpIoContext::markforevaluation(tzvexamroomstudent *student, const QString &code)
{
    ZvHandInDesk desk;
    const bool done = desk.markforevaluation(student, code);
    message = desk.message;
    return done;
}

bool CHttpIoContext::getpaperscore(tzvexamroomstudent *student, float &score)
{
    ZvHandInDesk desk;
    const bool done = desk.getpaperscore(student, score);
    message = desk.message;
    return done;
}

bool CHttpIoContext::WriteMestoproxydb(tzvexamroomstudent *student, const QString &score)
{
    ZvHandInDesk desk;
    const bool done = desk.WriteMestoproxydb(student, score);
    message = desk.message;
    return done;
}

bool CHttpIoContext::quitandcommitpaper(const QString &code, tzvexamroomstudent *student, int kind,
                                        const QString &push)
{
    ZvHandInDesk desk;
    const bool done = desk.quitandcommitpaper(code, student, kind, push);
    message = desk.message;
    return done;
}
