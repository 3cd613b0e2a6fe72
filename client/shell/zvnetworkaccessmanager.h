// The network manager of every web page: fixed request headers and the disk
// cache preferred. Its replies are freed by whoever asked for them. GUI thread.
#pragma once

#include <QNetworkAccessManager>

class ZvNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit ZvNetworkAccessManager(QObject *parent = nullptr);

    // The five fixed headers and PreferCache on a copy of request.
    static QNetworkRequest withFixedHeaders(const QNetworkRequest &request);

public slots:
    void zvfinished(QNetworkReply *reply);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
