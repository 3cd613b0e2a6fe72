// Support object of the room set-up pages. So far only what the main
// window's construction needs: the link back to the main window.
#pragma once

#include <QObject>

class MainWindow;

class tzvPageConfig : public QObject
{
    Q_OBJECT

public:
    explicit tzvPageConfig(QObject *parent = nullptr);

    MainWindow *mainwindow = nullptr; // not owned
};
