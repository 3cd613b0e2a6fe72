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

QByteArray request(const QString &mainurl, const QString &path, int timeoutMs)
{
    const QUrl url(mainurl + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QByteArray();
    QNetworkAccessManager manager;
    QNetworkRequest get(url);
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    get.setRawHeader(kHeader, secret().toUtf8());
    std::unique_ptr<QNetworkReply> reply(manager.get(get));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(qMax(1, timeoutMs));
    if (!reply->isFinished())
        loop.exec();
    QByteArray body;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    reply->abort();
    return body;
}

} // namespace ZvStandbyLink
