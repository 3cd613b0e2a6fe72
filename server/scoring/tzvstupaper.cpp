#include "tzvstupaper.h"

#include "tzvmodelparent.h"
#include "zvcrashguard.h"

TZvStupaper::TZvStupaper(QObject *parent)
    : QThread(parent)
{
}

void TZvStupaper::run()
{
    if (mode != QLatin1String("getagenturl"))
        return;
    zvGuardedVoid("TZvStupaper", "run", [&] {
        result.clear();
        tzvmodelparent caller; // this thread's, for its HTTP call
        for (const QString &candidate : qAsConst(urllist)) {
            // One "/" between the address and the probe's name.
            QString base = candidate;
            while (base.endsWith(QLatin1Char('/')))
                base.chop(1);
            const QString reply = caller.httpgetdata(base + QStringLiteral("/ConnectTest"), QString(), 1, kProbeTimeoutMs);
            if (reply.contains(QLatin1String(kNodeMarker))) {
                result = candidate.endsWith(QLatin1Char('/')) ? candidate : candidate + QLatin1Char('/');
                break;
            }
        }
    });
    emit quitloop();
}
