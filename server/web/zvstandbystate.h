// What the main server knows of its standby server: the address of the
// standby's last authenticated contact (connect.ashx), the server-clock time
// of that contact, and the standby state the teacher's state page shows
// ("1" while the standby reports, "0" once its last contact is more than
// 20 seconds old). The address is also the one the TCP client link hands to
// exam clients (backserverurl).
//
// Any thread: every member is read and written under the web lock
// (ZvCommon::datamutex), which also guards backserverurl.
#pragma once

#include <QDateTime>
#include <QString>

namespace ZvStandbyState {

// A standby is forgotten this long after its last contact.
constexpr qint64 kContactMs = 20000;

struct View
{
    QString backip;     // the standby's address; empty when none reports
    QString prosystate; // "1" while a standby reports, else "0"
    QString serverstate = QStringLiteral("1");
    QDateTime backtime; // server clock at the last contact
};

// A standby at address contacted this server at the server-clock time now
// (and at the monotonic tick, ZvTick::count64(), by which its age is told).
void contact(const QString &address, const QDateTime &now);
void contact(const QString &address, const QDateTime &now, quint64 tick);

// The state as the state page shows it: a standby whose last contact is
// more than kContactMs old is forgotten first (address and backserverurl
// emptied, state "0"); with noRemote the server state becomes "0" for good.
View age(bool noRemote);

// The address a standby request must come from; empty when none reports
// (a forgotten standby must contact again).
QString address();

// Back to the start (tests).
void reset();

} // namespace ZvStandbyState
