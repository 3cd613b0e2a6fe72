// The student chain: pages and endpoints under /student/, tied to the
// candidate's login address.
#include "chttpdispatch_p.h"

#include "tzvexamroomstudent.h"
#include "zvwebroom.h"

namespace {

// The student endpoints in the order their names are tested.
const char *const kStudentNames[] = {
    "Getstudenttime.ashx", "/studentindex.html", "getFilexml.ashx",    "/viewpaper.html",
    "/createpaper.ashx",   "bindpaper.ashx",     "/paper.html",        "getpaperdata.ashx",
    "commitpaper.ashx",    "GetScore.ashx",      "score.html",         "checkpaperstate.ashx",
    "/getquestionsize.ashx",
};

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
        break; // the other endpoints are not served yet: the chain's common end
    }
    if (CHttpIoContext::paramvalue(params, QStringLiteral("action")).isEmpty()
        || CHttpIoContext::paramvalue(params, QStringLiteral("questionguid")).isEmpty()) {
        c->HttpSendstr(QStringLiteral("ERR参数出错").toUtf8(), d.keepalive);
        return;
    }
    c->HttpSendstr(accumulator.toUtf8(), d.keepalive);
}

