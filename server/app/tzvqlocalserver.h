// Listening end of the single-instance channel "zazizevovid". A second start
// connects, writes its last argument and leaves once this instance has
// answered; every connection makes the running instance show its main
// window. GUI thread only.
#pragma once

#include <QObject>

class QLocalServer;

extern const char zvSingleInstanceName[]; // "zazizevovid"
extern const char zvSingleInstanceAnswer[]; // written to every connection at once

class TZVQLocalServer : public QObject
{
    Q_OBJECT

public:
    explicit TZVQLocalServer(QObject *parent = nullptr);

    bool islistening() const;

signals:
    void showmainwindow();

public slots:
    void newLocalSocketConnection();

private:
    QLocalServer *server; // child
};
