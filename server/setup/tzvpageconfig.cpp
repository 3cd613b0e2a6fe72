#include "tzvpageconfig.h"

#include "zvcommon.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

tzvPageConfig::tzvPageConfig(QObject *parent)
    : QObject(parent)
{
}

QStringList tzvPageConfig::chooseaddresses(const QList<QHostAddress> &interfaces,
                                          const std::function<QList<QHostAddress>()> &hostaddresses,
                                          const std::function<QString()> &fallback)
{
    QStringList list;
    for (const QHostAddress &address : interfaces) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address.toString() != QLatin1String("127.0.0.1"))
            list << address.toString();
    }
    if (list.isEmpty()) {
        for (const QHostAddress &address : hostaddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                list << address.toString();
        }
    }
    if (list.isEmpty())
        list << fallback();
    return list;
}

void tzvPageConfig::getlocaliplist()
{
    localiplist = chooseaddresses(
        QNetworkInterface::allAddresses(),
        [] { return QHostInfo::fromName(QHostInfo::localHostName()).addresses(); },
        [] { return ZvCommon::Getip(QString()); });
}
