#include "zvdownnetworkaccessmanager.h"

#include "zvnetworkaccessmanager.h"

ZVDownNetworkAccessManager::ZVDownNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    setNetworkAccessible(QNetworkAccessManager::Accessible);
}

QNetworkReply *ZVDownNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                         QIODevice *outgoingData)
{
    return QNetworkAccessManager::createRequest(op, ZvNetworkAccessManager::withFixedHeaders(request),
                                                outgoingData);
}
