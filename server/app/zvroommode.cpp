#include "zvroommode.h"

#include "zvproxyflowdialog.h"

#include <QUrl>

namespace ZvRoomMode {

QString localAddress(const QString &configured, const QStringList &machineAddresses, int port,
                     const QString &fallback)
{
    for (const QString &address : machineAddresses) {
        if (!address.isEmpty() && configured.indexOf(address) > 0) {
            return QStringLiteral("http://") + address
                   + (port == 80 ? QStringLiteral("/") : QStringLiteral(":%1/").arg(port));
        }
    }
    return QStringLiteral("http://") + fallback + QStringLiteral(":%1/").arg(port);
}

QString teacherPageUrl(int port, const QString &username, const QString &passwd)
{
    const QString host = port == 80 ? QStringLiteral("http://127.0.0.1/") : QStringLiteral("http://127.0.0.1:%1/").arg(port);
    return ZvproxyflowDialog::teacherpage(host, username, passwd);
}

} // namespace ZvRoomMode
