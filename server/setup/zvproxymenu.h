// The room menu object. So far what the start-up needs: it is made once,
// knows the main window, and initmenu() is where its actions are added.
#pragma once

#include <QObject>

class MainWindow;

class Zvproxymenu : public QObject
{
    Q_OBJECT

public:
    explicit Zvproxymenu(QObject *parent = nullptr);

    void initmenu();
    // The server version check: false only when an announced update could
    // not be fetched. No update is announced yet, so it passes.
    bool checkupdate();
    // Enables the room actions by the room state (3 main machine, else
    // standby); the room actions come with the room menu.
    void setmenustate(int state);

    MainWindow *mainwindow = nullptr; // not owned
    int roomstate = 0;                // the last room state set
};
