// The room decision's pieces that need no window: the address under which
// the student machines reach this server, and the address of the teacher
// page the main window shows. Any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace ZvRoomMode {

// The first of this machine's addresses that occurs in the configured
// address after its first character, as "http://" + address + "/" (with
// ":" + port before the "/" unless the port is 80); otherwise
// "http://" + fallback + ":" + port + "/".
QString localAddress(const QString &configured, const QStringList &machineAddresses, int port,
                     const QString &fallback);

// The local teacher page with the room account; the account's texts are
// percent-encoded so that the page receives them as they are.
QString teacherPageUrl(int port, const QString &username, const QString &passwd);

} // namespace ZvRoomMode
