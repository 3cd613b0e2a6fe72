// Shared set-up of the client tests: the shared services started once on a
// private program folder (the shipped client files), a private folder for
// local socket names, and a small HTTP server on 127.0.0.1 whose answers a
// test sets per path (or leaves unanswered).
#pragma once

#include "jqentry.h"
#include "zvmachine.h"
#include "zvcommon.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>

namespace ZvClientTest {

// Puts back a variable a test changed: unset when it was unset before.
inline void restoreEnv(const char *name, const QByteArray &saved)
{
    if (saved.isNull())
        qunsetenv(name);
    else
        qputenv(name, saved);
}

// Copies the shipped client files (client/app/resources) into folder.
inline bool copyClientFiles(const QString &folder)
{
    const QString source = ZvTest::sourceDir() + "/client/app/resources";
    QDir root(source);
    QStringList queue{QString()};
    while (!queue.isEmpty()) {
        const QString relative = queue.takeFirst();
        QDir dir(source + "/" + relative);
        if (!QDir().mkpath(folder + "/" + relative))
            return false;
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString name = relative.isEmpty() ? entry.fileName() : relative + "/" + entry.fileName();
            if (entry.isDir())
                queue << name;
            else if (!QFile::copy(entry.filePath(), folder + "/" + name))
                return false;
            QFile(folder + "/" + name).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    return true;
}

// The libraries beside JQ's program (the assessment component among them)
// copied into folder, as an installed client has them.
inline bool copyClientLibraries(const QString &folder)
{
    const QString jqFolder = QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath();
    for (const QString &name : QDir(jqFolder).entryList({"*.so"}, QDir::Files)) {
        if (!QFile::copy(jqFolder + "/" + name, folder + "/" + name))
            return false;
    }
    return true;
}

// Starts JQ as users start it, on folder as its program folder, with its
// local channel under sockets: offscreen, or on the X display named.
inline bool startJq(QProcess &jq, const QString &folder, const QString &sockets, const QString &display = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", display.isEmpty() ? "offscreen" : "xcb");
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    env.insert("ZV_APPDIR", folder);
    env.insert("TMPDIR", sockets);
    env.remove(jqSupervisedMark);
    jq.setProcessEnvironment(env);
    jq.setWorkingDirectory(folder);
    jq.start(ZvTest::built(ZV_JQ_PROGRAM), QStringList());
    return jq.waitForStarted(10000);
}

// Starts the JQ of folder (a copy of its program folder) from there, as a
// school starts it, with its local channel under sockets and the drive root
// drives: offscreen, or on the X display named; env holds the rest; on
// another machine when one is given; its errors and log lines into the
// test's, or added to the file output.
inline bool startJqOfFolder(QProcess &jq, const QString &folder, const QString &sockets, const QString &drives,
                            const QString &display = QString(),
                            QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                            const Machine *on = nullptr, const QString &output = QString())
{
    env.insert("QT_QPA_PLATFORM", display.isEmpty() ? "offscreen" : "xcb");
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    env.insert("TMPDIR", sockets);
    env.insert("ZV_DRIVES", drives);
    env.remove("ZV_APPDIR");
    env.remove(jqSupervisedMark);
    jq.setProcessEnvironment(env);
    jq.setWorkingDirectory(folder);
    if (output.isEmpty())
        jq.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        jq.setStandardErrorFile(output, QIODevice::Append);
    if (on) {
        const QPair<QString, QStringList> program = on->program(folder + "/JQ");
        jq.start(program.first, program.second);
    } else {
        jq.start(folder + "/JQ", QStringList());
    }
    return jq.waitForStarted(10000);
}

// Ends a JQ of startJq as the system ends it (one that ended already stays so).
inline void stopJq(QProcess &jq)
{
    if (jq.state() == QProcess::NotRunning || jq.processId() <= 0)
        return;
    ::kill(pid_t(jq.processId()), SIGTERM);
    if (!jq.waitForFinished(30000)) {
        jq.kill();
        jq.waitForFinished(10000);
    }
}

// The process-wide client folder and services, made on first use.
inline QString programFolder()
{
    // Removed when the process ends.
    static QTemporaryDir folder;
    static QTemporaryDir sockets;
    static const bool made = [] {
        qputenv("TMPDIR", sockets.path().toLocal8Bit());
        copyClientFiles(folder.path());
        qputenv("ZV_APPDIR", folder.path().toLocal8Bit());
        commonInstance->init();
        return true;
    }();
    Q_UNUSED(made);
    return folder.path() + "/";
}

// The client folder's one configured site: the exam login at url.
inline bool writeExamSite(const QString &folder, const QString &url)
{
    return ZvCommon::WriteStrFromFile(folder + "/config/app.xml",
                                      "<root><group id=\"quvoma\" check=\"false\"><item id=\"quvoma-1\" url=\"" + url
                                          + "\" type=\"0\">考试登录</item></group></root>");
}

// Points the client at folder (with a trailing "/") and reloads its tips.
inline void useFolder(const QString &folder)
{
    programFolder();
    appPath = folder;
    commonInstance->tipsMap.clear();
    commonInstance->loadTips();
}

// The length of the whole HTTP message at the start of data (head and
// Content-Length body), or -1 while it is not all there; *headEnd the
// length of its head.
inline int httpMessageLength(const QByteArray &data, int *headEnd = nullptr)
{
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return -1;
    int length = 0;
    for (const QByteArray &line : data.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toInt();
    }
    if (headEnd)
        *headEnd = end + 4;
    return data.size() >= end + 4 + length ? end + 4 + length : -1;
}

class HttpServer : public QObject
{
public:
    struct Answer {
        QByteArray status = "200 OK";
        QByteArray body;
        bool silent = false; // accept and never answer
        bool closed = false; // close the connection without an answer
        bool held = false;   // answered at releaseHeld()
    };

    HttpServer() { server.listen(QHostAddress::LocalHost, 0); connect(&server, &QTcpServer::newConnection, this, [this] { accept(); }); }

    QString url(const QString &path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()) + path;
    }

    QHash<QByteArray, Answer> answers; // by path
    QList<QByteArray> requests;        // whole requests as received

    // Requests waiting for releaseHeld().
    int heldCount() const { return held.size(); }

    void releaseHeld()
    {
        const QList<QPair<QPointer<QTcpSocket>, Answer>> waiting = held;
        held.clear();
        for (const auto &entry : waiting) {
            if (entry.first)
                answer(entry.first, entry.second);
        }
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        const int length = httpMessageLength(buffer);
        if (length < 0)
            return;
        const QByteArray request = buffer.left(length);
        buffer.remove(0, request.size());
        requests << request;
        const QByteArray path = request.split(' ').value(1).mid(1);
        const Answer answer = answers.value(path, Answer{"404 Not Found", QByteArray(), false});
        if (answer.silent)
            return;
        if (answer.closed) {
            socket->disconnectFromHost();
            return;
        }
        if (answer.held) {
            held << qMakePair(QPointer<QTcpSocket>(socket), answer);
            return;
        }
        this->answer(socket, answer);
    }

    static void answer(QTcpSocket *socket, const Answer &answer)
    {
        socket->write("HTTP/1.1 " + answer.status + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
                      + "\r\nConnection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
    QList<QPair<QPointer<QTcpSocket>, Answer>> held;
};

} // namespace ZvClientTest
