#include "zvcentrallogin.h"

#include "zvproxyflowdialog.h"

#include "tzvproxybasenetworkinfo.h"
#include "zvcommon.h"

#include <QDomDocument>

namespace {

const char kBusy[] = "网络繁忙，请稍后重试。";
const char kAltered[] = "网络传输信息被修改,请联系管理员。";
constexpr int kLeastElements = 4;

} // namespace

namespace ZvCentralLogin {

QString normaliseAddress(const QString &address)
{
    return ZvproxyflowDialog::normaliseaddress(address);
}

QString requestText(const QString &account, const QString &password, const QString &uuid)
{
    QString text = QStringLiteral("<doc><username>用户名</username><passwd>密码</passwd><proxyuuid>随机数</proxyuuid> </doc>");
    text.replace(QStringLiteral("用户名"), account);
    text.replace(QStringLiteral("密码"), password);
    text.replace(QStringLiteral("随机数"), uuid);
    return text;
}

QString requestBody(const QString &text)
{
    return QStringLiteral("content=") + QString::fromLatin1(ZvCommon::Encrydata(text).toUtf8().toBase64());
}

QString readAnswer(const QString &body, const QString &uuid, TZVProxyBaseNetWorkInfo *record)
{
    const QString decoded = QString::fromUtf8(QByteArray::fromBase64(body.toLatin1()));
    if (decoded == QLatin1String("ERR"))
        return QString::fromUtf8(kBusy);
    const QString answer = ZvCommon::Decrydata(decoded);
    record->doc.clear();
    record->doc.setContent(answer);
    if (record->doc.documentElement().childNodes().count() < kLeastElements)
        return QString::fromUtf8(kBusy);
    if (!answer.contains(uuid))
        return QString::fromUtf8(kAltered);
    record->xmltoobj();
    // A standby account's answer names the room role besides the record's
    // properties; any other login sets the room up as its main server.
    const int role = record->doc.documentElement().firstChildElement(QStringLiteral("roomrole")).text().toInt();
    record->roomstate = role > 3 ? role : 3;
    const QString check = record->Checkbaseinfo();
    return check;
}

QString nodeListText(const QString &agenturl)
{
    return QString::fromUtf8(QByteArray::fromBase64(agenturl.toLatin1()));
}

void appendNodes(const QString &nodelist, QStringList &list, const std::function<int(int)> &draw)
{
    QDomDocument doc;
    doc.setContent(nodelist);
    const QDomNodeList nodes = doc.documentElement().childNodes();
    const int n = nodes.count();
    if (n == 0)
        return;
    for (int i = 0; i < 2 * n + 1; ++i) {
        const int pick = draw(n);
        if (pick < 0 || pick >= n)
            continue;
        const QDomElement node = nodes.at(pick).toElement();
        const QString value = node.attribute(QStringLiteral("value"));
        if (value.isEmpty() || list.join(QLatin1Char(',')).contains(value))
            continue;
        list << value;
        const QString backurl = node.attribute(QStringLiteral("backurl"));
        if (!backurl.isEmpty() && backurl != value)
            list << backurl;
    }
}

} // namespace ZvCentralLogin
