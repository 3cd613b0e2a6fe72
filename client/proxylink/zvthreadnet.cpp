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

ZvBlockingReply zvBlockingRequest(const QNetworkRequest &request, int timeoutMs, const QByteArray *post)
{
    ZvBlockingReply result;
    QNetworkAccessManager *manager = zvThreadDownManager();
    QNetworkReply *reply = post ? manager->post(request, *post) : manager->get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs > 0)
        timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    result.ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    result.body = reply->readAll();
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
