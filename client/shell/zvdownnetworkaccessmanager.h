// The manager of blocking calls and background transfers: the same fixed
// headers as the page manager, no cache of its own. Its cookie jar is the
// shared one (set by ZvCommon::init).
#pragma once

#include <QNetworkAccessManager>

class ZVDownNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit ZVDownNetworkAccessManager(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
