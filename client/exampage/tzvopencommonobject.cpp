#include "tzvopencommonobject.h"

#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvdrives.h"
#include "zvwebpage.h"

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
    if (axobject) {
        axobject->dynamicCall("opendoc(const QString&,const int&,const int&)", {commitdocname, appid, 6});
        axobject->dynamicCall("closedoc(const QString&)", {closemode});
        axobject->dynamicCall("freemodel(const QString&)", {QString()});
    }
    retstr = QStringLiteral("+OK");
    return true;
}

QString TZVOpenCommonObject::checkApplication()
{
    if (!assessComponent)
        return QStringLiteral("环境不正确。");
    const QString answer = assessComponent
                               ->dynamicCall("init(const int&,const QString&,const QString&,const QString&,"
                                             "const QString&,const QString&)",
                                             {appid, appname, comstr, windowclass, regcommand, wintitle})
                               .toString();
    return answer.contains(QLatin1String("OK")) ? QStringLiteral("OK") : QStringLiteral("环境不正确。");
}

void TZVOpenCommonObject::Controlcommand(QString command)
{
    commandsHandled << command;
    if (command == QLatin1String("checkapp")) {
        resultText = checkApplication();
        emit checkappret();
    } else if (command == QLatin1String("CancleAndCloseFile")) {
        CancleAndCloseFile();
        emit closesignalfile();
    } else if (command == QLatin1String("quitthread") || command == QLatin1String("quitapp")) {
        CancleAndCloseFile();
        clearExamFolder();
        message = QStringLiteral("+OK");
        if (command == QLatin1String("quitapp"))
            emit quitwebapp();
    } else if (command == QLatin1String("Controlfreemodel")) {
        if (assessComponent)
            assessComponent->dynamicCall("freemodel(const QString&)", {QString()});
    } else if (command == QLatin1String("viewsoft")) {
        if (assessComponent)
            assessComponent->dynamicCall("viewsoft()");
    } else if (command == QLatin1String("appisvisible")) {
        if (assessComponent)
            message = assessComponent->dynamicCall("appisvisible()").toString();
        emit showviewdocbtn();
    } else if (command == QLatin1String("StudentOpenFile") || command == QLatin1String("testStandard")) {
        // Opening a question is the operation subsystem's worker.
        failed = true;
        message = QStringLiteral("操作题作答组件未安装,请重新安装JQ。");
        emit fovercontrol();
    }
}
