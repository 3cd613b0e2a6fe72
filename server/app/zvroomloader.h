// Publishes the served room to the HTTP request handlers: the room's
// candidates from proxy.db (student objects, passwords), the teacher
// account, the school name, the client-link port, the exam-control settings
// and the running batch. The least form of the synchronisation's student
// loading, run by the main window when it starts serving the room; a later
// run replaces the whole room. GUI thread.
#pragma once

#include <QString>

class QObject;
class ZvExamStateSlot;

namespace ZvRoomLoader {

struct Account
{
    QString code;
    QString passwd;
    int linkport = 5555;
};

// Student objects become children of owner (its earlier children of that
// class are deleted after the new room is published). Returns the number of
// candidates published.
int load(const Account &account, QObject *owner, ZvExamStateSlot *slot);

} // namespace ZvRoomLoader
