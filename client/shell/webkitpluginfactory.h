// A plug-in factory serving web-page plug-ins from the plug-in libraries in
// the folder "plugins" (loaded once, on the first listing). No page installs it.
#pragma once

#include <QList>
#include <QWebPluginFactory>
#include <QtPlugin>

class WebKitPluginInterface
{
public:
    virtual ~WebKitPluginInterface() = default;
    virtual QList<QWebPluginFactory::Plugin> plugins() const = 0;
    virtual QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                            const QStringList &argumentValues) const = 0;
};

#define WebKitPluginInterface_iid "cn.norvel.jq.WebKitPluginInterface/1.0"
Q_DECLARE_INTERFACE(WebKitPluginInterface, WebKitPluginInterface_iid)

class webkitpluginfactory : public QWebPluginFactory
{
    Q_OBJECT

public:
    explicit webkitpluginfactory(QObject *parent = nullptr);

    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

private:
    mutable QList<QList<Plugin>> m_pluginLists;
    mutable QList<WebKitPluginInterface *> m_interfaces;
};
