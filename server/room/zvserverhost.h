// The narrow way up from the server's libraries to the program's main
// window: work that must run on the GUI thread (the scoring component's
// document hand-off, dialogs), coded messages, pages written to the
// desktop, and the room summary the window shows. The program installs its
// window's host at start-up, before the engine starts; until then (and in
// tests and headless tools) the default host answers: GUI work runs on the
// application's thread, messages go to the log, desktop pages are written
// without a dialog.
//
// Any thread. The installed host must outlive every caller (the program
// uninstalls it in its teardown after the engine and the workers stopped).
#pragma once

#include <QString>

#include <functional>

class ZvServerHost
{
public:
    virtual ~ZvServerHost();

    // The installed host, else the default one; never null.
    static ZvServerHost *instance();
    // Not owned; null puts the default host back.
    static void install(ZvServerHost *host);

    // Runs work on the GUI thread (at once when called there) and waits at
    // most timeoutMs for its end. False on a time-out: work not yet started
    // is dropped, work already running goes on to its end, so work must own
    // what it uses (capture by value or by shared pointer).
    virtual bool runOnGuiThread(std::function<void()> work, int timeoutMs);

    // A coded message of the message table in the window's message dialog;
    // "{0}" takes argument. The caller does not wait.
    virtual void showcodemessage(int code, const QString &argument);

    // Writes text as UTF-8 to <desktop>/<name>.html, replacing a file of that
    // name whole or not at all. Characters that cannot stand in a file name,
    // and leading dots, become "_". On failure answers false, shows what was
    // in the way (the desktop folder when it takes no file, read-only file
    // system included; else the file: coded message 104; the disk) and puts
    // why into *why, a sentence fit for a reply.
    bool SaveFileandOpen(const QString &name, const QString &text, QString *why = nullptr);
    // The folder SaveFileandOpen writes to.
    virtual QString desktopFolder();

    // The room was loaded and published: the window takes its summary.
    virtual void roomloaded(const QString &schoolname, const QString &roomname, int machinecount);

    // Whether the main window is shown.
    virtual bool windowVisible();

    // The addresses the teacher's state page shows: this server's own
    // address as the room settings give it, and the address of the central
    // service node in use (empty while none is chosen). Any thread.
    struct Addresses
    {
        QString local;
        QString remote;
    };
    virtual Addresses serveraddresses();
};
