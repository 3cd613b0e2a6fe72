// The package tool's download thread: one ranged GET of a URL whose body
// stays in memory for the window, which writes it. The object lives on the
// GUI thread; run() makes its own network manager and reply on the thread,
// so progress (readdata2) and the end (downover) reach the GUI thread queued.
// cancledown() may be called from the GUI thread at any time.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>

namespace ZvZip {

class downthread : public QThread
{
    Q_OBJECT
public:
    static constexpr int ProbeTimeoutMs = 10000;

    explicit downthread(QObject *parent = nullptr);

    // Before start(): the address, the bytes already on disk and where the
    // network error code of each transfer is written (network.txt).
    void seturl(const QString &url, qint64 start);
    void setnetworkfile(const QString &path) { m_networkfile = path; }

    // The total size by a HEAD request (at most ProbeTimeoutMs): the number
    // after "bytes 0-0/" in Content-Range, else Content-Length; 0 when neither.
    qint64 getfilesize();
    qint64 totalsize() const { return m_total; }

    // The body of the last run; read after downover().
    QByteArray body() const;

public slots:
    // Ends the transfer; the run then finishes and emits downover().
    void cancledown();
    // Progress of the reply: emits readdata2 with the bytes since the last call.
    void readdata(qint64 received, qint64 total);

signals:
    void readdata2(qint64 bytes);
    void downover();

protected:
    void run() override;

private:
    QString m_url;
    QString m_networkfile;
    qint64 m_start = 0;
    qint64 m_total = 0;
    qint64 m_mark = 0;
    mutable QMutex m_lock; // m_body and m_cancelled
    QByteArray m_body;
    bool m_cancelled = false;
};

// A GET on the calling thread, at most timeoutMs; the body of a 2xx reply,
// empty otherwise.
QByteArray httpget(const QString &url, int timeoutMs);

} // namespace ZvZip
