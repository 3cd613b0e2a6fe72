// The upload paths of a room's score worker, and what the stand-in recorded
// of them for the tests.
//
//   AppCode/UploadData/Getexamcode?adminguid=A
//       "+OK" + the exam code of the school whose adminguid is A, else "-ERR".
//   AppCode/UploadData/UploadstuState   body key=K&content=<Base64 of 'g1','g2'>
//       "+OK" + the accepted guids joined by ",".
//   AppCode/UploadData/Uploadscore      body key=K&score=<Base64 of g1,s1|g2,s2>
//       "+OK" + a status word, then "|guid,2" (accepted) or "|guid,3" per row.
//   AppCode/UploadData/GetPaperState
//       "+OK允许上传".
//   AppCode/UploadData/UploadPaper?stuguid=G   body key=K&content=<paper text>
//       "+OK".
// Bodies are read raw: the room sends Base64 and the paper text without
// percent-encoding, so a value runs to the next "&" (the paper: to the end).
//
// Test controls (the stand-in keeps them until reset):
//   zvtest/upload/settings   form fields, each optional:
//       examcode      the exam code answered instead of the school's
//       refusestate   guids (",") whose state is not accepted
//       refusescore   guids (",") whose score is answered with code 3
//       lowercase     1: guids are answered in lower case
//       scoreword     the score reply's status word ("禁止上传" forbids)
//       stateextra    appended to the state reply as it is
//       scoreextra    appended to the score reply as it is
//       <path>reply   the whole reply of one path (getexamcode, uploadstustate,
//                     uploadscore, getpaperstate, uploadpaper)
//       stall         a path that is never answered
//       stallpaper    guids (",") whose answer paper is never answered
//   zvtest/upload/reset      forgets the settings and what was received
//   zvtest/upload/received   JSON of every upload received, in order:
//       {"examcode":[adminguid...], "states":[{key,content}], "scores":[{key,score}],
//        "paperstates":n, "papers":[{stuguid,key,size}]}
//   zvtest/upload/paper?stuguid=G   the last paper text received for G, raw
#include "centraldata.h"
#include "centralserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

namespace {

struct Settings
{
    QString examcode;
    QSet<QString> refusestate;
    QSet<QString> refusescore;
    bool lowercase = false;
    QString scoreword = QStringLiteral("允许上传");
    QString stateextra;
    QString scoreextra;
    QMap<QString, QString> replies; // lower-case path word -> reply
    QString stall;
    QSet<QString> stallpaper;
};

struct Received
{
    QJsonArray examcode;
    QJsonArray states;
    QJsonArray scores;
    int paperstates = 0;
    QJsonArray papers;
    QMap<QString, QByteArray> paperText; // upper-case guid -> last text
};

// The stand-in serves one connection at a time on its one thread.
Settings g_settings;
Received g_received;

// The raw value of a field of a body: from after "name=" to the next "&",
// or to the end when last is true.
QByteArray rawField(const QByteArray &body, const QByteArray &name, bool last = false)
{
    const QByteArray marker = name + '=';
    int at = 0;
    if (body.startsWith(marker)) {
        at = marker.size();
    } else {
        at = body.indexOf('&' + marker);
        if (at < 0)
            return QByteArray();
        at += marker.size() + 1;
    }
    if (last)
        return body.mid(at);
    const int end = body.indexOf('&', at);
    return end < 0 ? body.mid(at) : body.mid(at, end - at);
}

bool decodeBase64(const QByteArray &text, QString *out)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *out = QString::fromUtf8(*result);
    return true;
}

QString guidOut(const QString &guid)
{
    return g_settings.lowercase ? guid.toLower() : guid;
}

// The reply of a path: the stall, a whole reply set by a test, or the built one.
CentralReply answer(const QString &word, const std::function<CentralReply()> &build)
{
    if (g_settings.stall.compare(word, Qt::CaseInsensitive) == 0) {
        CentralReply held;
        held.delayMs = -1;
        return held;
    }
    const auto set = g_settings.replies.constFind(word);
    if (set != g_settings.replies.constEnd()) {
        CentralReply reply;
        reply.body = set.value().toUtf8();
        return reply;
    }
    return build();
}

CentralReply getExamcode(const CentralRequest &request, const CentralData &data)
{
    const QString admin = request.value(QStringLiteral("adminguid"));
    g_received.examcode.append(admin);
    return answer(QStringLiteral("getexamcode"), [&] {
        const QJsonObject school = data.school();
        if (admin.isEmpty()
            || school.value(QStringLiteral("adminguid")).toString().compare(admin, Qt::CaseInsensitive) != 0)
            return CentralReply::error(QStringLiteral("没有找到考点"));
        return CentralReply::ok(g_settings.examcode.isEmpty() ? school.value(QStringLiteral("examcode")).toString()
                                                              : g_settings.examcode);
    });
}

CentralReply uploadState(const CentralRequest &request, const CentralData &)
{
    QString content;
    const bool decoded = decodeBase64(rawField(request.body, "content"), &content);
    g_received.states.append(QJsonObject{{QStringLiteral("key"), QString::fromUtf8(rawField(request.body, "key"))},
                                         {QStringLiteral("content"), content}});
    return answer(QStringLiteral("uploadstustate"), [&] {
        if (!decoded || content.isEmpty())
            return CentralReply::error(QStringLiteral("内容格式错误"));
        QStringList accepted;
        for (QString guid : content.split(QLatin1Char(','))) {
            if (guid.size() < 2 || !guid.startsWith(QLatin1Char('\'')) || !guid.endsWith(QLatin1Char('\'')))
                return CentralReply::error(QStringLiteral("内容格式错误"));
            guid = guid.mid(1, guid.size() - 2);
            if (!g_settings.refusestate.contains(guid.toUpper()))
                accepted << guidOut(guid);
        }
        return CentralReply::ok(accepted.join(QLatin1Char(',')) + g_settings.stateextra);
    });
}

