// The room set-up and data-synchronisation wizard, in the frameless frame.
// So far only what the main window's construction needs: the frame and the
// link back to the main window.
#pragma once

#include "tzvparentdialog.h"

class MainWindow;

class ZvproxyflowDialog : public TZVParentDialog
{
    Q_OBJECT

public:
    explicit ZvproxyflowDialog(QWidget *parent = nullptr);

    void initwindow();
    // The confirmation page: account, password and central address shown,
    // the account fixed. Returns resulttext: "loginsuccess" when confirmed,
    // "config" for 重新配置, unchanged when closed. Without a display to
    // answer on (ZV_ROOM_CONFIRM=1, the headless demo) it confirms at once.
    QString showconfirmpage();

    MainWindow *mainwindow = nullptr; // not owned
    QString username;
    QString password;
    QString serverurl;
    QString resulttext;
};
