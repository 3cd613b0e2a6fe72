// Proxy settings from <root>/doc/zvproxy.ini (section Proxy: setHostName,
// setPort, setUset, setPassword), installed as an HTTP proxy on the web
// view's network access manager. The file is read again once the root path is
// known; clearproxy switches the whole program to no proxy.
#pragma once

#include <QNetworkProxy>
#include <QPointer>
#include <QWidget>

#include <memory>

class QNetworkAccessManager;

class Zvproxy : public QWidget
{
    Q_OBJECT
public:
    explicit Zvproxy(QWidget *parent = nullptr);
    ~Zvproxy() override;

    void setproxy(QNetworkAccessManager *manager);
    void clearproxy();
    const QNetworkProxy *proxy() const { return m_proxy.get(); }
    QString settingsPath() const { return m_path; }

public slots:
    void setpath(QString root);

private:
    QString m_path;
    std::unique_ptr<QNetworkProxy> m_proxy;
    QPointer<QNetworkAccessManager> m_manager;
};
