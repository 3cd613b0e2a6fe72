// The student chain: pages and endpoints under /student/, tied to the
// candidate's login address. The paper endpoints hand over to the running
// server's synchronisation object.
#include "chttpdispatch_p.h"

#include "tzvexamroomstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvsqltext.h"
#include "zvtablepool.h"
#include "zvwebroom.h"

#include <QMutexLocker>

namespace {

// The student endpoints in the order their names are tested.
const char *const kStudentNames[] = {
    "Getstudenttime.ashx", "/studentindex.html", "getFilexml.ashx",    "/viewpaper.html",
    "/createpaper.ashx",   "bindpaper.ashx",     "/paper.html",        "getpaperdata.ashx",
    "commitpaper.ashx",    "GetScore.ashx",      "score.html",         "checkpaperstate.ashx",
    "/getquestionsize.ashx",
};

// getFilexml.ashx: the score table of one operation question.
void scoreDetail(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const auto question = d.formParams.constFind(QStringLiteral("questionguid"));
    tzvsyndata *syndata = tzvsyndata::serverinstance();
    if (question == d.formParams.constEnd() || !syndata) {
        c->sendresultjson(QStringLiteral("ERR"), d.keepalive);
        return;
    }
    c->sendresultjson(syndata->getFilexml(question.value(), student->dbpath), d.keepalive);
}

// /createpaper.ashx: the first paper request binds the candidate to the
// calling machine, narrows the paper to the chosen module and starts the exam.
void createPaper(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    if (student->Getstate() >= 2) {
        c->HttpSendstr(QStringLiteral("ERR你已交卷成功，不允许重复登录。").toUtf8(), d.keepalive);
        return;
    }
    const QString caller = QString::fromUtf8(c->GetIp());
    {
        QMutexLocker state(&commoninstance->statemutex);
        if (student->loginip.isEmpty())
            student->loginip = caller;
    }
    const auto module = d.queryParams.constFind(QStringLiteral("electiveid"));
    const QString electiveid = module == d.queryParams.constEnd() ? QStringLiteral("100") : module.value();
    tzvsyndata *syndata = tzvsyndata::serverinstance();
    const QString reply = syndata ? syndata->Createpaper(student, electiveid) : QStringLiteral("ERR试卷正在生成请稍后。");

    QString sql = QStringLiteral("update Examination_Student set ");
    if (student->Getstate() == 0)
        sql += QStringLiteral("Examination_Student_dbstate=1,");
    sql += QStringLiteral(" Examination_Student_loginip=") + zvSqlQuote(caller)
           + QStringLiteral(" where Examination_Student_code=") + zvSqlQuote(student->usercode);
    tzvmodelparent *table = ZvTablePool::GetObj(QStringLiteral("0"));
    table->databasename = QStringLiteral("proxy.db");
    QString where;
    const bool stored = table->updatesql(sql, where);
    ZvTablePool::InsertObj(QStringLiteral("0"), table);
    if (!stored) {
        {
            QMutexLocker state(&commoninstance->statemutex);
            student->loginip.clear();
        }
        c->HttpSendstr(QStringLiteral("ERR初始化学生状态失败请重试。").toUtf8(), d.keepalive);
        return;
    }
    bool started = false;
    {
        QMutexLocker state(&commoninstance->statemutex);
        if (student->state == 0) {
            student->state = 1;
            started = true;
        }
    }
    if (started)
        tzvsyndata::lowerstunotstarted();
    c->HttpSendstr(reply.toUtf8(), d.keepalive);
}

// getpaperdata.ashx: the candidate's paper as JSON.
void paperData(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const auto module = d.queryParams.constFind(QStringLiteral("electiveid"));
    const int electiveid = module == d.queryParams.constEnd() ? 10 : module.value().toInt();
    tzvsyndata *syndata = tzvsyndata::serverinstance();
    const QString paper = syndata ? syndata->madestuhtml(student, electiveid) : QStringLiteral("ERR");
    if (paper.startsWith(QLatin1String("ERR")))
        c->HttpSendstr(QStringLiteral("获取试卷出错,请关闭JQ重新登录").toUtf8(), d.keepalive);
    else
        c->HttpSendstr(paper.mid(3).toUtf8(), d.keepalive);
}

} // namespace

void zvStudentChain(CHttpIoContext *c, ZvDispatch &d, const ZvParamMap &params)
{
    const ZvRoomStudent held = c->requestroom()->student(d.usercode);
    tzvexamroomstudent *student = held.data();
    if (!student) {
        c->HttpSendstr("ERR", d.keepalive);
        return;
    }
    const QString bound = ZvWebRoom::loginip(student);
    if (!bound.isEmpty() && bound != QString::fromUtf8(c->GetIp())) {
        c->HttpSendstr((QStringLiteral("ERR请在IP地址为") + bound + QStringLiteral("的机器上面进行作答。")).toUtf8(),
                       d.keepalive);
        return;
    }
    QString accumulator;
    for (const char *name : kStudentNames) {
        if (!d.target.contains(name))
            continue;
        if (qstrcmp(name, "/studentindex.html") == 0) {
            accumulator = c->makestudentindex(d.usercode, student);
            c->HttpSendstr(accumulator.toUtf8(), d.keepalive);
            return;
        }
        if (qstrcmp(name, "getFilexml.ashx") == 0) {
            scoreDetail(c, d, student);
            return;
        }
        if (qstrcmp(name, "/createpaper.ashx") == 0) {
            createPaper(c, d, student);
            return;
        }
        if (qstrcmp(name, "getpaperdata.ashx") == 0) {
            paperData(c, d, student);
            return;
        }
        break; // the other endpoints are not served yet: the chain's common end
    }
    if (CHttpIoContext::paramvalue(params, QStringLiteral("action")).isEmpty()
        || CHttpIoContext::paramvalue(params, QStringLiteral("questionguid")).isEmpty()) {
        c->HttpSendstr(QStringLiteral("ERR参数出错").toUtf8(), d.keepalive);
        return;
    }
    c->HttpSendstr(accumulator.toUtf8(), d.keepalive);
}