CentralReply uploadScore(const CentralRequest &request, const CentralData &)
{
    QString rows;
    const bool decoded = decodeBase64(rawField(request.body, "score"), &rows);
    g_received.scores.append(QJsonObject{{QStringLiteral("key"), QString::fromUtf8(rawField(request.body, "key"))},
                                         {QStringLiteral("score"), rows}});
    return answer(QStringLiteral("uploadscore"), [&] {
        if (!decoded || rows.isEmpty())
            return CentralReply::error(QStringLiteral("内容格式错误"));
        QString reply = g_settings.scoreword;
        for (const QString &row : rows.split(QLatin1Char('|'))) {
            const QString guid = row.section(QLatin1Char(','), 0, 0);
            const QString code = g_settings.refusescore.contains(guid.toUpper()) ? QStringLiteral("3")
                                                                                 : QStringLiteral("2");
            reply += QLatin1Char('|') + guidOut(guid) + QLatin1Char(',') + code;
        }
        return CentralReply::ok(reply + g_settings.scoreextra);
    });
}

CentralReply getPaperState(const CentralRequest &, const CentralData &)
{
    ++g_received.paperstates;
    return answer(QStringLiteral("getpaperstate"), [] { return CentralReply::ok(QStringLiteral("允许上传")); });
}

CentralReply uploadPaper(const CentralRequest &request, const CentralData &)
{
    const QString guid = centralParseForm(request.query).value(QStringLiteral("stuguid"));
    const QByteArray content = rawField(request.body, "content", true);
    g_received.papers.append(QJsonObject{{QStringLiteral("stuguid"), guid},
                                         {QStringLiteral("key"), QString::fromUtf8(rawField(request.body, "key"))},
                                         {QStringLiteral("size"), content.size()}});
    g_received.paperText.insert(guid.toUpper(), content);
    if (g_settings.stallpaper.contains(guid.toUpper())) {
        CentralReply held;
        held.delayMs = -1;
        return held;
    }
    return answer(QStringLiteral("uploadpaper"), [&] {
        if (guid.isEmpty() || content.isEmpty())
            return CentralReply::error(QStringLiteral("内容格式错误"));
        return CentralReply::ok(QString());
    });
}

QSet<QString> upperSet(const QString &list)
{
    QSet<QString> set;
    for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        set.insert(item.trimmed().toUpper());
    return set;
}

CentralReply settings(const CentralRequest &request, const CentralData &)
{
    const QMap<QString, QString> form = request.form();
    for (auto it = form.constBegin(); it != form.constEnd(); ++it) {
        const QString &name = it.key();
        if (name == QLatin1String("examcode"))
            g_settings.examcode = it.value();
        else if (name == QLatin1String("refusestate"))
            g_settings.refusestate = upperSet(it.value());
        else if (name == QLatin1String("refusescore"))
            g_settings.refusescore = upperSet(it.value());
        else if (name == QLatin1String("lowercase"))
            g_settings.lowercase = it.value() == QLatin1String("1");
        else if (name == QLatin1String("scoreword"))
            g_settings.scoreword = it.value();
        else if (name == QLatin1String("stateextra"))
            g_settings.stateextra = it.value();
        else if (name == QLatin1String("scoreextra"))
            g_settings.scoreextra = it.value();
        else if (name == QLatin1String("stall"))
            g_settings.stall = it.value();
        else if (name == QLatin1String("stallpaper"))
            g_settings.stallpaper = upperSet(it.value());
        else if (name.endsWith(QLatin1String("reply")) && name.size() > 5)
            g_settings.replies.insert(name.chopped(5).toLower(), it.value());
        else
            return CentralReply::error(QStringLiteral("unknown setting ") + name);
    }
    return CentralReply::ok(QString());
}

CentralReply received(const CentralRequest &, const CentralData &)
{
    const QJsonObject all{{QStringLiteral("examcode"), g_received.examcode},
                          {QStringLiteral("states"), g_received.states},
                          {QStringLiteral("scores"), g_received.scores},
                          {QStringLiteral("paperstates"), g_received.paperstates},
                          {QStringLiteral("papers"), g_received.papers}};
    return CentralReply::json(QJsonDocument(all));
}

CentralReply paper(const CentralRequest &request, const CentralData &)
{
    const QString guid = request.value(QStringLiteral("stuguid")).toUpper();
    const auto found = g_received.paperText.constFind(guid);
    if (found == g_received.paperText.constEnd())
        return CentralReply::withStatus(404, "no paper");
    CentralReply reply;
    reply.body = found.value();
    return reply;
}

} // namespace

void addUploadRoutes(CentralServer &server)
{
    server.addRoute(QStringLiteral("AppCode/UploadData/Getexamcode"), getExamcode);
    server.addRoute(QStringLiteral("AppCode/UploadData/UploadstuState"), uploadState);
    server.addRoute(QStringLiteral("AppCode/UploadData/Uploadscore"), uploadScore);
    server.addRoute(QStringLiteral("AppCode/UploadData/GetPaperState"), getPaperState);
    server.addRoute(QStringLiteral("AppCode/UploadData/UploadPaper"), uploadPaper);
    server.addRoute(QStringLiteral("zvtest/upload/settings"), settings);
    server.addRoute(QStringLiteral("zvtest/upload/reset"), [](const CentralRequest &, const CentralData &) {
        g_settings = Settings();
        g_received = Received();
        return CentralReply::ok(QString());
    });
    server.addRoute(QStringLiteral("zvtest/upload/received"), received);
    server.addRoute(QStringLiteral("zvtest/upload/paper"), paper);
}
