// What the set-up wizard and the room menu reach of the main window. The
// main window sits above this library, so it implements this interface and
// hands itself over as the wizard's `mainwindow`. GUI thread only.
#pragma once

#include <QDateTime>
#include <QString>

class TZVProxyBaseNetWorkInfo;
class TZVgeneralDialog;
class tzvsyndata;

class ZvSetupHost
{
public:
    virtual ~ZvSetupHost() = default;

    // The room settings record (client.xml's values); owned by the host.
    virtual TZVProxyBaseNetWorkInfo *settingsrecord() = 0;
    // The host's own message dialog (not the wizard's).
    virtual TZVgeneralDialog *messagedialog() = 0;
    // The text the last failed host operation left.
    virtual QString lasterror() const = 0;
    virtual QDateTime serverclock() const = 0;
    // The central service node chosen at sign-on; empty when none.
    virtual QString nodeaddress() const = 0;
    // The school code: the school account the host holds.
    virtual QString schoolcode() const = 0;
    // The program's version text.
    virtual QString versiontext() const = 0;
    // The HTTP port this server listens on.
    virtual int httpport() const = 0;
    // The room's school in proxy.db, as an import found it.
    virtual void setschoolguid(const QString &guid) = 0;
    // The synchronisation object; null before the room runs.
    virtual tzvsyndata *syncobject() = 0;

    virtual bool getservertime(const QString &account, const QString &password, const QString &address) = 0;
    virtual bool getagenturl(const QString &seed) = 0;
    virtual bool cleanimportdata() = 0;
    virtual bool Clearbasedata(QString &err, int mode) = 0;
    virtual void Loadpagehtml(TZVProxyBaseNetWorkInfo *settings, int showpage) = 0;
    virtual void seturl(const QString &address) = 0;
    virtual void setmenusenabled(bool enabled) = 0;
    virtual void addtimetofunc() = 0;
    virtual void exitapp() = 0;
    // Reloads the page the main window shows.
    virtual void reloadpage() {}
};
