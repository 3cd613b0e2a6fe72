// Two thread classes that do no work of their own. The main window makes and
// wires the message thread like the other workers and one of its slots can
// start it, but its run ends at once and it never reports; no part of the
// server makes the state thread.
#pragma once

#include <QString>
#include <QThread>

class MainWindow;

class TZVDownmsgThread : public QThread
{
    Q_OBJECT

public:
    explicit TZVDownmsgThread(QObject *parent = nullptr);

    QString serverurl;                // the central service's address, as the upload worker has it
    QString runstate;                 // MainWindow::startbasemsg starts the thread unless "START"
    MainWindow *mainwindow = nullptr; // not owned

signals:
    void showmsg(QString text);
    void Loadmater();

protected:
    void run() override;
};

class TZVUploadStuState : public QThread
{
    Q_OBJECT

public:
    explicit TZVUploadStuState(QObject *parent = nullptr);

    QString state; // "STOP"; nothing reads it

protected:
    void run() override;
};
