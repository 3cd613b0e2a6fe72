// The end of an exam as a school meets it, driven from outside: the demo
// room's server from its folder (scoring at the hand-in), JQ from its
// laid-out folder with zvip and zvie beside it (and the scripted Flash
// movie when asked), on its own display, a relay between them as the room's
// network; the teacher's requests as the teacher page posts them, the
// candidate's keys and clicks through xdotool, the room's data read from
// proxy.db and log.txt; and the checks that JQ itself ended the exam. The
// shared services must be up.
#pragma once

#include "zvclienttestenv.h"
#include "zvdemoroomserver.h"
#include "zvholdingrelay.h"
#include "zvjqkeyboard.h"
#include "zvjqoutside.h"
#include "zvproxytest.h"
#include "zvxdisplay.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <csignal>

namespace ZvClientTest {

// The exam machine's screen.
inline const QSize kExamScreen(1280, 1024);

// The demo room's options for an exam of the minutes given, scoring at the hand-in.
inline QStringList examOptions(int minutes)
{
    return {"--assess=0", QString("--examtime=%1").arg(minutes)};
}

// A request of the teacher page: the reply's message.
inline QString teacherPost(const DemoRoomServer &room, const QString &endpoint, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(room.url("teacher/" + endpoint)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = manager.post(request, "usercode=100001&userpasswd=demo301&" + body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(30000))
        return QStringLiteral("no reply");
    const QByteArray text = reply->readAll();
    reply->deleteLater();
    return QJsonDocument::fromJson(text).object().value("data").toObject().value("msg").toString();
}

// A column of the candidate's row in proxy.db.
inline QString candidateColumn(const DemoRoomServer &room, const QString &column)
{
    return ZvTest::onlookerQuery("select Examination_Student_" + column + " from Examination_Student where "
                                 "Examination_Student_code='" + room.candidateCode + "'",
                                 room.dir.path() + "/proxy.db");
}

// The candidate's state and score in proxy.db ("2,10" once handed in with 10).
inline QString stateAndScore(const DemoRoomServer &room)
{
    return ZvTest::onlookerQuery("select Examination_Student_dbstate, Examination_Student_score from "
                                 "Examination_Student where Examination_Student_code='" + room.candidateCode + "'",
                                 room.dir.path() + "/proxy.db");
}

// The candidate's exam seconds used, as the room has counted them.
inline int usedSeconds(const DemoRoomServer &room)
{
    return candidateColumn(room, "remainstime").toInt();
}

// The room's log.
inline QString roomLog(const DemoRoomServer &room)
{
    return ZvCommon::getStrFromFile(room.dir.path() + "/log.txt");
}

// A choice question's answer column in a database of the room (its key in
// proxy.db, the candidate's answer in the answer database).
inline QString choiceIn(const QString &database, const QString &guid)
{
    return ZvTest::onlookerQuery("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                                 "Zizezizidi_AssessmentItem_guid='" + guid + "'",
                                 database);
}

// The answer the room holds for a choice question.
inline QString storedChoice(const DemoRoomServer &room, const QString &guid)
{
    return choiceIn(room.dir.path() + "/zvproxydata/db/" + candidateColumn(room, "guid").toUpper() + ".db", guid);
}

// The room's time answer to the candidate's account, asked as the paper page asks it.
inline QString candidateTime(const DemoRoomServer &room)
{
    return commonInstance->synchronizationget(room.url("student/Getstudenttime.ashx?usercode=" + room.candidateCode
                                                       + "&userpasswd=" + room.candidatePassword),
                                              10000);
}

// Whether a reply of the room told JQ that it was handed in already.
inline bool toldHandedIn(const QList<QPair<QByteArray, QByteArray>> &exchanges)
{
    const QString handedIn = QString::fromUtf8("你已经交卷");
    for (const auto &exchange : exchanges) {
        if (!exchange.first.contains(".ashx"))
            continue;
        const QJsonObject reply = QJsonDocument::fromJson(exchange.second).object();
        if (QString::fromUtf8(exchange.second).contains(handedIn)
            || reply.value("data").toObject().value("msg").toString().contains(handedIn))
            return true;
    }
    return false;
}

// The kinds of the hand-ins JQ asked for (commitpaper.ashx?...&kind=).
inline QStringList handInKinds(HoldingRelay &relay)
{
    QStringList kinds;
    for (const auto &exchange : relay.exchanges()) {
        if (exchange.first.contains("/student/commitpaper.ashx?"))
            kinds << QUrlQuery(QUrl(QString::fromLatin1(exchange.first.split(' ').value(1))).query()).queryItemValue("kind");
    }
    return kinds;
}

inline bool exchanged(HoldingRelay &relay, const QByteArray &part)
{
    for (const auto &exchange : relay.exchanges()) {
        if (exchange.first.contains(part))
            return true;
    }
    return false;
}

// The room, the relay and JQ of one case, laid out and started as a school
// has them.
class ZvExamEndCase
{
public:
    XDisplay display;
    DemoRoomServer room;
    HoldingRelay relay;
    QTemporaryDir layout;
    QTemporaryDir drives;
    QTemporaryDir sockets;
    QProcess jq;
    QString jqFolder;
    QList<qint64> clients;
    QElapsedTimer sinceStart; // from the exam's start in JQ (start())

    ~ZvExamEndCase() { ZvClientTest::stopJq(jq); }

    QString program(const QString &name) const { return layout.path() + "/" + name + "/" + name; }

    // Everything up to the started exam (up to JQ's login page when
    // loginOnly); the failure, or empty.
    QString start(const QStringList &roomOptions, const QString &movieScript = QString(),
                  const QMap<QString, QString> &roomEnvironment = {}, bool loginOnly = false)
    {
        if (display.start(kExamScreen).isEmpty())
            return QStringLiteral("Xvfb (package xvfb) does not start");
        const QString failure = room.start(roomOptions, true, roomEnvironment);
        if (!failure.isEmpty())
            return failure;
        const quint16 relayPort = relay.start(room.httpPort);
        jqFolder = layout.path() + "/jq";
        if (!relayPort || !ZvClientTest::copyJqFolder(jqFolder, QString("http://127.0.0.1:%1/").arg(relayPort), true))
            return QStringLiteral("JQ's folder was not laid out");
        for (const char *built : {ZV_ZVIP_PROGRAM, ZV_ZVIE_PROGRAM}) {
            const QFileInfo folder(QFileInfo(ZvTest::built(built)).absolutePath());
            if (QProcess::execute("cp", {"-a", folder.absoluteFilePath(), layout.path() + "/" + folder.fileName()}) != 0)
                return QStringLiteral("a task program's folder was not laid out");
        }
        if (!movieScript.isEmpty() && !ZvCommon::WriteStrFromFile(jqFolder + "/flashmovie.script", movieScript))
            return QStringLiteral("the movie's script was not written");
        const QString started = startJq(loginOnly);
        sinceStart.start();
        return started;
    }

    // Whether a test of an exam of the minutes given is still well before its time-up.
    bool beforeTheTimeUp(int examMinutes) const { return sinceStart.elapsed() < examMinutes * 60000 - 5000; }

    // JQ started from its folder, the exam started from the keyboard
    // (only its login page shown when loginOnly); the failure, or empty.
    QString startJq(bool loginOnly = false)
    {
        if (!ZvClientTest::startJqOfFolder(jq, jqFolder, sockets.path(), drives.path(), display.name))
            return QStringLiteral("JQ does not start");
        if (loginOnly)
            return display.window("JQ\\(V").isEmpty() ? QStringLiteral("JQ shows no window") : QString();
        if (!ZvClientTest::startExamFromTheKeyboard(display, kExamScreen, room.candidateCode, room.candidatePassword))
            return QStringLiteral("the exam did not start; the room's log ends: ") + room.logTail();
        clients = ZvClientTest::childrenOf(jq.processId());
        return clients.size() == 1 ? QString() : QStringLiteral("JQ runs no client");
    }

    // JQ gone at once, its supervisor and its client, as a machine that
    // loses power; whether it went.
    bool killJq()
    {
        ::kill(pid_t(jq.processId()), SIGKILL);
        for (qint64 client : qAsConst(clients))
            ::kill(pid_t(client), SIGKILL);
        return jq.waitForFinished(30000);
    }

    // When JQ's clock shows 00:00:00, on the relay's clock: its last time
    // answer's seconds after that answer came; -1 before the first.
    qint64 jqEndsAt()
    {
        const QList<HoldingRelay::Exchange> seen = relay.timedExchanges();
        for (int i = seen.size() - 1; i >= 0; --i) {
            if (seen.at(i).request.contains("/student/Getstudenttime.ashx") && seen.at(i).reply.startsWith("+OK"))
                return seen.at(i).at + seen.at(i).reply.mid(3).toLongLong() * 1000;
        }
        return -1;
    }
};

// JQ handed the paper in itself and shows the score page, the same
// client, with no window left for the candidate.
inline void checkJqEndedTheExam(ZvExamEndCase &c, int score)
{
    QTRY_VERIFY_WITH_TIMEOUT(exchanged(c.relay, "GET /student/score.html?"), 60000);
    // The end's hand-in, never one the candidate confirmed.
    QCOMPARE(handInKinds(c.relay), QStringList{"1"});
    QVERIFY2(!toldHandedIn(c.relay.exchanges()), "the room handed in, not JQ");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto &exchange : c.relay.exchanges()) {
                if (exchange.first.contains("/student/GetScore.ashx")
                    && exchange.second == "+OKSCORE" + QByteArray::number(score))
                    return true;
            }
            return false;
        }(),
        60000);
    QCOMPARE(ZvClientTest::childrenOf(c.jq.processId()), c.clients);
    QTRY_COMPARE_WITH_TIMEOUT(ZvClientTest::shownWindows(c.display), QStringList{"JQ(V2.29)"}, 30000);
}

// Whether the room handed the candidate in itself (its log says so).
inline bool handedInByTheRoom(const ZvExamEndCase &c)
{
    return roomLog(c.room).contains(QString::fromUtf8("已由服务器交卷"));
}

} // namespace ZvClientTest
