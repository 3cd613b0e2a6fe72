#include "tzvopencommonobject.h"

#include "tsoftversion.h"
#include "zvcommon.h"
#include "zvdrives.h"

namespace {
TZVOpenCommonObject::Factory workerFactory = nullptr;
}

TZVOpenCommonThread::TZVOpenCommonThread(QObject *parent) : QThread(parent) {}

TZVOpenCommonThread::~TZVOpenCommonThread()
{
    exit(0);
    wait();
}

TZVOpenCommonObject::TZVOpenCommonObject(QObject *parent) : QObject(parent) {}

void TZVOpenCommonObject::setFactory(Factory factory)
{
    workerFactory = factory;
}

TZVOpenCommonObject *TZVOpenCommonObject::create()
{
    return workerFactory ? workerFactory() : new TZVOpenCommonObject;
}

void TZVOpenCommonObject::clearExamFolder()
{
    ZvCommon::deleteDir(ZvDrives::map(QStringLiteral("c:/myexam")));
}

bool TZVOpenCommonObject::CancleAndCloseFile()
{
    return true;
}

void TZVOpenCommonObject::Controlcommand(QString command)
{
    // The operation subsystem's worker runs the words; this form only keeps them.
    commandsHandled << command;
}

void TZVOpenCommonObject::setApplication(const TSoftversion *record)
{
    appid = record->appid;
    appname = record->name;
    windowclass = record->windowclass;
    comstr = record->comstr;
    regcommand = record->regcommand;
    wintitle = record->wintitle;
}
