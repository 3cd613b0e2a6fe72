// processdata.ashx?action=GetServerTime   body content=<Base64 of the cipher text>
//   The room server's sign-on. The cipher text is the assessment
//   component's (AES-GCM keyed with the component key of
//   config/security.ini beside the stand-in, else the built-in one) of the
//   Base64 of "<doc><username>U</username><passwd>P</passwd>
//   <proxyuuid>{uuid}</proxyuuid> </doc>". The answer body is the Base64
//   of the cipher text of the answer XML ("<doc>" with one element per
//   settings property: the account and the uuid echoed, servertime as
//   "yyyy-M-d h:m:s", machineinfo (the school's rooms as
//   "name,guid,sign,machines" joined by "||"), readsign 0, agenturl (Base64
//   of the node list "<nodes><node value=… backurl=…/>…</nodes>"),
//   examcode, schoolstucount, roomname, roomguid, adminguid, selectmodule,
//   examlever ...), or of "ERR" when the request does not read. A room's
//   standby account (rooms[].standbyusername and .standbypassword) gets the
//   room's answer with the element roomrole 4 besides, and the room's own
//   account in username and passwd: the school code a standby serves under
//   and the account its management machine takes on its teacher page. An
//   account that is no room of the demo school (rooms[].username and
//   .password) gets the answer with errdata "帐号或密码错误" (and its own
//   texts back). Elective modules come as
//   zvtest/modules set them.
// ConnectTest                        the node probe: "+OK" and the node marker.
//
// Test controls:
//   zvtest/time          form set=<yyyy-M-d h:m:s>: the service's clock runs
//                        on from that time; without set, the machine's clock
//   zvtest/nodes         form list=<addresses, ","-separated>: the node list
//                        of the answer ("self" is this stand-in); default self
//   zvtest/time/requests the number of GetServerTime requests answered
//   zvtest/examlever     form set=<text>: the answer's examlever; without
//                        set, "1"
#include "centraldata.h"
#include "centralserver.h"

#include "zvcipher.h"
#include "zvsecurity.h"

#include <QDateTime>
#include <QDomDocument>

// The module list zvtest/modules set (centralsetup.cpp).
QString announcedModules();

namespace {

const char kNodeMarker[] = "VIREROVE";

// The stand-in serves one connection at a time on its one thread.
qint64 g_clockOffsetMs = 0;
QStringList g_nodes{QStringLiteral("self")};
int g_answered = 0;
QString g_examlever = QStringLiteral("1");

QByteArray rawValue(const QByteArray &body, const QByteArray &name)
{
    for (const QByteArray &piece : body.split('&')) {
        if (piece.startsWith(name + '='))
            return piece.mid(name.size() + 1);
    }
    return QByteArray();
}

QByteArray key()
{
    return ZvSecurity::componentKey().toUtf8();
}

CentralReply encrypted(const QString &text)
{
    CentralReply reply;
    const QByteArray cipher = ZvCipher::encrypt(key(), text.toUtf8().toBase64());
    reply.body = cipher.toBase64();
    return reply;
}

CentralReply refused()
{
    CentralReply reply;
    reply.body = QByteArray("ERR").toBase64();
    return reply;
}

QString now()
{
    return QDateTime::currentDateTime().addMSecs(g_clockOffsetMs).toString(QStringLiteral("yyyy-M-d h:m:s"));
}

QString nodeList(const CentralRequest &request)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("nodes"));
    doc.appendChild(root);
    const QString self = QStringLiteral("http://") + QString::fromLatin1(request.headers.value("host"));
    for (const QString &entry : qAsConst(g_nodes)) {
        QDomElement node = doc.createElement(QStringLiteral("node"));
        node.setAttribute(QStringLiteral("value"), entry == QLatin1String("self") ? self : entry);
        node.setAttribute(QStringLiteral("backurl"), QString());
        root.appendChild(node);
    }
    return QString::fromLatin1(doc.toString(-1).toUtf8().toBase64());
}

void add(QDomDocument &doc, const QString &name, const QString &value)
{
    QDomElement element = doc.createElement(name);
    element.appendChild(doc.createTextNode(value));
    doc.documentElement().appendChild(element);
}

} // namespace

