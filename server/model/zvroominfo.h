// What the record classes read of the server's main window through a
// record's `mainwindow` link: the central service's base address, the room's
// school and room, the exam-control settings and the student total. The
// main window lives in a later library, so the program installs a reader
// here at start-up (before the web server runs); a record asks for the
// values with ZvRoomInfo::of(mainwindow). The reader runs on the caller's
// thread (job threads too), so it reads published values, not widgets.
#pragma once

#include <QSharedPointer>
#include <QString>

#include <functional>

class MainWindow;
class TZVExamState;

struct ZvRoomInfo
{
    QString serverip;    // central base address, ending in "/"
    QString schoolguid;  // guid of the room's school
    QString schoolname;
    QString roomname;
    QString roomguid;    // the synchronisation's machine-room guid
    QString adminguid;   // the room account's admin guid (central templates)
    QSharedPointer<TZVExamState> examstate; // the current exam-control settings; may be null
    int studenttotal = 0;  // the server-wide student total

    using Reader = std::function<ZvRoomInfo(MainWindow *)>;

    // Installs the reader (replacing an earlier one); an empty reader removes it.
    static void setReader(Reader reader);
    // The values of window; empty values without a reader or window.
    static ZvRoomInfo of(MainWindow *window);
};
