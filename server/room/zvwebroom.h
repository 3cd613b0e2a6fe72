// The published room: what the request handlers read of the room while
// they serve one request: the candidates by code (roomstudentmap), their
// passwords (stupasswdmap), the teacher account, the school name, the client
// version, the client-link port, the running batch's start, plus the
// process-wide exam-control settings slot, the software-environment list and
// the server clock.
//
// The room loading publishes a new room whole (publish) from any thread; a
// job thread takes one snapshot per request (room) and keeps it while it
// serves, so a reload never changes a map while a request reads it, and a
// candidate lives as long as any snapshot or caller holds it. Candidates'
// mutable state is guarded by the student-state lock (see
// tzvexamroomstudent). The server clock is written and read under the time
// lock (ZvCommon's fifth mutex).
#pragma once

#include <QDateTime>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class QReadWriteLock;
class tzvexamroomstudent;
class TZVExamState;
class ZvExamStateSlot;

using ZvRoomStudent = QSharedPointer<tzvexamroomstudent>;

struct ZvWebRoom
{
    QMap<QString, ZvRoomStudent> roomstudentmap;         // code as stored → student
    QMap<QString, QString> stupasswdmap;                 // code as stored → lower-case password
    QString teachercode;
    QString teacherpasswd;
    QString schoolname;
    QString clientversion;  // "lastversion" of config/config.xml
    int clientport = 5555;  // the TCP client link's listening port
    QString batchstart;     // the active batch's start ("T" already a blank)
    QString serverip;       // the central service's base address, ending in "/"
    QString adminguid;      // the room account's admin guid (central templates)
    QString schoolguid;
    QString roomguid;       // the room's machine-room guid
    QString roomname;
    int machinecount = 0;
    int studenttotal = 0;   // rows of Examination_Student
    QString examcode;       // the room settings' exam code, upper case
    int overridefile = 0;   // the room setting overridefile
    // True in the room of a server still starting (before the first
    // publish) until the start-up has loaded the candidates or decided that
    // the room has none: logins are told to wait, not that the account is unknown.
    bool starting = false;

    // The published room; an empty room before the first publish.
    static QSharedPointer<const ZvWebRoom> room();
    static void publish(const ZvWebRoom &room);
    // Publishes the current room no longer starting (once the start-up's
    // room decision is made, whichever it was).
    static void markstarted();

    // The one exam-control settings holder of the process: the handlers,
    // the synchronisation and the main window read and reload this slot.
    static ZvExamStateSlot &examslot();
    // The current settings (construction values before the first load).
    QSharedPointer<TZVExamState> settings() const;

    // The student of a code: the exact key, else a key equal without regard
    // to case (codes reach the handlers in lower case). Null when absent.
    ZvRoomStudent student(const QString &code) const;

    // A student's login address, read under the student-state lock.
    static QString loginip(const tzvexamroomstudent *student);

    // The reply of getsoftlist.ashx ("+OK" at start).
    static QString softlisttext();
    static void setSoftlisttext(const QString &text);

    // The server clock, under the time lock. The main window sets it from
    // the central service's time and carries it forward every second
    // (addServerSeconds); a room load sets the machine's time while nothing
    // else has set it.
    static QDateTime serverTime();
    static void setServerTime(const QDateTime &time);
    // ZvTick::count64() when the clock was last set.
    static quint64 serverTimeSetAt();
    // Adds seconds to a set clock in one step under the lock; the clock after it.
    static QDateTime addServerSeconds(qint64 seconds);

    // The tick (ZvTick::count64()) up to which the student time step has
    // added the candidates' exam time to proxy.db; 0 while it does not count
    // (before the room is loaded and served, after the stop's last count).
    static quint64 timeCountedUntil();
    static void setTimeCountedUntil(quint64 tick);
    // Written by the step across its write and the new mark; read by a time
    // answer across its read of the stored seconds and the seconds since
    // the mark, and by a start across its write, so the two always agree.
    // Taken before any database connection.
    static QReadWriteLock &timeCountLock();
};
