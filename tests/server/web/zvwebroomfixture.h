// A served room for the endpoint tests: a private program folder with
// proxy.db made from the shipped layout and a SQL fixture, the room loaded
// and published as the start-up does, the dispatcher on a real engine and
// listener on 127.0.0.1, and a host whose desktop is a folder of the test.
// One per test class (the published room, the host and the job handler are
// process-wide).
#pragma once

#include "chttpiocontext.h"
#include "chttpsvriocontext.h"
#include "ciocp.h"
#include "tzvexambatch.h"
#include "tzvmodelparent.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvdispatcher.h"
#include "zvpagecache.h"
#include "zvproxydb.h"
#include "zvroominfo.h"
#include "tzvsyndata.h"
#include "zvserverhost.h"
#include "zvtest.h"
#include "zvwebroom.h"
#include "zvwebtestclient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <netinet/in.h>

class ZvTestHost : public ZvServerHost
{
public:
    QString desktopFolder() override { return desktop; }
    Addresses serveraddresses() override { return addresses; }

    QString desktop;
    Addresses addresses;
};

class ZvWebRoomFixture
{
public:
    // The central stand-in's demo school, room and admin guid.
    static constexpr const char *kSchool = "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10";
    static constexpr const char *kRoom = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
    static constexpr const char *kAdmin = "7A3F0C11-2B44-4E55-8D66-9E7788AA0B01";

    ~ZvWebRoomFixture() { stop(); }

    // examstate: the settings document stored in proxy.db.
    bool start(const QString &fixture, const QString &examstate, const QString &central)
    {
        if (!dir.isValid())
            return false;
        savedDir = appdir;
        savedEnv = qgetenv("ZV_APPDIR");
        appdir = dir.path() + QLatin1Char('/');
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        QDir().mkpath(appdir + QStringLiteral("zvproxydata/db"));
        QDir().mkpath(appdir + QStringLiteral("back"));
        QDir().mkpath(appdir + QStringLiteral("desktop"));
        if (!ZvProxyDb::create(appdir + QStringLiteral("proxy.db")))
            return false;
        QFile sql(ZvTest::dataPath(QStringLiteral("web/") + fixture));
        if (!sql.open(QIODevice::ReadOnly))
            return false;
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = QStringLiteral("proxy.db");
        QString settings = examstate;
        settings.replace(QLatin1Char('\''), QStringLiteral("''"));
        if (!sqlite.exectran(sql.readAll()
                             + "insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) values('"
                             + settings.toUtf8() + "','{}','');"))
            return false;

        host.desktop = appdir + QStringLiteral("desktop");
        ZvServerHost::install(&host);
        ZvRoomInfo::setReader([](MainWindow *) {
            const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
            ZvRoomInfo info;
            info.serverip = room->serverip;
            info.schoolguid = room->schoolguid;
            info.schoolname = room->schoolname;
            info.roomname = room->roomname;
            info.roomguid = room->roomguid;
            info.adminguid = room->adminguid;
            info.examstate = room->settings();
            info.studenttotal = room->studenttotal;
            return info;
        });
        ZvRoomAccount account;
        account.username = QStringLiteral("100001");
        account.passwd = QStringLiteral("tpw");
        account.serverip = central;
        account.adminguid = QString::fromLatin1(kAdmin);
        tzvsyndata::setroomaccount(account);
        tzvsyndata::setserverinstance(&sync);
        sync.initdata(); // published even without a running batch ("场次为空")
        if (ZvWebRoom::room()->roomname.isEmpty())
            return false;

        ZvPageCache::clear();
        ZvDispatcher::install();
        engine = new CIOCP;
        listener = new CHttpSvrIoContext;
        listener->rootDir = appdir.toUtf8();
        listener->owner = &owner;
        if (!engine->Start() || !listener->StartSvr(0, INADDR_LOOPBACK))
            return false;
        port = listener->LocalPort();
        return true;
    }

    void stop()
    {
        if (!engine)
            return;
        engine->Stop();
        delete listener;
        delete engine;
        listener = nullptr;
        engine = nullptr;
        CHttpIoContext::setJobHandler(nullptr);
        tzvsyndata::setserverinstance(nullptr);
        tzvsyndata::setroomaccount(ZvRoomAccount());
        ZvServerHost::install(nullptr);
        ZvRoomInfo::setReader(nullptr);
        ZvWebRoom::publish(ZvWebRoom());
        batchrunning = 0;
        ZvPageCache::clear();
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
    }

    QByteArray exchange(const QByteArray &request, quint32 source = INADDR_ANY)
    {
        ZvWebTestClient client(port, source);
        if (!client.send(request))
            return QByteArray();
        return client.readReply(15000);
    }

    // One value of proxy.db.
    QString value(const QString &sql)
    {
        tzvmodelparent reader(nullptr);
        return reader.Getobjliststr(sql, 1);
    }

    static QByteArray get(const QByteArray &target, const QByteArray &extra = QByteArray())
    {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n" + extra + "\r\n";
    }

    static QByteArray post(const QByteArray &target, const QByteArray &body)
    {
        return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    QTemporaryDir dir;
    QObject owner;   // stands for the main window
    tzvsyndata sync; // the running server's synchronisation object
    ZvTestHost host;
    CIOCP *engine = nullptr;
    CHttpSvrIoContext *listener = nullptr;
    quint16 port = 0;

private:
    QString savedDir;
    QByteArray savedEnv;
};
