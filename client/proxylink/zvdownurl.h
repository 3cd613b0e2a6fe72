// The download engine: one ZvDownUrl carries one start of a download. Its
// transfer thread probes the address with HEAD (following at most
// kMaxRedirects redirects, relative locations resolved), learns the size
// when the answer has one, and fetches the body with GET, the whole body or
// the remaining range of a resumed download, writing it to the target file
// as it arrives (truncated for a new download, appended for a resume). A
// transfer that fails or ends short of the announced size is reported as
// failed. Sizes are 64-bit. The object and its signals live on the GUI
// thread; only downthread::run runs on the transfer thread.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>

class QEventLoop;
class QNetworkAccessManager;

class downthread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kMaxRedirects = 5;

    explicit downthread(QObject *parent = nullptr);
    ~downthread() override;

    QUrl url;
    QString filename;   // the target file
    qint64 startpos = 0; // first byte; > 0 appends to the file
    qint64 endpos = 0;   // last byte; < 1 asks for no end
    bool probe = true;  // HEAD first to learn the size and the final address

    void cancledown();
    bool cancelled() const { return m_cancelled.load(); }

signals:
    void sizeknown(qint64 total);
    void readdata2(qint64 received); // bytes written so far by this transfer
    void downover(bool complete);

protected:
    void run() override;

private:
    qint64 probeSize(QNetworkAccessManager *manager);
    bool transfer(QNetworkAccessManager *manager, qint64 total);
    bool waitFor(class QNetworkReply *reply);

    std::atomic<bool> m_cancelled{false};
    QMutex loopLock;
    QEventLoop *loop = nullptr;
};

class ZvDownUrl : public QObject
{
    Q_OBJECT
public:
    explicit ZvDownUrl(QObject *parent = nullptr);
    ~ZvDownUrl() override;

    // A new download of url into filename: probe, then the whole body.
    void init(const QString &url, const QString &filename);
    // Appends the bytes from startpos to endpos (<= 0: to the end) of url to filename, without a probe.
    void Resumebrokentransfer(const QString &url, const QString &filename, qint64 startpos, qint64 endpos);
    void cancledown();

    QUrl url;
    qint64 totalsize = 0; // 0 while not known
    qint64 recvsize = 0;  // bytes in the file
    bool complete = false;
    bool ended = false;
    int ownerkey = 0;

signals:
    void DownProcess(double received, double total, int key);
    void downover(int key);
    void canclethreaddown();

private slots:
    void sizeknown(qint64 total);
    void overnum(qint64 received);
    void thdownover(bool done);

private:
    void startThread(downthread *thread);
    downthread *current = nullptr; // owned
    qint64 base = 0;               // bytes in the file before this transfer
};
