// What the dispatcher hands its chains: the request as parsed once, and
// the chains of the dispatcher, one file each (chttpteacher.cpp,
// chttpstudent.cpp, chttpbackserver.cpp). Job threads; each chain sends its
// reply itself, or none (the engine answers a request left without reply).
#pragma once

#include "chttpiocontext.h"

struct ZvDispatch
{
    QByteArray target;        // where endpoint names are sought
    QString lowered;          // target in lower case
    bool keepalive = false;
    QByteArray method;
    QString ifModifiedSince;
    ZvParamMap queryParams;
    ZvParamMap formParams;
    QString usercode;
    QString password;
    QByteArray head;          // request line and header lines
};

// The teacher pages and endpoints under /teacher/ (a teacher account).
void zvTeacherChain(CHttpIoContext *c, ZvDispatch &d);
// The student pages and endpoints under /student/ (a student account).
void zvStudentChain(CHttpIoContext *c, ZvDispatch &d, const ZvParamMap &params);
// A student endpoint's refusal with text, in the form the endpoint answers
// (JSON or plain text).
void zvStudentRefusal(CHttpIoContext *c, ZvDispatch &d, const QString &text);
// The standby server's endpoints under /backserver/.
void zvStandbyChain(CHttpIoContext *c, ZvDispatch &d);
