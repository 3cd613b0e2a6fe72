#include "tzvopencommonobject.h"

#include "zvcomobject.h"
#include "zvcrashguard.h"

#include <QUuid>

namespace {

const char kClass[] = "TZVOpenCommonObject";
const char kError[] = "+ERROR";

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TZVOpenCommonObject::TZVOpenCommonObject(QObject *parent)
    : QObject(parent)
{
}

QString TZVOpenCommonObject::call(const char *signature, const QVariantList &args)
{
    return component ? component->dynamicCall(signature, args).toString() : QString();
}

bool TZVOpenCommonObject::StudentOpenFile()
{
    return zvGuarded(kClass, "StudentOpenFile", false, [&] {
        // Every call of a missing component answers nothing, which would read as an open document.
        if (!component || component->isNull()) {
            message = text("未能创建测评组件,请正确安装!");
            return false;
        }
        call("init(const int&,const QString&,const QString&,const QString&,const QString&)",
             {appid, name, comstr, windowclass, regcommand});
        const QString packed = call("getusercode(const QString&,QString&,QString,)",
                                    {usercode, itemguid, QUuid::createUuid().toString()});
        if (!packed.isEmpty()
            && call("strtodir(const QString&,const QString&)", {QStringLiteral("doc"), packed}) == QLatin1String(kError)) {
            message = text("网络异常解压数据失败,请重试。");
            return false;
        }
        const QString opened = call("opendoc(const QString&,const int&,const int&)", {docpath, appid, 3});
        if (opened == QLatin1String(kError)) {
            message = text("未检测到") + name + text("版本的软件,请正确安装!");
            return false;
        }
        message = opened;
        return true;
    });
}

bool TZVOpenCommonObject::CloseAndAssesfile()
{
    return zvGuarded(kClass, "CloseAndAssesfile", false, [&] {
        call("closedoc(const QString&)", {QString()});
        if (call("opendoc(const QString&,const int&,const int&)", {docpath, appid, 4}) != QLatin1String("+OK")) {
            message = text("打开文档失败请重试");
            return false;
        }
        result = call("assessdoc(const QString&)", {assessxml});
        if (result == QLatin1String(kError)) {
            message = text("测评文档失败请重试。");
            return false;
        }
        call("closedoc(const QString&)", {QString()});
        return true;
    });
}

bool TZVOpenCommonObject::Controlfreemodel()
{
    return zvGuarded(kClass, "Controlfreemodel", false, [&] {
        call("freemodel(const QString&)", {QString()});
        return true;
    });
}
