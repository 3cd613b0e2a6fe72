// The heartbeat link with the room server: one TCP connection on a thread of
// its own. Every heartbeat period it sends "heartbeat|<guid>" and, when the
// server answered within 5 s, "BackServerurl|<guid>"; it acts on the
// server's "status=<code>,command=<value>" answers and pushes through its
// signals. The socket and the timer are used only on the link's thread;
// inidata() and stopcontrol() called from another thread run there.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

class tzvmysocketthread : public QThread
{
    Q_OBJECT
public:
    explicit tzvmysocketthread(QObject *parent = nullptr);
    ~tzvmysocketthread() override;
    void exitthread();
protected:
    void run() override;
};

class tzvmysocketcomobject : public QObject
{
    Q_OBJECT
public:
    explicit tzvmysocketcomobject(QObject *parent = nullptr);
    ~tzvmysocketcomobject() override;

    void inidata();
    void stopcontrol();

    // Written by the page on its own thread; read by the link's thread.
    void setserverhost(const QString &host);
    void setserverport(int port);
    void setuserguid(const QString &guid);
    QString serverhost() const;
    int serverport() const; // 0 reads as 5555
    QString userguid() const;
    QString backserverurl() const;

    // The heartbeat period; tests shorten it.
    int heartbeatms = 30000;

    // One received text as messages: split at each "status=", a leading
    // piece before the first one kept as a message of its own.
    static QStringList splitmessages(const QString &text);
    // Code and value of one message; false when it has fewer than two pieces.
    static bool parsemessage(const QString &message, int &code, QString &value);

signals:
    void showwindow(bool show);
    void changemachinemessage(QString text);
    void TeacherAddtime(int seconds);
    void showmsg(QString text);

public slots:
    void networkcheck();
    void senddata();
    void readMessage();
    void ReadError(QAbstractSocket::SocketError error);

private:
    void arm();
    void stopHere();
    void handle(const QString &message);
    void write(const QString &text);

    QTcpSocket *tcpsocket = nullptr;
    QTimer *heartbeattimer = nullptr;
    mutable QMutex lock; // the members below
    QString m_serverhost;
    int m_serverport = 5555;
    QString m_userguid;
    QString m_backserverurl;
    bool busy = false;
    bool answered = false;
    bool stopped = false;
};
