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
    bool ok = false; // finished without an error in time
};

// timeoutMs <= 0 waits until the reply ends. post: data non-null.
ZvBlockingReply zvBlockingRequest(const QNetworkRequest &request, int timeoutMs, const QByteArray *post = nullptr);

// Text up to the first zero byte, read as UTF-8.
QString zvUtf8UpToNul(const QByteArray &bytes);
