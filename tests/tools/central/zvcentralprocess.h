// Starts the central stand-in (zvcentral from the build tree) on a free port
// for one test, and stops it again.
#pragma once

#include "zvtest.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class ZvCentralProcess
{
public:
    ~ZvCentralProcess() { stop(); }

    static QString program() { return ZvTest::buildDir() + QStringLiteral("/tools/central/zvcentral"); }

    // Starts the program with port 0 and reads the port from its first line.
    bool start(const QStringList &extra = QStringList())
    {
        process.start(program(), QStringList{QStringLiteral("0")} + extra);
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000))
                return false;
        }
        port = process.readLine().trimmed().toUShort();
        return port != 0;
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(port) + path;
    }

    QProcess process;
    quint16 port = 0;
};
