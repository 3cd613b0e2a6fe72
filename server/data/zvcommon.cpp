#include "zvcommon.h"

#include "zvcrashguard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

QString appdir = QStringLiteral("/");
bool isbackserver = false;
int backdataflag = 0;
QMap<QString, QMap<QString, QVariant>> questionmap;
QMap<QString, QMap<QString, QVariant>> rulemap;
QStringList papernumberqueue;
QString dllversion;

ZvCommon *commoninstance = new ZvCommon; // lives until the process ends

ZvCommon::ZvCommon()
{
    ZvCrashGuard::setReporter(&ZvCommon::WriteLog);
}

void ZvCommon::init()
{
    appdir = QCoreApplication::applicationDirPath() + "/";
    QDir().mkpath(appdir + "log");
}

QString ZvCommon::GetLogFileName()
{
    return appdir + "log/" + QUuid::createUuid().toString()
           + QDateTime::currentDateTime().toString("yyyyMMddhhmmss") + ".txt";
}

void ZvCommon::WriteLog(const QString &className, const QString &methodName)
{
    QString record = "cppname:" + className + ",functionname:" + methodName;
    const int nul = record.indexOf(QChar(0));
    if (nul >= 0)
        record.truncate(nul);
    QFile file(GetLogFileName());
    if (file.open(QIODevice::WriteOnly))
        file.write(record.toLatin1());
}
