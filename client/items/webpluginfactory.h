// The plug-in factory of every exam page: each Flash object (by its type, in
// any case) gets a host of its own, an object without a URL an inert
// placeholder, any other type nothing. GUI thread.
#pragma once

#include <QWebPluginFactory>

class ZvExamWebPage;

class WebPluginFactory : public QWebPluginFactory
{
    Q_OBJECT
public:
    explicit WebPluginFactory(ZvExamWebPage *page);
    ~WebPluginFactory() override;
    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

    ZvExamWebPage *page; // the factory's Qt parent
};
