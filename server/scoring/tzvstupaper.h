// A short-lived job thread. Its one job, "getagenturl", finds the first
// answering central-service node of urllist: each candidate in turn gets an
// empty POST to <candidate>/ConnectTest (10 s at most), and the first whose
// reply holds the node marker becomes result, with a trailing "/". The
// creator connects quitloop() (emitted once, when the job has ended) before
// it starts the thread, waits for it and reads result afterwards.
//
// The main window also keeps one as its child that it never starts.
#pragma once

#include <QStringList>
#include <QThread>

class TZvStupaper : public QThread
{
    Q_OBJECT

public:
    // The text every service node puts into its answer to the probe.
    static constexpr const char *kNodeMarker = "VIREROVE";
    static constexpr int kProbeTimeoutMs = 10000;

    explicit TZvStupaper(QObject *parent = nullptr);

    QString mode;       // the job word, set before the start
    QStringList urllist; // candidate node addresses, in the order to try
    QString result;     // written by run before quitloop()

signals:
    void quitloop();

protected:
    void run() override;
};
