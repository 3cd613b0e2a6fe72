// The room server's settings record: the school account for the central
// exam service, the addresses of the central service, of this server and of
// a main management machine, the room served, the exam code and module
// choice, and the central service's answer at sign-on. Kept in client.xml
// beside the program; the file holds the account's password, so it is
// written readable by its owner only and its contents never go to a log.
//
// Properties are written on the GUI thread and read by job threads and
// workers; of the standby-link members, the HTTP interface writes backtime,
// backip and prosystate under the web lock.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

#include <QDateTime>

class TZVProxyBaseNetWorkInfo : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD_AS(QString, username, get, set)
    ZV_FIELD_AS(QString, passwd, get, set)
    ZV_FIELD_AS(QString, proxyuuid, get, set)
    Q_PROPERTY(QString servertime READ getServerTime WRITE setServerTime)
    ZV_FIELD_AS(QString, machineinfo, get, set)
    Q_PROPERTY(QString agenturl READ getAgentUrl WRITE setAgentUrl)
    Q_PROPERTY(QString errdata READ getERRDATA WRITE setERRDATA)
    ZV_FIELD_AS(int, readsign, get, set)
    Q_PROPERTY(QString examcode READ getexamcode WRITE setexamcode)
    ZV_FIELD_AS(QString, servertype, get, set)
    ZV_FIELD_AS(QString, encrymachine, get, set)
    Q_PROPERTY(QString schoolstucount READ getschoolstucountstr WRITE setschoolstucountstr)
    ZV_FIELD_AS(QString, online, get, set)
    ZV_FIELD_AS(QString, serverip, get, set)
    ZV_FIELD_AS(QString, localip, get, set)
    ZV_FIELD_AS(QString, roomname, get, set)
    ZV_FIELD_AS(QString, roomguid, get, set)
    ZV_FIELD_AS(QString, managerip, get, set)
    ZV_FIELD_AS(QString, adminguid, get, set)
    ZV_FIELD_AS(int, overridefile, get, set)
    ZV_FIELD_AS(QString, selectmodule, get, set)
    Q_PROPERTY(QString papermodule READ getpapermodule WRITE setpapermodule)
    ZV_FIELD_AS(QString, examlever, get, set)

public:
    explicit TZVProxyBaseNetWorkInfo(QObject *parent = nullptr);

    Q_INVOKABLE QString getServerTime();
    Q_INVOKABLE void setServerTime(QString value);
    Q_INVOKABLE QString getAgentUrl();
    Q_INVOKABLE void setAgentUrl(QString value);
    Q_INVOKABLE QString getERRDATA();
    Q_INVOKABLE void setERRDATA(QString value);
    // Stored without "{" and "}", read upper-cased.
    Q_INVOKABLE QString getexamcode();
    Q_INVOKABLE void setexamcode(QString value);
    // Stored without "{" and "}", read lower-cased.
    Q_INVOKABLE QString getschoolstucountstr();
    Q_INVOKABLE void setschoolstucountstr(QString value);
    // Arrives base64-encoded and is stored decoded (up to a zero byte).
    Q_INVOKABLE QString getpapermodule();
    Q_INVOKABLE void setpapermodule(QString value);

    // "+OK" when the central answer is usable, else the first failing
    // check's text (errdata itself for a refusal).
    QString Checkbaseinfo();

    // client.xml: at least this many elements under the root, or the room
    // is to be set up first.
    static constexpr int kClientXmlElements = 9;
    // Fills the properties from the file: "+OK"; "ERR配置文件不存在" (missing
    // or unreadable) or "ERR配置文件不完整" (fewer elements than required),
    // both leaving the record as it was.
    QString Readclientxml(const QString &path);
    // Rebuilds the document from the properties and writes it (one space of
    // indent per level, UTF-8) with owner-only permissions; false when the
    // file cannot be written. papermodule goes into the file base64-encoded,
    // the form in which it is read back.
    bool Writeclientxml(const QString &path);

    QString servertime;
    QString agenturl;
    QString errdata;
    QString examcode;
    QString schoolstucount;
    QString papermodule;

    int pagemode = 3;
    // 3 this machine is the room's main management machine, 4 a standby;
    // set by the room decision (no column, no property).
    int roomstate = 3;
    QString backip;
    QString serverstate = QStringLiteral("1");
    QString prosystate = QStringLiteral("0");
    QDateTime backtime;
};
