#include "zipdownthread.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace ZvZip {

namespace {

const char UserAgent[] = "Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1";

bool success(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
}

// Runs the reply's event loop until it finishes or timeoutMs passed (then it is aborted).
void waitFor(QNetworkReply *reply, int timeoutMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
}

} // namespace

downthread::downthread(QObject *parent)
    : QThread(parent)
{
}

void downthread::seturl(const QString &url, qint64 start)
{
    m_url = url;
    m_start = start;
}

qint64 downthread::getfilesize()
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(m_url)};
    request.setRawHeader("User-Agent", UserAgent);
    QNetworkReply *reply = manager.head(request);
    waitFor(reply, ProbeTimeoutMs);
    m_total = 0;
    if (success(reply)) {
        const QByteArray range = reply->rawHeader("Content-Range");
        const int slash = range.indexOf('/');
        if (range.startsWith("bytes 0-0/") && slash > 0)
            m_total = range.mid(slash + 1).trimmed().toLongLong();
        else
            m_total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    }
    delete reply;
    return qMax<qint64>(0, m_total);
}

QByteArray downthread::body() const
{
    QMutexLocker locker(&m_lock);
    return m_body;
}

void downthread::cancledown()
{
    QMutexLocker locker(&m_lock);
    m_cancelled = true;
    exit(0); // ends the run's event loop
}

void downthread::readdata(qint64 received, qint64 total)
{
    Q_UNUSED(total)
    emit readdata2(received - m_mark);
    m_mark = received;
}

void downthread::run()
{
    {
        QMutexLocker locker(&m_lock);
        m_body.clear();
        m_cancelled = false;
    }
    m_mark = 0;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(m_url)};
    request.setRawHeader("Range", "bytes=" + QByteArray::number(m_start) + '-' + QByteArray::number(m_total));
    request.setRawHeader("User-Agent", UserAgent);
    QNetworkReply *reply = manager.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [this](qint64 received, qint64 total) { readdata(received, total); }, Qt::DirectConnection);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool cancelled = false;
    {
        QMutexLocker locker(&m_lock);
        cancelled = m_cancelled;
    }
    if (!cancelled && !reply->isFinished())
        loop.exec();
    if (!reply->isFinished())
        reply->abort();
    const int code = reply->error();
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray bytes = reply->readAll();
        QMutexLocker locker(&m_lock);
        m_body.append(bytes);
    }
    if (!m_networkfile.isEmpty()) {
        QFile file(m_networkfile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(code));
    }
    delete reply;
    emit downover();
}

QByteArray httpget(const QString &url, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("User-Agent", UserAgent);
    QNetworkReply *reply = manager.get(request);
    waitFor(reply, timeoutMs);
    const QByteArray body = success(reply) ? reply->readAll() : QByteArray();
    delete reply;
    return body;
}

} // namespace ZvZip
