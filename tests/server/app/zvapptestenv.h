// Shared set-up of the zvapp tests: a private temp folder for local socket
// names (so the fixed channel name never meets a real server) and a private
// program folder.
#pragma once

#include "zvcommon.h"

#include <QByteArray>
#include <QTemporaryDir>

class ZvAppTestEnv
{
public:
    ZvAppTestEnv()
        : savedTmp(qgetenv("TMPDIR"))
        , savedAppdir(appdir)
    {
        qputenv("TMPDIR", socketDir.path().toLocal8Bit());
        appdir = programDir.path() + "/";
    }
    ~ZvAppTestEnv()
    {
        appdir = savedAppdir;
        if (savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
    }

    QTemporaryDir socketDir;
    QTemporaryDir programDir;

private:
    QByteArray savedTmp;
    QString savedAppdir;
};
