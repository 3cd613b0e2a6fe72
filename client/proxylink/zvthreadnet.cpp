#include "zvthreadnet.h"

#include "zvcommon.h"
#include "zvcookiejar.h"
#include "zvdownnetworkaccessmanager.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

QNetworkAccessManager *zvThreadDownManager()
{
    if (commonInstance && commonInstance->downManager
        && commonInstance->downManager->thread() == QThread::currentThread())
        return commonInstance->downManager;
    static QThreadStorage<ZVDownNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) {
        auto *manager = new ZVDownNetworkAccessManager(nullptr);
        // The jar lives on the window's thread and is not taken over.
        if (commonInstance && commonInstance->cookieJar)
            manager->setCookieJar(commonInstance->cookieJar);
        managers.setLocalData(manager);
    }
    return managers.localData();
}

ZvBlockingReply zvBlockingRequest(const QNetworkRequest &request, int timeoutMs, const QByteArray *post,
                                  qint64 maxBytes)
{
    ZvBlockingReply result;
    QNetworkAccessManager *manager = zvThreadDownManager();
    QNetworkReply *reply = post ? manager->post(request, *post) : manager->get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (maxBytes >= 0) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
            if (received > maxBytes || total > maxBytes) {
                result.tooLarge = true;
                loop.quit();
            }
        });
    }
    if (timeoutMs > 0)
        timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    result.timedOut = !result.tooLarge && !reply->isFinished();
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (maxBytes < 0) {
        result.body = reply->readAll();
    } else if (!result.tooLarge) {
        result.body = reply->read(maxBytes + 1);
        result.tooLarge = result.body.size() > maxBytes;
        if (result.tooLarge)
            result.body.clear();
    }
    result.ok = !result.tooLarge && reply->isFinished() && result.error == QNetworkReply::NoError;
    // Nothing the abort emits reaches the result any more.
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
    return result;
}

QString zvUtf8UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}
