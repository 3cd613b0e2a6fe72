#include "tzvenvirconfig.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QDir>

tzvEnvirConfig::tzvEnvirConfig(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Examination_Softcfg");
}

QString tzvEnvirConfig::Softcfgtoxml()
{
    return zvGuarded("tzvEnvirConfig", "Softcfgtoxml", QString(), [&] {
        Getobjectlist(QStringLiteral("select * from Examination_EnvirConfig"));
        doc.clear();
        doc.setContent(QStringLiteral("<doc></doc>"));
        rootnode = doc.documentElement();
        softnames.clear();
        for (auto it = resultlist.constBegin(); it != resultlist.constEnd(); ++it) {
            currentmap = it.value();
            maptoobj();
            if (GETdbstate() != 1)
                continue;
            QDomElement node = doc.createElement(QStringLiteral("node"));
            softnames += name + QLatin1Char(',') + description + QLatin1Char(',');
            node.setAttribute(QStringLiteral("name"), name);
            node.setAttribute(QStringLiteral("icon"), description);
            rootnode.appendChild(node);
        }
        return doc.toString(1);
    });
}

void tzvEnvirConfig::Savesoftcfg()
{
    zvGuardedVoid("tzvEnvirConfig", "Savesoftcfg", [&] {
        Softcfgtoxml();
        if (softnames.size() > 1)
            softnames.chop(1);
        QDir().mkpath(appdir + QStringLiteral("config"));
        ZvCommon::WriteStrFromFile(appdir + QStringLiteral("config/soft.da"), softnames);
    });
}
