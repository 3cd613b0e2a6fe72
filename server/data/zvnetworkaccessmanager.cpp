#include "zvnetworkaccessmanager.h"

#include "zvcrashguard.h"

#include <QNetworkRequest>

ZvNetworkAccessManager::ZvNetworkAccessManager(QObject *parent) : QNetworkAccessManager(parent)
{
}

void ZvNetworkAccessManager::zvfinished(QNetworkReply *)
{
}

QNetworkReply *ZvNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                     QIODevice *outgoingData)
{
    return zvGuarded("ZvNetworkAccessManager", "createRequest()", static_cast<QNetworkReply *>(nullptr), [&] {
        QNetworkRequest copy(request);
        copy.setRawHeader("User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1");
        copy.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        copy.setRawHeader("Accept-Language", "zh-cn,zh;q=0.5");
        copy.setRawHeader("Accept-Charset", "utf-8;q=0.7,*;q=0.7");
        copy.setRawHeader("Connection", "Keep-Alive");
        copy.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(op, copy, outgoingData);
    });
}
