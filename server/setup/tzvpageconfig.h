// Support object of the room set-up pages: this machine's own IPv4
// addresses. GUI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class MainWindow;
class QHostAddress;

class tzvPageConfig : public QObject
{
    Q_OBJECT

public:
    explicit tzvPageConfig(QObject *parent = nullptr);

    // Refills localiplist: the interfaces' IPv4 addresses but 127.0.0.1;
    // when none, the host name's IPv4 addresses; when none, ZvCommon::Getip.
    // Never empty afterwards.
    void getlocaliplist();

    // The choice getlocaliplist makes from the interfaces' addresses; the
    // host-name lookup and the last fallback are asked only when needed.
    static QStringList chooseaddresses(const QList<QHostAddress> &interfaces,
                                       const std::function<QList<QHostAddress>()> &hostaddresses,
                                       const std::function<QString()> &fallback);

    MainWindow *mainwindow = nullptr; // not owned
    QStringList localiplist;
};
