// Support object of the room set-up pages. So far only what the main
// window's construction needs: the link back to the main window.
#pragma once

#include <QObject>
#include <QStringList>

class MainWindow;

class tzvPageConfig : public QObject
{
    Q_OBJECT

public:
    explicit tzvPageConfig(QObject *parent = nullptr);

    // Refills localiplist with this machine's IPv4 addresses (every
    // interface, 127.0.0.1 left out).
    void getlocaliplist();

    MainWindow *mainwindow = nullptr; // not owned
    QStringList localiplist;
};
