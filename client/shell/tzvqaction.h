// One entry of the tool menu: acts by its type ("0" open the address in a
// new tab, "1" start a program, "2" clear the cache, "3" address settings,
// "4" start the room proxy, "addapp", "5" check one application). The pages
// of the application dialog and the check live in the question bank, which
// installs its entries through setFactory; this form shows nothing for them.
// GUI thread only.
#pragma once

#include <QAction>

class MainWindow;

class tzvQAction : public QAction
{
    Q_OBJECT

public:
    explicit tzvQAction(QObject *parent = nullptr);

    using Factory = tzvQAction *(*)(QObject *parent);
    static void setFactory(Factory factory);
    // The entry the menu builder makes: the installed one, else this form.
    static tzvQAction *create(QObject *parent);

    QString url;
    QString apptype;
    MainWindow *mainwindow = nullptr;
    QString programpath;
    QString modulename;

    // The address configuration page of the application dialog.
    virtual void openconfigpage() {}
    // The add-application page of the application dialog.
    virtual void openapppage() {}
    // Checks that the application described by modulename is installed.
    virtual void checkmodule() {}
    // Starts the program at path detached with one empty argument.
    static bool startprogram(const QString &path);
    // Ends the client after the cache is cleared (tests replace it).
    static void (*quitClient)();

public slots:
    void OpenWebPage();
};
