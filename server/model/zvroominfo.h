// What the record classes read of the server's main window through a
// record's `mainwindow` link: the central service's base address, the room's
// school and room, the exam-control settings and the student total. The
// main window lives in a later library, so it installs a reader here at
// start-up (before the web server runs) that copies these values from its
// own members; a record asks for them with ZvRoomInfo::of(mainwindow).
#pragma once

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
    TZVExamState *examstate = nullptr; // the synchronisation's settings record; not owned
    int studenttotal = 0;  // the server-wide student total

    using Reader = std::function<ZvRoomInfo(MainWindow *)>;

    // Installs the reader (replacing an earlier one); an empty reader removes it.
    static void setReader(Reader reader);
    // The values of window; empty values without a reader or window.
    static ZvRoomInfo of(MainWindow *window);
};
