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

    MainWindow *mainwindow = nullptr; // not owned
};
