#include "tzvproxybasenetworkinfo.h"

#include "zvcrashguard.h"

#include <QDomElement>
#include <QFile>
#include <QSaveFile>

namespace {

const char kClass[] = "TZVProxyBaseNetWorkInfo";

QString withoutBraces(QString value)
{
    value.remove(QLatin1Char('{'));
    value.remove(QLatin1Char('}'));
    return value;
}

int childElementCount(const QDomElement &root)
{
    int count = 0;
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        ++count;
    return count;
}

} // namespace

TZVProxyBaseNetWorkInfo::TZVProxyBaseNetWorkInfo(QObject *parent)
    : tzvmodelparent(parent)
    , backtime(QDateTime::currentDateTime())
{
}

QString TZVProxyBaseNetWorkInfo::getServerTime()
{
    return servertime;
}

void TZVProxyBaseNetWorkInfo::setServerTime(QString value)
{
    servertime = value;
}

QString TZVProxyBaseNetWorkInfo::getAgentUrl()
{
    return agenturl;
}

void TZVProxyBaseNetWorkInfo::setAgentUrl(QString value)
{
    agenturl = value;
}

QString TZVProxyBaseNetWorkInfo::getERRDATA()
{
    return errdata;
}

void TZVProxyBaseNetWorkInfo::setERRDATA(QString value)
{
    errdata = value;
}

QString TZVProxyBaseNetWorkInfo::getexamcode()
{
    return examcode.toUpper();
}

void TZVProxyBaseNetWorkInfo::setexamcode(QString value)
{
    examcode = withoutBraces(value);
}

QString TZVProxyBaseNetWorkInfo::getschoolstucountstr()
{
    return schoolstucount.toLower();
}

void TZVProxyBaseNetWorkInfo::setschoolstucountstr(QString value)
{
    schoolstucount = withoutBraces(value);
}

QString TZVProxyBaseNetWorkInfo::getpapermodule()
{
    return papermodule;
}

void TZVProxyBaseNetWorkInfo::setpapermodule(QString value)
{
    if (value.isEmpty()) {
        papermodule = value;
        return;
    }
    QByteArray bytes = QByteArray::fromBase64(value.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    papermodule = QString::fromUtf8(bytes);
}

QString TZVProxyBaseNetWorkInfo::Checkbaseinfo()
{
    return zvGuarded(kClass, "Checkbaseinfo", QString(), [&]() -> QString {
        if (!errdata.isEmpty())
            return errdata;
        if (servertime.isEmpty())
            return QStringLiteral("网络时间格式不正确,请联系管理员。");
        if (getexamcode().isEmpty())
            return QStringLiteral("试卷编号为空。");
        if (agenturl.isEmpty())
            return QStringLiteral("代理服务器地址为空。");
        if (schoolstucount.isEmpty())
            return QStringLiteral("缺少学生数据，请联系县级及以上管理员。");
        if (machineinfo.isEmpty())
            return QStringLiteral("请在考务系统中完善机房数据。");
        return QStringLiteral("+OK");
    });
}

QString TZVProxyBaseNetWorkInfo::Readclientxml(const QString &path)
{
    return zvGuarded(kClass, "Readclientxml", QStringLiteral("ERR配置文件不存在"), [&]() -> QString {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("ERR配置文件不存在");
        QDomDocument read;
        read.setContent(&file);
        if (childElementCount(read.documentElement()) < kClientXmlElements)
            return QStringLiteral("ERR配置文件不完整");
        doc = read;
        xmltoobj();
        return QStringLiteral("+OK");
    });
}

bool TZVProxyBaseNetWorkInfo::Writeclientxml(const QString &path)
{
    return zvGuarded(kClass, "Writeclientxml", false, [&] {
        QDomNode root;
        appendstrtoxml(root);
        // The file keeps the form the setter reads: base64.
        QDomElement module = root.firstChildElement(QStringLiteral("papermodule"));
        if (!papermodule.isEmpty() && !module.isNull())
            module.firstChild().setNodeValue(QString::fromLatin1(papermodule.toUtf8().toBase64()));

        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Set on the open file, so that an older, wider mode is not kept.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(doc.toString(1).toUtf8());
        return file.commit();
    });
}
