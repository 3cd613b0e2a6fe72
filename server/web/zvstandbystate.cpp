#include "zvstandbystate.h"

#include "mytcpserver.h"
#include "zvcommon.h"
#include "zvtick.h"

#include <QMutexLocker>

namespace {

// Under the web lock.
ZvStandbyState::View g_view = [] {
    ZvStandbyState::View view;
    view.prosystate = QStringLiteral("0");
    return view;
}();
quint64 g_contactTick = 0; // monotonic ms of the last contact; 0: none

// The age is measured on the monotonic tick: the server clock may be set
// back or forward by the central time exchange. Caller holds the web lock.
void forgetStale()
{
    if (g_view.backip.isEmpty() && g_view.prosystate == QLatin1String("0"))
        return;
    const quint64 now = ZvTick::count64();
    if (g_contactTick != 0 && (now < g_contactTick || now - g_contactTick <= quint64(ZvStandbyState::kContactMs)))
        return;
    g_view.backip.clear();
    g_view.prosystate = QStringLiteral("0");
    backserverurl.clear();
    g_contactTick = 0;
}

} // namespace

namespace ZvStandbyState {

void contact(const QString &address, const QDateTime &now)
{
    contact(address, now, ZvTick::count64());
}

void contact(const QString &address, const QDateTime &now, quint64 tick)
{
    QMutexLocker locker(&commoninstance->datamutex);
    g_view.backtime = now;
    g_view.backip = address;
    g_view.prosystate = QStringLiteral("1");
    backserverurl = address;
    g_contactTick = qMax<quint64>(1, tick);
}

View age(bool noRemote)
{
    QMutexLocker locker(&commoninstance->datamutex);
    if (noRemote)
        g_view.serverstate = QStringLiteral("0");
    forgetStale();
    return g_view;
}

QString address()
{
    QMutexLocker locker(&commoninstance->datamutex);
    forgetStale();
    return g_view.backip;
}

void reset()
{
    QMutexLocker locker(&commoninstance->datamutex);
    g_view = View();
    g_view.prosystate = QStringLiteral("0");
    backserverurl.clear();
    g_contactTick = 0;
}

} // namespace ZvStandbyState
