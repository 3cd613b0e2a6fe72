// The teacher chain: pages and endpoints under /teacher/ (a teacher account;
// the dispatcher sends any other account the login page). Job threads; the
// endpoints read the form parameters of a POST.
#include "chttpdispatch_p.h"

#include "ciocp.h"
#include "mytcpserver.h"
#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "zvexamend.h"
#include "zvhandindesk.h"
#include "zvscoringworkers.h"
#include "zvserverhost.h"
#include "zvstandbystate.h"
#include "zvtablepool.h"
#include "zvtick.h"
#include "zvwebroom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QVariantMap>

#include <optional>

namespace {

const char kBadParameter[] = "ERR网络传输异常,参数有错";
const char kRecordUnreadable[] = "ERR读取考场记录失败,请稍后重试。";

// The connection's owner is the main window (its QObject is its first base);
// the records read the room through it (ZvRoomInfo).
MainWindow *ownerWindow(CHttpIoContext *c)
{
    return reinterpret_cast<MainWindow *>(c->owner);
}

QString form(const ZvDispatch &d, const char *name)
{
    return CHttpIoContext::paramvalue(d.formParams, QString::fromLatin1(name));
}

void teacherPage(CHttpIoContext *c, const ZvDispatch &d)
{
    QString path = QString::fromUtf8(d.target.mid(1));
    const int question = path.indexOf(QLatin1Char('?'));
    if (question >= 0)
        path.truncate(question);
    QString name = path.mid(qMax(0, path.lastIndexOf(QLatin1Char('/'))));
    c->HttpSendstr(c->readpagefile(name).toUtf8(), d.keepalive);
}

// The teacher's password stays out of the reply.
void userInfo(CHttpIoContext *c, const ZvDispatch &d)
{
    const QSharedPointer<TZVExamState> settings = c->requestroom()->settings();
    QVariantMap data;
    data.insert(QStringLiteral("exportscore"), settings->GETExportScore());
    data.insert(QStringLiteral("batchActive"), settings->GETBatchActive());
    data.insert(QStringLiteral("usercode"), d.usercode);
    const QString title = settings->GEThtmltitle();
    data.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("信息技术考试") : title);
    data.insert(QStringLiteral("batchnumber"), settings->GETbatchnumber());
    c->sendjson(data, true, false);
}

