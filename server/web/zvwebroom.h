// What the request handlers read of the room while they serve one request:
// the logged-in students by code (roomstudentmap), their passwords
// (stupasswdmap), the teacher account, the school name, the client version,
// the client-link port, the exam-control settings, the running batch's
// start, the software-environment list and the server clock.
//
// The main window and the synchronisation own these values; they publish
// them here whole (publish), and a job thread takes one snapshot per request
// (room), so a reload never changes a map while a request reads it. The
// server clock is written and read under the time lock (ZvCommon's fifth
// mutex). Until the synchronisation installs its paper maker, the answer
// database of a login must already exist and carry the student's mark.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <functional>

class tzvexamroomstudent;
class TZVExamState;
class ZvExamStateSlot;

struct ZvWebRoom
{
    // Student objects belong to the synchronisation; the maps only point.
    QMap<QString, tzvexamroomstudent *> roomstudentmap; // code as stored → student
    QMap<QString, QString> stupasswdmap;                 // code as stored → lower-case password
    QString teachercode;
    QString teacherpasswd;
    QString schoolname;
    QString clientversion;  // "lastversion" of config/config.xml
    int clientport = 5555;  // the TCP client link's listening port
    ZvExamStateSlot *examstate = nullptr; // the synchronisation's settings; not owned
    QString batchstart;     // the active batch's start ("T" already a blank)

    // The published room; an empty room before the first publish.
    static QSharedPointer<const ZvWebRoom> room();
    static void publish(const ZvWebRoom &room);

    // The settings of this room; a record with construction values when none.
    QSharedPointer<TZVExamState> settings() const;

    // The student of a code: the exact key, else a key equal without regard
    // to case (codes reach the handlers in lower case). Null when absent.
    tzvexamroomstudent *student(const QString &code) const;

    // A student's login address, read under the student-state lock.
    static QString loginip(tzvexamroomstudent *student);

    // The reply of getsoftlist.ashx ("+OK" at start).
    static QString softlisttext();
    static void setSoftlisttext(const QString &text);

    // The server clock, under the time lock.
    static QDateTime serverTime();
    static void setServerTime(const QDateTime &time);

    // Makes sure the student has an answer database ("+OK" or an "ERR" text).
    using PaperMaker = std::function<QString(tzvexamroomstudent *)>;
    static void setPaperMaker(PaperMaker maker);
    static QString createpapertwo(tzvexamroomstudent *student);
};
