// The assessment component's object, created through DllGetClassObject with
// ZvClassIds::Projectzvass and called by signature. So far it answers the
// calls of the server's shared services: its version, the text cipher of the
// central-service exchanges, and the start and end of an application model.
#pragma once

#include <QObject>
#include <QString>

class TZVAssessment : public QObject
{
    Q_OBJECT
public:
    // The version text of the component.
    Q_INVOKABLE QString getdllversion(const QString &path);
    // key, then the Base64 text; answers the encrypted text ("" on failure).
    Q_INVOKABLE QString Encrydata(const QString &key, const QString &text);
    // key, then the encrypted text; answers the Base64 text ("" on failure).
    Q_INVOKABLE QString Decrydata(const QString &key, const QString &text);
    // Names the application an assessment works with; "OK" when usable.
    Q_INVOKABLE QString init(const int &appid, const QString &name, const QString &comstr,
                             const QString &windowclass, const QString &regcommand, const QString &wintitle);
    Q_INVOKABLE QString freemodel(const QString &mode);

private:
    int m_appid = 0;
    QString m_appname;
};
