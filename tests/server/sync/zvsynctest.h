// Shared pieces of the synchronisation tests: a server host that records
// what would reach the main window, fixtures under tests/data/sync, and
// the exchanges with the central stand-in's test paths.
#pragma once

#include "zvcentralprocess.h"
#include "zvhttpcall.h"
#include "zvmodelfixture.h"
#include "zvserverhost.h"
#include "zvtest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QUrlQuery>

// Records messages, room summaries and desktop pages instead of showing them.
class ZvRecordingHost : public ZvServerHost
{
public:
    void showcodemessage(int code, const QString &argument) override
    {
        QMutexLocker locker(&mutex);
        messages << QString::number(code) + QLatin1Char(':') + argument;
    }
    void roomloaded(const QString &schoolname, const QString &roomname, int machinecount) override
    {
        QMutexLocker locker(&mutex);
        summaries << schoolname + QLatin1Char('|') + roomname + QLatin1Char('|') + QString::number(machinecount);
    }
    QString desktopFolder() override { return desktop; }

    QStringList takeMessages()
    {
        QMutexLocker locker(&mutex);
        const QStringList taken = messages;
        messages.clear();
        return taken;
    }
    QStringList takeSummaries()
    {
        QMutexLocker locker(&mutex);
        const QStringList taken = summaries;
        summaries.clear();
        return taken;
    }

    QString desktop;

private:
    QMutex mutex;
    QStringList messages;
    QStringList summaries;
};

namespace ZvSyncTest {

inline QString fixtureText(const QString &name)
{
    QFile file(ZvTest::dataPath(QStringLiteral("sync/") + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QByteArray fixtureBytes(const QString &name)
{
    QFile file(ZvTest::dataPath(QStringLiteral("sync/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Test paths of the stand-in; settings are form fields, percent-encoded.
inline QByteArray centralPost(const ZvCentralProcess &central, const QString &path,
                              const QList<QPair<QString, QString>> &fields = {})
{
    QUrlQuery form;
    for (const auto &field : fields)
        form.addQueryItem(field.first, field.second);
    return zvHttpCall(central.url(path), form.toString(QUrl::FullyEncoded), true, 10000);
}

inline QJsonObject received(const ZvCentralProcess &central)
{
    return QJsonDocument::fromJson(zvHttpCall(central.url(QStringLiteral("zvtest/upload/received")), QString(),
                                              false, 10000))
        .object();
}

inline QByteArray receivedPaper(const ZvCentralProcess &central, const QString &guid)
{
    return zvHttpCall(central.url(QStringLiteral("zvtest/upload/paper?stuguid=") + guid), QString(), false, 10000);
}

// Forgets what the stand-in recorded and every reply a test set.
inline bool resetCentral(const ZvCentralProcess &central)
{
    for (const char *path : {"zvtest/requests/reset", "zvtest/inject/reset", "zvtest/upload/reset",
                             "zvtest/reexam/reset", "zvtest/log/reset", "zvtest/download/reset"}) {
        if (!centralPost(central, QLatin1String(path)).startsWith("+OK"))
            return false;
    }
    return true;
}

// The next `times` requests of path (-1: all) get reply instead.
inline bool inject(const ZvCentralProcess &central, const QString &path, const QString &reply, int times = 1)
{
    return centralPost(central, QStringLiteral("zvtest/inject"),
                       {{QStringLiteral("path"), path},
                        {QStringLiteral("reply"), reply},
                        {QStringLiteral("times"), QString::number(times)}})
        .startsWith("+OK");
}

// The requests the stand-in received since its last reset.
inline QJsonArray requests(const ZvCentralProcess &central)
{
    return QJsonDocument::fromJson(
               zvHttpCall(central.url(QStringLiteral("zvtest/requests")), QString(), false, 10000))
        .array();
}

// Their paths, in order.
inline QStringList requestPaths(const ZvCentralProcess &central)
{
    QStringList paths;
    for (const QJsonValue &request : requests(central))
        paths << request.toObject().value(QStringLiteral("path")).toString();
    return paths;
}

// The stand-in's own reply to a path (its payload after "+OK").
inline QString centralPayload(const ZvCentralProcess &central, const QString &path, const QString &body, bool post)
{
    return QString::fromUtf8(zvHttpCall(central.url(path), body, post, 10000)).mid(3);
}

} // namespace ZvSyncTest
