#include "zvstandbylink.h"

#include "zvsecurity.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace ZvStandbyLink {

const char *const kHeader = "X-ZV-Standby";

QString secret()
{
    return ZvSecurity::setting(QStringLiteral("standby/secret"), QString()).trimmed();
}

bool accepts(const QByteArray &head)
{
    const QByteArray own = secret().toUtf8();
    if (own.isEmpty())
        return false;
    const QByteArray name = QByteArray(kHeader).toLower() + ':';
    QByteArray presented;
    for (const QByteArray &line : head.split('\n')) {
        if (line.trimmed().toLower().startsWith(name)) {
            presented = line.trimmed().mid(name.size()).trimmed();
            break;
        }
    }
    // Compared in time independent of where the texts differ.
    unsigned char difference = presented.size() == own.size() ? 0 : 1;
    for (int i = 0; i < own.size(); ++i)
        difference |= static_cast<unsigned char>(own.at(i) ^ (i < presented.size() ? presented.at(i) : 0));
    return difference == 0;
}

Reply call(const QString &mainurl, const QString &path, int timeoutMs, bool post)
{
    Reply answer;
    const QUrl url(mainurl + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return answer;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader(kHeader, secret().toUtf8());
    if (timeoutMs <= 0)
        request.setTransferTimeout(kIdleMs);
    std::unique_ptr<QNetworkReply> reply;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply.reset(manager.post(request, QByteArray()));
    } else {
        reply.reset(manager.get(request));
    }
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs > 0)
        timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
        answer.body = reply->readAll();
        answer.ok = true;
    }
    if (!reply->isFinished())
        reply->abort();
    return answer;
}

QByteArray request(const QString &mainurl, const QString &path, int timeoutMs)
{
    return call(mainurl, path, qMax(1, timeoutMs), false).body;
}

} // namespace ZvStandbyLink
