// One HTTP request to the central stand-in, and the parser that collects it
// from the bytes of a connection. Bodies stay raw: the system posts forms
// whose Base64 values are not percent-encoded, so "+" must stay "+".
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

struct CentralRequest
{
    QByteArray method;                   // "GET", "POST", ...
    QString path;                        // without the leading "/", percent-decoded
    QByteArray query;                    // raw text after "?"
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;                     // raw, exactly Content-Length bytes

    // The form fields of the body (POST) or of the query (other methods):
    // split at "&" and at the first "="; "%XX" is decoded, "+" is kept.
    QMap<QString, QString> form() const;
    QString value(const QString &name) const { return form().value(name); }
};

// Collects one request; feed() may be called with any slicing of the bytes.
class CentralRequestParser
{
public:
    enum State { NeedMore, Done, Failed };

    static const int kMaxHeaderBytes = 64 * 1024;
    static const int kMaxBodyBytes = 64 * 1024 * 1024;

    State feed(const QByteArray &bytes);

    CentralRequest request;
    int failStatus = 0; // HTTP status to answer when feed() gave Failed

private:
    State fail(int status);
    bool parseHead(const QByteArray &head);

    QByteArray buffer;
    bool headDone = false;
    qint64 bodyLength = 0;
    State state = NeedMore;
};

// Form text to fields, as CentralRequest::form() reads it.
QMap<QString, QString> centralParseForm(const QByteArray &text);
