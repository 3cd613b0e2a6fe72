// Listening end of the client's single-instance channel "norveljqapp". A
// second start connects, writes its last argument and leaves; every
// connection brings the running client's window to the front. The name is
// taken over only from a client that no longer answers. GUI thread.
#pragma once

#include <QObject>

class QLocalServer;

extern const char jqSingleInstanceName[]; // "norveljqapp"

class TZVQLocalServer : public QObject
{
    Q_OBJECT

public:
    explicit TZVQLocalServer(QObject *parent = nullptr);

    bool islistening() const;
    // True when a running client listens on the channel.
    static bool clientAnswers();

signals:
    void showmainwindow();

public slots:
    void newLocalSocketConnection();

private:
    QLocalServer *server; // child
};
