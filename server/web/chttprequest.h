// The parsed form of a request other than POST: method, decoded target,
// If-Modified-Since text, keep-alive hint and the query parameters, including
// those inherited from the Referer's query. Lives for one request on one job
// thread. Parameter maps hold one value per name; the last occurrence wins.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

using ZvParamMap = QMap<QString, QString>;

class CHttpRequest
{
public:
    CHttpRequest();

    static constexpr int kMaxRequest = 4096; // request text and decode area

    bool HttpParseRequest(const QByteArray &text);
    // Percent-decodes and normalises a target in place; false leaves it unchanged.
    static bool HttpDecodeURL(QByteArray &url);
    // Splits "a=1&b=2" into params (no decoding; cutting stops at a NUL byte).
    static void SplitQuery(const QByteArray &text, ZvParamMap &params);
    // The same over size bytes at data, read in place (no copy of the text:
    // only the names and values are made); with dropPlus, a '+' right before
    // a '&' is dropped (the form rule); names in skip are left out.
    static void SplitPieces(const char *data, qint64 size, bool dropPlus, ZvParamMap &params,
                            const QList<QByteArray> &skip = {});

    QByteArray method;
    QByteArray url;
    QString ifModifiedSince;
    bool keepAlive = false;
    ZvParamMap queryParams;
    ZvParamMap formParams;
};
