// The heartbeat link of one exam in its least form: the thread that hosts it
// and the link object with the fields and signals the exam page wires. It
// holds the room server's address and the candidate, and runs no exchange
// yet; the proxy link's heartbeat replaces it behind the same names.
// The link lives on its thread; inidata() and stopcontrol() may be called
// from any thread (they are queued to the link's thread).
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class tzvmysocketthread : public QThread
{
    Q_OBJECT
public:
    explicit tzvmysocketthread(QObject *parent = nullptr);
    ~tzvmysocketthread() override;
    void exitthread() { exit(0); }
protected:
    void run() override { exec(); }
};

class tzvmysocketcomobject : public QObject
{
    Q_OBJECT
public:
    explicit tzvmysocketcomobject(QObject *parent = nullptr);

    QString host;
    int port = 5555;
    QString userid;
    QString standbyServer; // filled by the room server's command 104
    bool running = false;  // between inidata() and stopcontrol()

signals:
    void changemachinemessage(QString text);
    void showwindow(bool lost);
    void TeacherAddtime(int seconds);
    void showmsg(QString text);

public slots:
    void inidata();
    void stopcontrol();
};
