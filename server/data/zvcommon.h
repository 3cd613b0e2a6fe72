// The room server's shared services object: the locks shared by job threads,
// the GUI thread and the workers, the message table, the trace writer and the
// process-wide values below. One instance, reached through commoninstance.
#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

class ZvCommon
{
public:
    ZvCommon();

    // First start-up step (GUI thread, before any other thread exists).
    void init();

    // One trace record in a new file under appdir + "log/"; any thread.
    static void WriteLog(const QString &className, const QString &methodName);
    // Full path of a new, unique trace file.
    static QString GetLogFileName();

    QMutex papermutex;
    QMutex datamutex;
    QMutex sparemutex1;
    QMutex sparemutex2;
    QMutex timemutex;
    QMutex statemutex;
    QMutex socketmutex;
    QString sparetext;
    QMap<int, QString> tipsmap;
};

extern ZvCommon *commoninstance;

extern QString appdir;
extern bool isbackserver;
extern int backdataflag;
extern QMap<QString, QMap<QString, QVariant>> questionmap;
extern QMap<QString, QMap<QString, QVariant>> rulemap;
extern QStringList papernumberqueue;
extern QString dllversion;
