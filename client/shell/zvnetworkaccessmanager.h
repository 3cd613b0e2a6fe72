// The network manager of every web page: fixed request headers, the disk
// cache preferred, and finished replies released at once until a page has
// entered the exam-administration site. GUI thread.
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