// The candidates of the list whose evaluation was given up carry
// "notscorable": the question that failed and why.
QString withNotScorable(const QString &reply)
{
    tzvCommitRule *evaluation = tzvCommitRule::serverinstance();
    if (!evaluation)
        return reply;
    QJsonObject document = QJsonDocument::fromJson(reply.toUtf8()).object();
    QJsonArray rows = document.value(QStringLiteral("data")).toArray();
    bool changed = false;
    for (int i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows.at(i).toObject();
        const QString why = evaluation->givenup(row.value(QStringLiteral("code")).toString());
        if (why.isEmpty())
            continue;
        row.insert(QStringLiteral("notscorable"), why);
        rows.replace(i, row);
        changed = true;
    }
    if (!changed)
        return reply;
    document.insert(QStringLiteral("data"), rows);
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

void pagedata(CHttpIoContext *c, ZvDispatch &d)
{
    // htmlid comes with the credentials (the query of a GET); the page's
    // filters only with a POST.
    const QString htmlid = CHttpIoContext::paramvalue(d.method == "GET" ? d.queryParams : d.formParams,
                                                      QStringLiteral("htmlid"));
    tzvmodelparent *record = ZvTablePool::GetObj(htmlid);
    record->mainwindow = ownerWindow(c);
    record->pagekind = htmlid;
    QString reply = record->GetPagedata(d.formParams);
    ZvTablePool::InsertObj(htmlid, record);
    if (htmlid == QLatin1String("3"))
        reply = withNotScorable(reply);
    c->HttpSendstr(reply.toUtf8(), d.keepalive);
}

// rescore.ashx: the evaluation of a candidate it gave up on starts again,
// with a full set of tries.
void rescore(CHttpIoContext *c, const ZvDispatch &d)
{
    const QString code = form(d, "stucodeid");
    tzvCommitRule *evaluation = tzvCommitRule::serverinstance();
    if (code.isEmpty() || !evaluation) {
        c->sendresultjson(QString::fromUtf8(kBadParameter), d.keepalive);
        return;
    }
    if (evaluation->givenup(code).isEmpty()) {
        c->sendresultjson(QStringLiteral("ERR该考生不需要重新评分"), d.keepalive);
        return;
    }
    evaluation->addcommitcode(code);
    c->sendresultjson(QStringLiteral("ERR已重新开始评分"), d.keepalive);
}

void stateindex(CHttpIoContext *c, const ZvDispatch &d)
{
    const ZvServerHost::Addresses addresses = ZvServerHost::instance()->serveraddresses();
    const QString &remote = addresses.remote;
    const QDateTime now = ZvWebRoom::serverTime();
    const ZvStandbyState::View standby = ZvStandbyState::age(remote.isEmpty());
    const QSharedPointer<const ZvWebRoom> room = c->requestroom();
    QVariantMap data;
    data.insert(QStringLiteral("servertime"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    data.insert(QStringLiteral("machinename"), room->roomname);
    data.insert(QStringLiteral("localip"), addresses.local);
    data.insert(QStringLiteral("backip"), standby.backip);
    data.insert(QStringLiteral("serverstate"), standby.serverstate);
    data.insert(QStringLiteral("remoteip"), remote);
    data.insert(QStringLiteral("prosystate"), standby.prosystate);
    c->sendjson(data, true, d.keepalive);
}

void editrecord(CHttpIoContext *c, const ZvDispatch &d)
{
    const QString type = form(d, "recordtype");
    const QString batch = form(d, "BatchGuid");
    if (type.isEmpty() || batch.isEmpty()) {
        c->sendresultjson(QString::fromUtf8(kBadParameter), d.keepalive);
        return;
    }
    if (type == QLatin1String("1")) {
        const QVariantMap document = c->roomrecordjson(batch);
        if (document.isEmpty())
            c->sendresultjson(QString::fromUtf8(kRecordUnreadable), d.keepalive);
        else
            c->sendjson(document, true, false);
        return;
    }
    // The reply says whether the record was kept and taken; "printmsg" beside
    // it, why its page is not on the desktop.
    QString pagewhy;
    const QString reply = c->printrecord(d.formParams, &pagewhy);
    if (pagewhy.isEmpty()) {
        c->sendresultjson(reply, d.keepalive);
        return;
    }
    QVariantMap data;
    data.insert(QStringLiteral("msg"), reply.mid(3));
    data.insert(QStringLiteral("printmsg"), pagewhy);
    c->sendjson(data, !reply.startsWith(QLatin1String("ERR")), d.keepalive);
}

void printbatchscore(CHttpIoContext *c, const ZvDispatch &d)
{
    if (form(d, "BatchGuid").isEmpty()) {
        c->sendresultjson(QStringLiteral("ERR场次编号不能为空。"), d.keepalive);
        return;
    }
    tzvmodelparent *pooled = ZvTablePool::GetObj(QStringLiteral("1"));
    tzvStudent *record = qobject_cast<tzvStudent *>(pooled);
    QString reply;
    if (record) {
        record->mainwindow = ownerWindow(c);
        reply = record->Printscoresheet(form(d, "BatchGuid"),
                                        [](const QString &name, const QString &page, QString *why) {
                                            return ZvServerHost::instance()->SaveFileandOpen(name, page, why);
                                        });
    }
    ZvTablePool::InsertObj(QStringLiteral("1"), pooled);
    c->sendresultjson(reply, d.keepalive);
}

void editbatch(CHttpIoContext *c, ZvDispatch &d)
{
    // 结束场次 is an end: its moment is when it is written.
    std::optional<ZvExamEnd::EndWrite> writing;
    if (d.formParams.value(QStringLiteral("batchtype")) == QLatin1String("2"))
        writing.emplace();
    tzvExamBatch *batch = new tzvExamBatch(nullptr);
    QString reply = batch->EditBatch(d.formParams);
    const QString type = batch->batchtype;
    ZvTablePool::InsertObj(QStringLiteral("2"), batch);
    if (reply == QLatin1String("+OK")) {
        if (type == QLatin1String("1")) {
            // A reload that cannot read keeps the room as it was: the teacher is told.
            tzvsyndata *sync = tzvsyndata::serverinstance();
            if (sync && !sync->initdata() && sync->lastloadunread())
                reply = QStringLiteral("ERR场次已开启,读取proxy.db失败,考场数据未能重新载入,请重新启动考试代理。");
        }
        // The clients' time ends only once the batch has really ended; a
        // client not on the link hears of it at its next heartbeat.
        if (type == QLatin1String("2")) {
            // The room holds the end of every exam under way from now on.
            for (const ZvRoomStudent &student : c->requestroom()->roomstudentmap) {
                if (student && student->Getstate() == 1)
                    ZvExamEnd::noteEnd(student->usercode, ZvExamEnd::Word::BatchEnded);
            }
            if (myTcpServer *link = myTcpServer::serverinstance()) {
                const QString end = QStringLiteral("status=103,command=-7200");
                link->sendtoall(end);
                const QSharedPointer<const ZvWebRoom> room = c->requestroom();
                for (const ZvRoomStudent &student : room->roomstudentmap) {
                    const QString address = student ? ZvWebRoom::loginip(student.data()) : QString();
                    if (student && student->Getstate() == 1 && (address.isEmpty() || !link->isonline(address)))
                        link->sendwhenback(student->GETguid(), end);
                }
            }
        }
    }
    c->sendresultjson(reply, d.keepalive);
}

void restuExam(CHttpIoContext *c, const ZvDispatch &d)
{
    tzvStudent *record = new tzvStudent(nullptr);
    record->mainwindow = ownerWindow(c);
    const QString reply = record->SavaReexamine(form(d, "stucodeid"));
    ZvTablePool::InsertObj(QStringLiteral("1"), record);
    QVariantMap data;
    data.insert(QStringLiteral("msg"), reply);
    c->sendjson(data, true, false);
}

// Extra time for one candidate: "+OK" + the seconds credited, or an error
// text. A candidate whose time is up by the room's count gets none: the
// time-up is an end. No count or time answer comes between the check and
// the credit.
QString addTime(CHttpIoContext *c, const QString &code, const QString &amount)
{
    QWriteLocker counting(&ZvWebRoom::timeCountLock());
    const ZvExamEnd::State state = ZvExamEnd::endofLocked(code);
    if (state.word == ZvExamEnd::Word::TimeUp)
        return QStringLiteral("ERR考生考试时间已到,未能加时。");
    tzvStudent *record = new tzvStudent(nullptr);
    record->maxAddMinutes = c->requestroom()->settings()->GETmaxaddtime();
    const QString reply = record->AddtimeTostu(code, amount);
    ZvTablePool::InsertObj(QStringLiteral("1"), record);
    return reply;
}

void changestustate(CHttpIoContext *c, const ZvDispatch &d)
{
    const QString type = form(d, "ftype");
    const QString code = form(d, "stucodeid");
    if (type.isEmpty() || code.isEmpty()) {
        c->sendresultjson(QString::fromUtf8(kBadParameter), d.keepalive);
        return;
    }
    const int kind = type.toInt(); // 0 when it is no number
    QString command;
    QString credited; // extra time: what was credited, for the teacher
    if (kind == 1) {
        command = QStringLiteral("status=101,command=换机成功");
        addTime(c, code, QStringLiteral("120"));
    } else if (kind == 4) {
        const QString amount = form(d, "mes");
        if (amount.toInt() < 1) {
            c->sendresultjson(QString::fromUtf8(kBadParameter), d.keepalive);
            return;
        }
        const QString added = addTime(c, code, amount);
        if (!added.startsWith(QLatin1String("+OK"))) {
            c->sendresultjson(added, d.keepalive);
            return;
        }
        command = QStringLiteral("status=102,command=") + added.mid(3);
        // The credit is bounded by the time used: the teacher sees what was given.
        const int seconds = added.mid(3).toInt();
        credited = QStringLiteral("实际加时") + QString::number(seconds / 60) + QStringLiteral("分")
                   + (seconds % 60 ? QString::number(seconds % 60) + QStringLiteral("秒") : QString());
    } else {
        command = QStringLiteral("status=102,command=-7200");
    }
    const ZvRoomStudent student = c->findstudent(code, 1);
    if (!student) {
        c->sendresultjson(QStringLiteral("ERR未找到学生帐号"), d.keepalive);
        return;
    }
    CHttpIoContext::settlehandin(student.data());
    ZvHandInDesk desk;
    desk.quitandcommitpaper(code, student.data(), kind, command);
    if (desk.waitsforpage) {
        // The page's own hand-in, or the room's once the wait is over and
        // every save that came in before then is handled; the teacher is
        // answered then, and no job thread waits meanwhile.
        const quint64 until = ZvTick::count64() + ZvHandInDesk::kOfflineForcedWaitMs;
        const bool keepalive = d.keepalive;
        c->parkjob(
            [student, until] {
                CIOCP *engine = CIOCP::instance();
                return student->Getstate() != 1
                       || (ZvTick::count64() >= until && (!engine || engine->HandledUpTo(until)));
            },
            [student, code, command, keepalive](CHttpIoContext *resumed) {
                ZvHandInDesk later;
                later.handinnow(code, student.data(), 2, command);
                resumed->sendresultjson(QStringLiteral("ERR") + later.message, keepalive);
            });
        return;
    }
    c->message = desk.message;
    // Extra time: whether the client was told, and what was credited.
    c->message = QStringLiteral("ERR") + c->message + (kind == 4 ? credited : QString());
    c->sendresultjson(c->message, d.keepalive);
}

} // namespace

void zvTeacherChain(CHttpIoContext *c, ZvDispatch &d)
{
    if (d.target.contains(".html"))
        teacherPage(c, d);
    else if (d.target.contains("getUserInfo.ashx"))
        userInfo(c, d);
    else if (d.target.contains("pagedata.ashx"))
        pagedata(c, d);
    else if (d.target.contains("stateindex.ashx"))
        stateindex(c, d);
    else if (d.target.contains("editrecord.ashx"))
        editrecord(c, d);
    else if (d.target.contains("printbatchscore.ashx"))
        printbatchscore(c, d);
    else if (d.target.contains("editbatch.ashx"))
        editbatch(c, d);
    else if (d.target.contains("restuExam.ashx"))
        restuExam(c, d);
    else if (d.target.contains("changestustate.ashx"))
        changestustate(c, d);
    else if (d.target.contains("rescore.ashx"))
        rescore(c, d);
    else
        c->HttpSendError("404", "NOT FOUND", false);
}
