// The one listening HTTP context. For every accepted connection it takes a
// connection context from the pool, hands it the new socket and the accept
// buffer and starts the first receive (on an I/O thread). It also holds the
// root directory and the suffix → Content-Type table, written once by the
// constructor and read without a lock afterwards.
#pragma once

#include "ciocontext.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class QObject;

class CHttpSvrIoContext : public CIoContext
{
public:
    CHttpSvrIoContext();
    ~CHttpSvrIoContext() override;

    // The process-wide listener (the last one constructed).
    static CHttpSvrIoContext *instance();

    void OnAccepted(CIoBuffer *buffer) override;

    void initmimetypes();
    // Content-Type of a suffix (exact, case-sensitive); "text/html" when unknown.
    QByteArray mimeType(const QString &suffix) const;

    QObject *owner = nullptr; // the main window; set by it right after construction
    QByteArray rootDir;       // the program's directory, ending with "/"
    QMap<QString, QByteArray> mimeTypes;
};
