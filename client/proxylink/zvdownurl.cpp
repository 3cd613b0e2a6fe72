#include "zvdownurl.h"

#include "zvcrashguard.h"
#include "zvthreadnet.h"

#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const char kUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1";

QNetworkRequest requestFor(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// The size a HEAD answer announces: "Content-Range: bytes 0-0/N", else Content-Length; -1 when none.
qint64 announcedSize(QNetworkReply *reply)
{
    const QByteArray range = reply->rawHeader("Content-Range");
    if (!range.isEmpty()) {
        const int slash = range.lastIndexOf('/');
        bool ok = false;
        const qint64 size = range.mid(slash + 1).trimmed().toLongLong(&ok);
        return ok && slash >= 0 ? size : -1;
    }
    if (reply->hasRawHeader("Content-Length")) {
        bool ok = false;
        const qint64 size = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        return ok ? size : -1;
    }
    return -1;
}

} // namespace

downthread::downthread(QObject *parent)
    : QThread(parent)
{
}

downthread::~downthread()
{
    cancledown();
    wait();
}

void downthread::cancledown()
{
    m_cancelled = true;
    QMutexLocker locker(&loopLock);
    if (loop)
        QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
}

bool downthread::waitFor(QNetworkReply *reply)
{
    QEventLoop local;
    connect(reply, &QNetworkReply::finished, &local, &QEventLoop::quit);
    {
        QMutexLocker locker(&loopLock);
        loop = &local;
    }
    if (!m_cancelled && !reply->isFinished())
        local.exec();
    QMutexLocker locker(&loopLock);
    loop = nullptr;
    return !m_cancelled && reply->isFinished();
}

qint64 downthread::probeSize(QNetworkAccessManager *manager)
{
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        QNetworkReply *reply = manager->head(requestFor(url));
        const bool done = waitFor(reply);
        const QByteArray location = reply->rawHeader("Location");
        const qint64 size = announcedSize(reply);
        const bool failed = reply->error() != QNetworkReply::NoError;
        reply->disconnect();
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
        if (!done)
            return -1;
        if (!location.isEmpty() && hop < kMaxRedirects) {
            url = url.resolved(QUrl::fromEncoded(location));
            continue;
        }
        // No usable answer (a server without HEAD): fetched without a size.
        return failed ? -1 : size;
    }
    return -1;
}

bool downthread::transfer(QNetworkAccessManager *manager, qint64 total)
{
    QFile file(filename);
    if (!file.open(startpos > 0 ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly))
        return false;
    QNetworkRequest request = requestFor(url);
    if (startpos > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(startpos) + "-"
                                          + (endpos >= 1 ? QByteArray::number(endpos) : QByteArray()));
    QNetworkReply *reply = manager->get(request);
    qint64 written = 0;
    bool whole = startpos == 0;
    bool writeFailed = false;
    auto drain = [&] {
        if (!whole && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            // The server ignored the range: the whole body replaces the file.
            whole = true;
            file.resize(0);
            file.seek(0);
            startpos = 0;
        }
        const QByteArray bytes = reply->readAll();
        if (!bytes.isEmpty()) {
            if (file.write(bytes) != bytes.size())
                writeFailed = true;
            written += bytes.size();
            emit readdata2(startpos + written);
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, drain, Qt::DirectConnection);
    if (total <= 0)
        connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64, qint64 announced) {
            if (total <= 0 && announced > 0) {
                total = startpos + announced;
                emit sizeknown(total);
            }
        });
    const bool done = waitFor(reply);
    if (done)
        drain();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = done && reply->error() == QNetworkReply::NoError && (status == 200 || status == 206)
                    && !writeFailed;
    reply->disconnect();
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
    file.close();
    const qint64 have = startpos + written;
    return ok && (total <= 0 || have >= total);
}

void downthread::run()
{
    bool complete = false;
    zvGuardedVoid("downthread", "run", [&] {
        QNetworkAccessManager *manager = zvThreadDownManager();
        qint64 total = endpos >= 1 ? endpos + 1 : -1;
        if (probe) {
            total = probeSize(manager);
            if (total >= 0)
                emit sizeknown(total);
        }
        if (!m_cancelled)
            complete = transfer(manager, total);
    });
    emit downover(complete && !m_cancelled);
}

ZvDownUrl::ZvDownUrl(QObject *parent)
    : QObject(parent)
{
}

ZvDownUrl::~ZvDownUrl()
{
    delete current; // cancels and waits
}

void ZvDownUrl::startThread(downthread *thread)
{
    current = thread;
    connect(thread, &downthread::sizeknown, this, &ZvDownUrl::sizeknown, Qt::QueuedConnection);
    connect(thread, &downthread::readdata2, this, &ZvDownUrl::overnum, Qt::QueuedConnection);
    connect(thread, &downthread::downover, this, &ZvDownUrl::thdownover, Qt::QueuedConnection);
    connect(this, &ZvDownUrl::canclethreaddown, thread, &downthread::cancledown, Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
}

void ZvDownUrl::init(const QString &address, const QString &filename)
{
    zvGuardedVoid("ZvDownUrl", "init", [&] {
        url = QUrl(address);
        auto *thread = new downthread;
        thread->url = url;
        thread->filename = filename;
        startThread(thread);
    });
}

void ZvDownUrl::Resumebrokentransfer(const QString &address, const QString &filename, qint64 startpos, qint64 endpos)
{
    zvGuardedVoid("ZvDownUrl", "Resumebrokentransfer", [&] {
        url = QUrl(address);
        totalsize = endpos > 0 ? endpos + 1 : 0;
        recvsize = base = startpos;
        auto *thread = new downthread;
        thread->url = url;
        thread->filename = filename;
        thread->startpos = startpos;
        thread->endpos = endpos;
        thread->probe = false;
        startThread(thread);
    });
}

void ZvDownUrl::cancledown()
{
    emit canclethreaddown();
}

void ZvDownUrl::sizeknown(qint64 total)
{
    totalsize = total;
    emit DownProcess(double(recvsize), double(totalsize), ownerkey);
}

void ZvDownUrl::overnum(qint64 received)
{
    if (ended)
        return;
    recvsize = received;
    emit DownProcess(double(recvsize), double(totalsize), ownerkey);
}

void ZvDownUrl::thdownover(bool done)
{
    if (current)
        current->wait();
    ended = true;
    complete = done;
    if (done && totalsize <= 0)
        totalsize = recvsize;
    emit downover(ownerkey);
}
