// The tray icon of the running server: its menu shows the main window or,
// after the operator confirms, asks the window to quit (exitapp). The object
// itself is an invisible QMainWindow that only owns the icon and actions.
// GUI thread only.
#pragma once

#include <QMainWindow>

class MainWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;

class SystemTrayIcon : public QMainWindow
{
    Q_OBJECT

public:
    explicit SystemTrayIcon(QWidget *parent = nullptr);
    ~SystemTrayIcon() override;

    void initicon();
    void createmenu();

    QSystemTrayIcon *trayicon = nullptr; // child; null without a notification area
    QMenu *menu = nullptr;               // child of the desktop widget, deleted here
    QAction *exitaction = nullptr;       // child
    QAction *showaction = nullptr;       // child
    MainWindow *mainwindow = nullptr;    // the parent; not owned

signals:
    void exitapp();
    void MainRestoryService();

public slots:
    void cleardatabase();
    void quitapp();
    void RestoryService();
    void ViewLogAction();
    void DownmsgActionFun();
    void AddCacheFun();
};
