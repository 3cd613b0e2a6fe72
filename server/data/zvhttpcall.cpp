#include "zvhttpcall.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

QByteArray zvHttpCall(const QString &url, const QString &body, bool post, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    std::unique_ptr<QNetworkReply> reply;
    if (post) {
        const QByteArray bytes = body.toUtf8();
        request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply.reset(manager.post(request, bytes));
    } else {
        reply.reset(manager.get(request));
    }

    // An error is followed by finished: stopping at the error itself would
    // abort a reply that is still ending, which Qt reports as misuse.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    if (timeoutMs > 0) {
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
    }
    // A reply that finished before the loop started has already emitted.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    // Only a whole reply counts: a body cut off by the time-out could pass
    // for a complete "+OK" payload.
    QByteArray result;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        result = reply->readAll();
    if (!reply->isFinished())
        reply->abort();
    return result;
}
