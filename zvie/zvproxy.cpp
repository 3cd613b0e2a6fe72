#include "zvproxy.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <zvdrives.h>

Zvproxy::Zvproxy(QWidget *parent)
    : QWidget(parent)
{
}

Zvproxy::~Zvproxy() = default;

void Zvproxy::setpath(QString root)
{
    m_path = root + QStringLiteral("/doc/zvproxy.ini");
    // The main window installs the proxy before the root is known: read the
    // settings again now that the file can be found.
    if (m_manager)
        setproxy(m_manager);
}

void Zvproxy::setproxy(QNetworkAccessManager *manager)
{
    m_manager = manager;
    QSettings settings(m_path.isEmpty() ? QString() : ZvDrives::map(m_path), QSettings::IniFormat);
    m_proxy = std::make_unique<QNetworkProxy>(QNetworkProxy::HttpProxy);
    m_proxy->setHostName(settings.value(QStringLiteral("Proxy/setHostName")).toString());
    m_proxy->setPort(quint16(settings.value(QStringLiteral("Proxy/setPort")).toInt()));
    m_proxy->setUser(settings.value(QStringLiteral("Proxy/setUset")).toString());
    m_proxy->setPassword(settings.value(QStringLiteral("Proxy/setPassword")).toString());
    if (manager)
        manager->setProxy(*m_proxy);
}

void Zvproxy::clearproxy()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy, QString(), 0, QString(), QString()));
    m_proxy.reset();
}