CentralReply centralServerTime(const CentralRequest &request, const CentralData &data)
{
    const QByteArray cipher = QByteArray::fromBase64(rawValue(request.body, "content"));
    QByteArray base64;
    QDomDocument asked;
    if (cipher.isEmpty() || !ZvCipher::decrypt(key(), cipher, &base64)
        || !asked.setContent(QString::fromUtf8(QByteArray::fromBase64(base64))))
        return refused();
    const QDomElement question = asked.documentElement();
    const QString username = question.firstChildElement(QStringLiteral("username")).text();
    const QString passwd = question.firstChildElement(QStringLiteral("passwd")).text();
    const QString uuid = question.firstChildElement(QStringLiteral("proxyuuid")).text();
    ++g_answered;

    QDomDocument answer;
    answer.appendChild(answer.createElement(QStringLiteral("doc")));
    QJsonObject room;
    bool standby = false;
    QStringList rooms;
    for (const QJsonValue &entry : data.list(QStringLiteral("rooms"))) {
        const QJsonObject candidate = entry.toObject();
        rooms << QStringList{candidate.value(QStringLiteral("name")).toString(),
                             candidate.value(QStringLiteral("guid")).toString(),
                             candidate.value(QStringLiteral("sign")).toString(),
                             QString::number(candidate.value(QStringLiteral("machinecount")).toInt())}
                     .join(QLatin1Char(','));
        if (username.isEmpty())
            continue;
        if (candidate.value(QStringLiteral("username")).toString() == username
            && candidate.value(QStringLiteral("password")).toString() == passwd) {
            room = candidate;
            standby = false;
        } else if (candidate.value(QStringLiteral("standbyusername")).toString() == username
                   && candidate.value(QStringLiteral("standbypassword")).toString() == passwd) {
            room = candidate;
            standby = true;
        }
    }
    // A standby serves under its room's account.
    add(answer, QStringLiteral("username"), standby ? room.value(QStringLiteral("username")).toString() : username);
    add(answer, QStringLiteral("passwd"), standby ? room.value(QStringLiteral("password")).toString() : passwd);
    add(answer, QStringLiteral("proxyuuid"), uuid);
    if (room.isEmpty()) {
        add(answer, QStringLiteral("errdata"), QStringLiteral("帐号或密码错误"));
        return encrypted(answer.toString(-1));
    }
    const QJsonObject school = data.school();
    add(answer, QStringLiteral("servertime"), now());
    add(answer, QStringLiteral("machineinfo"), rooms.join(QStringLiteral("||")));
    add(answer, QStringLiteral("readsign"), QStringLiteral("0"));
    add(answer, QStringLiteral("agenturl"), nodeList(request));
    add(answer, QStringLiteral("errdata"), QString());
    add(answer, QStringLiteral("examcode"), school.value(QStringLiteral("examcode")).toString());
    add(answer, QStringLiteral("servertype"), QString());
    add(answer, QStringLiteral("schoolstucount"), QString::number(data.list(QStringLiteral("students")).size()));
    add(answer, QStringLiteral("roomname"), room.value(QStringLiteral("name")).toString());
    add(answer, QStringLiteral("roomguid"), room.value(QStringLiteral("guid")).toString());
    add(answer, QStringLiteral("adminguid"), school.value(QStringLiteral("adminguid")).toString());
    const QString modules = announcedModules();
    add(answer, QStringLiteral("selectmodule"), modules.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    if (!modules.isEmpty())
        add(answer, QStringLiteral("papermodule"), QString::fromLatin1(modules.toUtf8().toBase64()));
    add(answer, QStringLiteral("examlever"), g_examlever);
    if (standby)
        add(answer, QStringLiteral("roomrole"), QStringLiteral("4"));
    return encrypted(answer.toString(-1));
}

void addTimeRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("ConnectTest"), [](const CentralRequest &, const CentralData &) {
        return CentralReply::ok(QString::fromLatin1(kNodeMarker));
    });
    server.addRoute(QStringLiteral("zvtest/time"), [](const CentralRequest &request, const CentralData &) {
        const QString set = request.value(QStringLiteral("set"));
        if (set.isEmpty()) {
            g_clockOffsetMs = 0;
            return CentralReply::ok(QString());
        }
        const QDateTime time = QDateTime::fromString(set, QStringLiteral("yyyy-M-d h:m:s"));
        if (!time.isValid())
            return CentralReply::error(QStringLiteral("bad time"));
        g_clockOffsetMs = QDateTime::currentDateTime().msecsTo(time);
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("zvtest/nodes"), [](const CentralRequest &request, const CentralData &) {
        const QStringList list = request.value(QStringLiteral("list")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        g_nodes = list.isEmpty() ? QStringList{QStringLiteral("self")} : list;
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("zvtest/examlever"), [](const CentralRequest &request, const CentralData &) {
        const QString set = request.value(QStringLiteral("set"));
        g_examlever = set.isEmpty() ? QStringLiteral("1") : set;
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("zvtest/time/requests"), [](const CentralRequest &, const CentralData &) {
        return CentralReply::ok(QString::number(g_answered));
    });
}
