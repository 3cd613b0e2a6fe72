#include "zvnetworkaccessmanager.h"

#include "zvcrashguard.h"

#include <QNetworkReply>

ZvNetworkAccessManager::ZvNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    connect(this, &QNetworkAccessManager::finished, this, &ZvNetworkAccessManager::zvfinished);
}

QNetworkRequest ZvNetworkAccessManager::withFixedHeaders(const QNetworkRequest &request)
{
    QNetworkRequest copy(request);
    copy.setRawHeader("User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1");
    copy.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    copy.setRawHeader("Accept-Language", "zh-cn,zh;q=0.5");
    copy.setRawHeader("Accept-Charset", "utf-8;q=0.7,*;q=0.7");
    copy.setRawHeader("Connection", "Keep-Alive");
    copy.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    return copy;
}

QNetworkReply *ZvNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                     QIODevice *outgoingData)
{
    QNetworkReply *reply = nullptr;
    try {
        reply = QNetworkAccessManager::createRequest(op, withFixedHeaders(request), outgoingData);
    } catch (...) {
        ZvCrashGuard::report("ZvNetworkAccessManager", "createRequest()");
        reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
    return reply;
}

// Nothing is freed here: a reply belongs to whoever asked for it. The web
// engine frees its own and may still read one after this signal (a page's
// alert, confirm or prompt holds its handling back until it closes); a page
// frees the content it takes over (ZvWebPage::unsupportedContent).
void ZvNetworkAccessManager::zvfinished(QNetworkReply *)
{
}
