// Shared helpers of the tests that run ZVProxy itself: starting it headless
// from its folder and ending it as the tray's quit does, asking its HTTP
// port, reading its database, and filling the rule documents its exam pages send back.
#pragma once

#include "tzvsqlitectrol.h"

#include <QByteArray>
#include <QDomDocument>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace ZvTest {

// Starts the program headless with the room confirmed, the environment
// plus the given variables, its error output forwarded to the test's.
inline bool startProxy(QProcess &process, const QString &program, const QMap<QString, QString> &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZV_ROOM_CONFIRM", "1");
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, QStringList());
    return process.waitForStarted(10000);
}

// Starts the program as a school does: the shipped program folder's files
// laid into folder beside what the test put there (the room), and the
// folder's own ZVProxy started from it, headless with the room confirmed,
// without ZV_APPDIR, with the environment plus the given variables.
inline bool startProxyInFolder(QProcess &process, const QString &program, const QString &folder,
                               const QMap<QString, QString> &extra = {})
{
    const QString shipped = QFileInfo(program).absolutePath();
    if (QProcess::execute("cp", {"-an", shipped + "/.", folder + "/"}) != 0)
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("ZV_APPDIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZV_ROOM_CONFIRM", "1");
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(folder + "/" + QFileInfo(program).fileName(), QStringList());
    return process.waitForStarted(10000);
}

// SIGTERM, as the tray's quit; true once the program has ended by itself.
// The test's own idle connections go first: no other program has the
// room's files open when a school stops it.
inline bool stopProxy(QProcess &process, int msecs = 30000)
{
    TzvSqlitectrol::closeIdleConnections();
    return ::kill(pid_t(process.processId()), SIGTERM) == 0 && process.waitForFinished(msecs);
}

// The body of a GET of path on the program's HTTP port (empty when no reply
// came within msecs).
inline QByteArray httpGet(quint16 port, const QString &path, int msecs = 10000)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path)))));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    done.wait(msecs);
    return reply->readAll();
}

// A query on the program's database (rows "|", fields ",").
inline QString query(const QString &sql, const QString &db = "proxy.db")
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
    sqlite.databasename = db;
    return sqlite.readquery(sql, ",", "|");
}

// The same read as an onlooker of another process's database: the
// connection is closed afterwards (a room server replaces its proxy.db only
// while no other process has it open).
inline QString onlookerQuery(const QString &sql, const QString &db)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Client, nullptr);
    sqlite.databasename = db;
    return sqlite.readquery(sql, ",", "|");
}

// A rule document of getdata.ashx ("OK+" + Base64 XML) with every rule's
// value set, Base64 again, as update.ashx takes it.
inline QByteArray rulesWithValue(const QByteArray &reply, const QString &value)
{
    QDomDocument rules;
    if (!reply.startsWith("OK+") || !rules.setContent(QByteArray::fromBase64(reply.mid(3))))
        return QByteArray();
    const QDomNodeList values = rules.elementsByTagName("value");
    for (int i = 0; i < values.size(); ++i) {
        QDomElement element = values.at(i).toElement();
        while (element.hasChildNodes())
            element.removeChild(element.firstChild());
        element.appendChild(rules.createTextNode(value));
    }
    return rules.toString(1).toUtf8().toBase64();
}

} // namespace ZvTest
