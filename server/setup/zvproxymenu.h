// The room menu object: its eleven actions and what they do. initmenu()
// makes the actions and hands each to the main window through `addaction`
// (the window appends it and a separator to the named menu). Entries whose
// work is not in this server yet, or needs an outside program that is not
// here, emit `message` with a text saying so. GUI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class MainWindow;
class QAction;
class ZvSetupHost;
class ZvproxyflowDialog;

class Zvproxymenu : public QObject
{
    Q_OBJECT

public:
    enum Menu { ToolsMenu, DataMenu, MakeMenu, HelpMenu };

    explicit Zvproxymenu(QObject *parent = nullptr);
    ~Zvproxymenu() override;

    void initmenu();
    // The server version check: false only when an announced update could
    // not be fetched or stored.
    bool checkupdate();
    // Enables the room actions by the room state (3 main machine, else
    // standby).
    void setmenustate(int state);
    void setactionenabled(QAction *action, bool on);

    // The wizard made when missing and pointed at the host; false after
    // the message when the room is not started, or after bringing forward
    // a wizard whose run is under way.
    bool readywizard(bool started);

    // The texts of the two kinds of unavailable entries.
    static QString notyettext();
    static QString noprogramtext(const QString &program);

    MainWindow *mainwindow = nullptr; // not owned
    ZvSetupHost *host = nullptr;      // the same window, as the wizard sees it
    // The data download's wizard; made on first use, deleteLater'd here.
    ZvproxyflowDialog *flowdialog = nullptr;
    int roomstate = 0;                // the last room state set
    // Set by the main window before initmenu(): appends action to menu.
    std::function<void(Menu, QAction *)> addaction;

    // Children of this object, made by initmenu().
    QAction *changemainaction = nullptr;
    QAction *resetipaction = nullptr;
    QAction *proxyaction = nullptr;
    QAction *initstateaction = nullptr;
    QAction *exceptionaction = nullptr;
    QAction *syncaction = nullptr;
    QAction *clearaction = nullptr;
    QAction *simplecardaction = nullptr;
    QAction *standardcardaction = nullptr;
    QAction *updateaction = nullptr;
    QAction *aboutaction = nullptr;

signals:
    // A text for the operator (the window shows it in its message dialog).
    void message(const QString &text);
    void showabout();
    void changeproxy();

public slots:
    void changemain();
    void resetmanagerip();
    void cleardatabase();
    void showmainpage();
    void initexamstate();
    void syncdata();
    void printcard();
    void Standardprintcard();
    void softpage();
    void printadmissioncard(int kind);
};
