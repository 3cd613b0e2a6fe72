// The teacher chain: pages and endpoints under /teacher/.
#include "chttpdispatch_p.h"

void zvTeacherChain(CHttpIoContext *c, ZvDispatch &d)
{
    if (d.target.contains(".html")) {
        QString path = QString::fromUtf8(d.target.mid(1));
        const int question = path.indexOf(QLatin1Char('?'));
        if (question >= 0)
            path.truncate(question);
        QString name = path.mid(qMax(0, path.lastIndexOf(QLatin1Char('/'))));
        c->HttpSendstr(c->readpagefile(name).toUtf8(), d.keepalive);
        return;
    }
    // The teacher endpoints are not served yet.
    c->HttpSendError("404", "NOT FOUND", false);
}

