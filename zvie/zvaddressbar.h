// The strip above the page: back, forward, refresh, the address field and the
// home button. It keeps the reported web addresses and shows one of them when
// the candidate goes back or forward.
#pragma once

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "zvproxy.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;

class ZvAddressBar : public QWidget
{
    Q_OBJECT
public:
    explicit ZvAddressBar(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    const QStringList &addresses() const { return m_addresses; }
    int position() const { return m_position; }
    int count() const { return m_count; }

signals:
    void go(QUrl address);
    void back();
    void forward();
    void homePage();
    void srefeshpage();

public slots:
    void handleGoToSite();
    void changeUrl(QUrl address);
    void change(QString text);
    void setpath(QString root);
    void countminus();
    void countplus();
    void testproxy();

private:
    QLineEdit *m_field;
    QPushButton *m_home;
    QPushButton *m_back;
    QPushButton *m_forward;
    QPushButton *m_refresh;
    QPushButton *m_go;
    QHBoxLayout *m_layout;
    QStringList m_addresses;
    QString m_docFolder;
    int m_position = 0;
    int m_count = 0;
    Zvproxy m_proxy;
};
