// One entry of the tool menu: acts by its type ("0" open the address in a
// new tab, "1" start a program, "2" clear the cache, "3" address settings,
// "4" start the room proxy, "addapp", "5" check one application).
#pragma once

#include <QAction>

class MainWindow;

class tzvQAction : public QAction
{
    Q_OBJECT

public:
    explicit tzvQAction(QObject *parent = nullptr);

    QString url;
    QString type;
    QString programPath;
    QString modulename;
    MainWindow *mainWindow = nullptr;

public slots:
    void OpenWebPage();
};
