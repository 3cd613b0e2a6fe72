// A private program folder for one test: appdir and ZV_APPDIR point at it
// while the object lives.
#pragma once

#include "zvcommon.h"

#include <QTemporaryDir>

class ZvSyncFolder
{
public:
    ZvSyncFolder()
        : savedDir(appdir)
        , savedEnv(qgetenv("ZV_APPDIR"))
    {
        appdir = dir.path() + QLatin1Char('/');
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
    }
    ~ZvSyncFolder()
    {
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
    }

    QTemporaryDir dir;

private:
    QString savedDir;
    QByteArray savedEnv;
};
