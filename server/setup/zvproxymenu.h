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

    MainWindow *mainwindow = nullptr; // not owned
};
