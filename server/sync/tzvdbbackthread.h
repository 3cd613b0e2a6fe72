// Push replication: one cycle per start of the thread sends the queued
// records of processdata.db's Processlist (in the program folder) to a
// backup server, one form POST each, and deletes every record that the
// backup server acknowledges with exactly "+OKBACK". A cycle ends when the
// queue is empty, after its 11th failure, or at once on a standby server,
// without a backup address, or when the backup server does not answer
// "/backserver/connect.ashx" with "+OKconnect". Nothing in the server makes
// this thread yet; its own thread runs every request.
#pragma once

#include <QString>
#include <QThread>

class TZVDbBackThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kConnectMs = 5000;
    static constexpr int kSendMs = 60000;
    static constexpr int kBatchRows = 10;
    static constexpr int kMaxFailures = 10; // the cycle ends past this many

    explicit TZVDbBackThread(QObject *parent = nullptr);

    // One synchronous request with a network manager of its own: post 1 a
    // form POST of data (as Latin-1), else a GET; timeoutMs above 0 bounds
    // the wait. The reply body up to its first zero byte as UTF-8; empty
    // after an error or the time-out; "ERR" when the call itself fails.
    QString PostBackdata(const QString &url, const QString &data, int post, int timeoutMs);

    QString backserverurl; // the backup server's address, without closing "/"; set before start
    int lastid = -1;       // the Id of the record being sent; -1: not yet read

signals:
    void showmsg(QString text);

protected:
    void run() override;

private:
    void sendcycle();
};
