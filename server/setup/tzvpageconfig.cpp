#include "tzvpageconfig.h"

#include <QHostAddress>
#include <QNetworkInterface>

tzvPageConfig::tzvPageConfig(QObject *parent)
    : QObject(parent)
{
}

void tzvPageConfig::getlocaliplist()
{
    localiplist.clear();
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address != QHostAddress(QHostAddress::LocalHost))
            localiplist << address.toString();
    }
}
