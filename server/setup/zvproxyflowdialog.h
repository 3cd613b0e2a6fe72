// The room set-up and data-synchronisation wizard, in the frameless frame.
// So far only what the main window's construction needs: the frame and the
// link back to the main window.
#pragma once

#include "tzvparentdialog.h"

#include <functional>

class MainWindow;

class ZvproxyflowDialog : public TZVParentDialog
{
    Q_OBJECT

public:
    explicit ZvproxyflowDialog(QWidget *parent = nullptr);

    void initwindow();
    // The confirmation page: account, password and central address shown,
    // the account fixed. Returns resulttext: "loginsuccess" when confirmed
    // and the login with the central service (login) succeeded, "config"
    // for 重新配置, unchanged when closed; a failed login shows its text and
    // keeps the page open. Without a display to answer on
    // (ZV_ROOM_CONFIRM=1, the headless demo) it confirms at once: the login
    // runs, and when it fails the room is served from its stored settings
    // (the main window logs the failure).
    QString showconfirmpage();

    // The login with the central service: the time exchange and the node
    // choice; false with the text to show. Set by the main window.
    std::function<bool(const QString &account, const QString &password, const QString &address, QString *error)>
        login;

    MainWindow *mainwindow = nullptr; // not owned
    QString username;
    QString password;
    QString serverurl;
    QString resulttext;
};
