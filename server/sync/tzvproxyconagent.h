// Probes candidate addresses of the central exam service: asks each in list
// order (a form POST with an empty body, 10000 ms each) and announces the
// first whose reply carries the service's marker word after its first
// character. Runs on its own thread; nothing in the server starts it yet.
#pragma once

#include <QString>
#include <QThread>

class TZVProxyConAgent : public QThread
{
    Q_OBJECT

public:
    // The word by which the central exam service's replies name it.
    static const char *const kMarker;
    static constexpr int kTimeoutMs = 10000;

    explicit TZVProxyConAgent(QObject *parent = nullptr);

    QString urllist; // full request addresses separated by "|"; set before start

signals:
    void UpdateServerUrl(QString url);

protected:
    void run() override;
};
