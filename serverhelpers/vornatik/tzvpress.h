// tzvpress: a folder tree to one packed folder text and back (the format of
// zvdirdata: record stream, zlib, Base64 in 76-character lines). Both calls
// take the library key and do nothing with a wrong one. Unpacking writes only
// inside the target folder. No state between calls.
#pragma once

#include <QObject>
#include <QString>

class tzvpress : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The key the callers pass (ZvSecurity::vornatikKey).
    static QString keyText();

    // "+OK" when the packed text was unpacked into dirname (created, one
    // level, when missing); "+ERROR" otherwise, also for a wrong key.
    Q_INVOKABLE QString strtodir(const QString &inputstr, const QString &dirname, const QString &keystr);
    // The packed text of dirname; empty for a wrong key or a failed pack.
    Q_INVOKABLE QString dirtostr(const QString &dirname, const QString &keystr);
};
