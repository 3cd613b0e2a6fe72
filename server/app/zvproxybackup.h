// A copy of the room database that has passed a row count: backproxy.db
// beside proxy.db, made again only when proxy.db has changed since the last
// copy. GUI thread (the main window's backup slot).
#pragma once

#include <QString>
#include <QStringList>

namespace ZvProxyBackup {

// stamp: the modification time of proxy.db at the last copy
// ("yyyyMMddHHmmss"), updated when a new copy is kept. Returns the
// messages for the window's panel (empty when all went well).
QStringList run(QString &stamp);

} // namespace ZvProxyBackup
