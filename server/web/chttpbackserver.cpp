// The standby chain: the endpoints under /backserver/ that a standby server
// calls on its main server.
#include "chttpdispatch_p.h"

void zvStandbyChain(CHttpIoContext *c, ZvDispatch &d)
{
    // The standby endpoints are not served yet: no reply.
    Q_UNUSED(c)
    Q_UNUSED(d)
}
