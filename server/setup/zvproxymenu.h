// The room menu object: its eleven actions and what they do. initmenu()
// makes the wizard and the actions and hands each action to the main window
// through `addaction` (the window appends it and a separator to the named
// menu). setmenustate() enables the actions that fit the server's place in
// its room (3: the room's main server; else a standby). Entries whose work
// is not in this server yet emit `message` with a text saying so. GUI
// thread only.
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
    // Enables the governed actions by the room role (3 main server, any
    // other value a standby).
    void setmenustate(int role);
    void setactionenabled(QAction *action, bool on);
    // The admission cards: 0 the short template, else the standard one.
    void printadmissioncard(int standard);

    // The texts of the two kinds of unavailable entries.
    static QString noprogramtext(const QString &program);

    MainWindow *mainwindow = nullptr; // not owned
    ZvSetupHost *host = nullptr;      // the same window, as the wizard sees it
    // The wizard of the data download and the management address; made by
    // initmenu() without a parent, deleteLater'd by the destructor.
    ZvproxyflowDialog *flowdialog = nullptr;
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
    // The about box with the version text (the window owns the dialog kind).
    void showabout();
    void changeproxy();
    // The main window's web view reloads its page.
    void reloadpage();

public slots:
    void changemain();
    void downdata();
    void cleardatabase();
    void printcard();
    void Standardprintcard();
    void setmainip();
    void refview();
    void showmainpage();
    void Aboutpage();
    void softpage();
    void studefaultActionfun();
};
