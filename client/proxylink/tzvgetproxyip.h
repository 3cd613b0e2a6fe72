// The room-server finder: describes this machine's address (read from the
// system's network interfaces and routing table) as a small XML list, asks
// the central exam service for candidate room servers and keeps the first
// candidate whose "/communication.ashx" answers "OK+". A page's request
// (GetNewProxy) runs one lookup on the finder's thread; a found server is
// announced with GetNewProxyFromthread.
#pragma once

#include "zvneighbours.h"

#include <QDomDocument>
#include <QMutex>
#include <QString>

class ZvProxyFinder : public TZVGetproxyip
{
    Q_OBJECT
public:
    // One adapter as the list describes it.
    struct Adapter {
        QString address;
        QString netmask;
        QString gateway;
    };

    explicit ZvProxyFinder(QObject *parent = nullptr);
    ~ZvProxyFinder() override;

    void iniproxy();
    static void valuetonode(QDomNode &node, QDomDocument &document, const QString &name, const QString &text);
    // The encoded list of the first adapter with a gateway (empty root without one).
    static QString iplist(const QList<Adapter> &adapters);
    // The machine's IPv4 adapters, with the default gateway where the routing table names one.
    static QList<Adapter> systemadapters();
    QString GetComputerIPList();
    // Blocking GET through the download manager (10 s); empty on error.
    static QString Gethttpservervalue(const QString &url);
    void GetproxyInformation();

    QString proxyhost = QStringLiteral("127.0.0.1");
    int proxyport = 80;
    QString centralbase; // from config/config.xml's "centralurl" when empty
    QString lookupurl;
    bool found = false; // the last lookup found a server

public slots:
    void GetNewProxy() override;

protected:
    void run() override;

private:
    QMutex lock; // one lookup at a time
};
