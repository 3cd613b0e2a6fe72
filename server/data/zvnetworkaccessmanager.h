// The network manager that makes requests look like a desktop browser's:
// every request through it gets the same fixed headers before it is sent.
#pragma once

#include <QNetworkAccessManager>

class ZvNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit ZvNetworkAccessManager(QObject *parent = nullptr);

public slots:
    void zvfinished(QNetworkReply *reply);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
