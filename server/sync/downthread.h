// The ranged download worker: fetches one file from the central service
// into a local file, continuing a partial one.
//
// The caller sets url, filepath and fromsize (the bytes already in the
// file), asks getfilesize() for the size (a HEAD request in the caller's
// thread, at most 10 s), then start()s the thread and waits for downover().
// The thread asks for the bytes that remain ("Range: bytes=<from>-"): a
// 206 answer whose range begins at fromsize is appended, a 200 answer (the
// whole file) replaces the file, anything else leaves it as it is. What
// arrives is written in pieces of at most kBufferBytes, unbuffered (a full
// disk shows at the write, in writeerror); endsize is the file's length
// afterwards (fromsize when nothing was written), so endsize == filesize
// means the file is complete. A transfer ends when the body is complete, on
// an error, on cancledown() (any thread), or when nothing arrived for
// stallms; what arrived until then stays in the file.
//
// Every request carries the fixed browser headers (ZvNetworkAccessManager).
// The object lives in the caller's thread; readdata2() (the bytes kept
// since the last report, counted as they are read) and downover() (once
// per run) are emitted in the worker's thread, so they reach the caller's
// objects queued.
#pragma once

#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QUrl>

class downthread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kProbeMs = 10000;
    static constexpr int kStallMs = 15000;
    static constexpr qint64 kBufferBytes = 10240000;

    explicit downthread(QObject *parent = nullptr);

    // The size probe; the result in filesize (0 when unknown).
    void getfilesize();

    // Set by the caller before getfilesize() and start().
    QUrl url;
    QString filepath;
    qint64 fromsize = 0;
    int stallms = kStallMs;

    qint64 filesize = 0;   // getfilesize()
    qint64 endsize = 0;    // run(), before downover()
    int writeerror = 0;    // run(): errno of a write the file refused (-1 when it did not open); 0 none
    qint32 lastreceived = 0; // the worker's thread

signals:
    void readdata2(qint64 increment);
    void downover();
    void quitloop(); // declared for its users; never emitted

public slots:
    // Progress of the current transfer (bytes so far, the probed size):
    // emits the bytes since the last report.
    void readdata(qint64 received, qint64 total);
    // Ends the transfer; what has arrived is kept.
    void cancledown();

protected:
    void run() override;

private:
    QEventLoop waitloop; // the probe's wait, in the caller's thread
};
