// Background requests from any thread: the shared download manager on its
// own thread, elsewhere one manager per thread with the same fixed headers
// and the shared cookie jar. A blocking GET/POST helper waits in a local
// event loop with an optional limit.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

QNetworkAccessManager *zvThreadDownManager();

struct ZvBlockingReply {
    QByteArray body;
    bool ok = false;       // finished without an error in time (and within maxBytes)
    bool timedOut = false; // the limit passed first
    bool tooLarge = false; // more than maxBytes came or were announced; body empty
    int status = 0;        // the HTTP status, 0 without one
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// timeoutMs <= 0 waits until the reply ends. post: data non-null. maxBytes
// >= 0: the transfer ends as soon as the body passes it.
ZvBlockingReply zvBlockingRequest(const QNetworkRequest &request, int timeoutMs, const QByteArray *post = nullptr,
                                  qint64 maxBytes = -1);

// Text up to the first zero byte, read as UTF-8.
QString zvUtf8UpToNul(const QByteArray &bytes);
