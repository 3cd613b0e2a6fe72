#include "tzvproxyconagent.h"

#include "tzvmodelparent.h"
#include "zvcrashguard.h"

#include <QStringList>

const char *const TZVProxyConAgent::kMarker = "zvexamcentral";

TZVProxyConAgent::TZVProxyConAgent(QObject *parent)
    : QThread(parent)
{
}

void TZVProxyConAgent::run()
{
    zvGuardedVoid("TZVProxyConAgent", "run", [&] {
        tzvmodelparent probe(nullptr);
        const QString marker = QString::fromLatin1(kMarker);
        for (const QString &url : urllist.split(QLatin1Char('|'))) {
            const QString reply = probe.httpgetdata(url, QString(), 1, kTimeoutMs);
            // A reply that starts with the word does not count.
            if (reply.indexOf(marker) > 0) {
                emit UpdateServerUrl(url);
                return;
            }
        }
    });
}
