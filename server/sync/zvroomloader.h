// Loads the served room from proxy.db and publishes it to the request
// handlers whole: the room's candidates (one object each, shared with the
// requests that hold them), their passwords, the teacher account, the
// school, the running batch, the client-link port and the exam-control
// settings; and the module selection text and the count of candidates who
// have not started, which the papers read. The least form of the synchronisation's room summary; a later
// run replaces the whole room.
//
// Any thread: the main window loads the room at start-up, a job thread
// reloads it after a batch edit. Loads run one at a time, so a slower older
// load never publishes over a newer one. What belongs to the main window
// (its summary values) is handed to it through ZvServerHost.
#pragma once

#include <QString>

namespace ZvRoomLoader {

// The values the room takes from the main window rather than from proxy.db.
struct Account
{
    QString code;          // teacher account (client.xml username)
    QString passwd;
    int linkport = 5555;   // the TCP client link's port
    QString clientversion; // "lastversion" of config/config.xml
    QString serverip;      // the central service's base address
    QString roomguid;      // used when proxy.db holds no machine room
    QString roomname;
    QString examcode;      // the room settings' exam code
    int overridefile = 0;  // the room setting overridefile
};

// Returns the number of candidates published.
int load(const Account &account);

// Loads again with the account values of the published room.
int reload();

} // namespace ZvRoomLoader
