// TZVUploadStuScore::UploadDatatoServer: one upload cycle on the worker's
// thread. The exam-code check, then three stages, each a loop of batches
// that ends when its query comes back empty or the same as the batch
// before (a pass that changed nothing):
//   states  examType 0 -> 1 for the guids the central service accepted;
//   scores  outbox row 0 -> 1 and student dbstate 3 for code "2", examType
//           back to 0 for any other code; "禁止上传" ends the cycle;
//   papers  after the settings and the central service allow it, each
//           accepted score's answer paper; row deleted, student dbstate 4.
// Guids of a reply are matched with the guids sent (zvGuidKey: without
// regard to case or braces), and the statements name the guids as stored;
// they are journalled for the standby (Sqltran, updatesql). A candidate
// whose answer database is missing or unreadable stays as it is and is
// passed over until the next cycle.
#include "zvsyncworkers.h"

#include "tzvexamstate.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvsqltext.h"
#include "zvwebroom.h"
#include "zvexamstateslot.h"
#include "zvguid.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>

namespace {

const char kUploadscore[] = "uploadscore";

// The stored guids of a batch sent, by their keys (zvGuidKey).
QHash<QString, QString> sentGuids(const QStringList &stored)
{
    QHash<QString, QString> sent;
    for (const QString &guid : stored) {
        if (!guid.isEmpty())
            sent.insert(zvGuidKey(guid), guid);
    }
    return sent;
}

// "'a','b'" of the given guids.
QString quotedList(const QStringList &guids)
{
    QStringList quoted;
    for (const QString &guid : guids)
        quoted << zvSqlQuote(guid);
    return quoted.join(QLatin1Char(','));
}

QString base64Of(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

struct TZVUploadStuScore::Cycle
{
    tzvmodelparent proxy; // proxy.db, for the cycle's reads and writes
    QString serverurl;
    QString examcode;
    QString adminguid;

    QString post(const QString &path, const QString &body, int timeoutMs)
    {
        return proxy.httpgetdata(serverurl + path, body, 1, timeoutMs);
    }
};

void TZVUploadStuScore::UploadDatatoServer()
{
    zvGuardedVoid("TZVUploadStuScore", "UploadDatatoServer", [&] {
        Cycle cycle;
        cycle.proxy.databasename = QStringLiteral("proxy.db");
        cycle.serverurl = serverurl();
        cycle.examcode = examcode();
        cycle.adminguid = adminguid();

        emit showmsg(QStringLiteral("开始尝试与服务器通信"));
        if (isbackserver || cycle.serverurl.isEmpty() || cycle.examcode.isEmpty()) {
            emit showmsg(QStringLiteral("暂无上传数据"));
            return;
        }
        QString reply = cycle.proxy.httpgetdata(
            cycle.serverurl + QStringLiteral("appcode/UploadData/Getexamcode?adminguid=") + cycle.adminguid,
            QString(), 0, timeouts.request);
        if (!ZvCommon::CheckOkReply(reply)) {
            emit showmsg(QStringLiteral("请求试卷编号失败"));
            return;
        }
        if (reply.toUpper() != cycle.examcode) {
            emit showmsg(QStringLiteral("试卷编号不匹配:") + reply + QLatin1Char(':') + cycle.examcode);
            return;
        }
        if (stopping() || !statestage(cycle) || stopping() || !scorestage(cycle) || stopping())
            return;
        paperstage(cycle);
    });
}

bool TZVUploadStuScore::statestage(Cycle &cycle)
{
    QString previous;
    for (;;) {
        const QString rows = cycle.proxy.Getobjliststr(QStringLiteral(
            "select Examination_Student_guid from Examination_Student where Examination_Student_examType=0 "
            "and Examination_Student_dbstate>0 order by Examination_Student_guid limit 0,50"), 1);
        if (rows.isEmpty() || rows == previous)
            return true;
        previous = rows;
        const QString list = QLatin1Char('\'') + QString(rows).replace(QLatin1Char(','), QStringLiteral("','"))
                             + QLatin1Char('\'');
        QString reply = cycle.post(QStringLiteral("appcode/UploadData/UploadstuState"),
                                   QStringLiteral("key=") + proxyid + QStringLiteral("&content=") + base64Of(list),
                                   timeouts.request);
        if (!ZvCommon::CheckOkReply(reply)) {
            emit showmsg(reply);
            return false;
        }
        const QHash<QString, QString> sent = sentGuids(rows.split(QLatin1Char(',')));
        QStringList accepted;
        for (const QString &guid : reply.split(QLatin1Char(','))) {
            const QString stored = sent.value(zvGuidKey(guid));
            if (!stored.isEmpty())
                accepted << stored;
        }
        if (accepted.isEmpty())
            continue; // nothing changes: the same rows come back and the stage ends
        QString sql = QStringLiteral("update Examination_Student set Examination_Student_examType=1 "
                                     "where Examination_Student_guid in (")
                      + quotedList(accepted) + QLatin1Char(')');
        QString where;
        if (!cycle.proxy.updatesql(sql, where)) {
            emit showmsg(QStringLiteral("执行更新出错"));
            return false;
        }
        if (stopping())
            return false;
    }
}

bool TZVUploadStuScore::scorestage(Cycle &cycle)
{
    QString previous;
    for (;;) {
        const QString rows = cycle.proxy.Getobjliststr(QStringLiteral(
            "select Examination_Student_guid,Examination_Student_score from Examination_Student "
            "where Examination_Student_guid in (select RuRA_Message_Message_guid from RuRA_Message_Message "
            "where RuRA_Message_Message_dbstate=0 and RuRA_Message_Message_to='uploadscore' "
            "order by RuRA_Message_Message_guid limit 0,10)"), 3);
        if (rows.isEmpty() || rows == previous)
            return true;
        previous = rows;
        QString reply = cycle.post(QStringLiteral("appcode/UploadData/Uploadscore"),
                                   QStringLiteral("key=") + proxyid + QStringLiteral("&score=") + base64Of(rows),
                                   timeouts.request);
        if (!ZvCommon::CheckOkReply(reply)) {
            emit showmsg(reply);
            return true; // the paper stage still runs
        }
        const QStringList parts = reply.split(QLatin1Char('|'));
        if (parts.size() == 1) {
            emit showmsg(QStringLiteral("暂无学生成绩更新"));
            return true;
        }
        QStringList listed;
        for (const QString &row : rows.split(QLatin1Char('|')))
            listed << row.section(QLatin1Char(','), 0, 0);
        const QHash<QString, QString> sent = sentGuids(listed);
        for (int i = 1; i < parts.size(); ++i) {
            const QStringList fields = parts.at(i).split(QLatin1Char(','));
            if (fields.size() != 2)
                continue;
            const QString guid = sent.value(zvGuidKey(fields.at(0)));
            if (guid.isEmpty())
                continue;
            const QString quoted = zvSqlQuote(guid);
            if (fields.at(1) == QLatin1String("2")) {
                QMap<int, QString> statements;
                statements.insert(1, QStringLiteral("update RuRA_Message_Message set RuRA_Message_Message_dbstate=1 "
                                                    "where RuRA_Message_Message_guid=")
                                         + quoted + QStringLiteral(" and RuRA_Message_Message_to='")
                                         + QLatin1String(kUploadscore) + QLatin1Char('\''));
                statements.insert(2, QStringLiteral("update Examination_Student set Examination_Student_dbstate=3 "
                                                    "where Examination_Student_guid=")
                                         + quoted);
                if (!cycle.proxy.Sqltran(statements))
                    return false;
            } else {
                QString sql = QStringLiteral("update Examination_Student set Examination_Student_examType=0 "
                                             "where Examination_Student_guid=")
                              + quoted;
                QString where;
                if (!cycle.proxy.updatesql(sql, where))
                    return false;
            }
        }
        if (parts.at(0) == QStringLiteral("禁止上传") || stopping())
            return false;
    }
}

void TZVUploadStuScore::paperstage(Cycle &cycle)
{
    emit showmsg(QStringLiteral("上传答卷"));
    if (ZvWebRoom::examslot().current()->GETuploadpaper() == 1)
        return;
    const QString gate = cycle.post(QStringLiteral("appcode/UploadData/GetPaperState"), QString(), timeouts.gate);
    if (!gate.contains(QStringLiteral("上传"))) {
        emit showmsg(QStringLiteral("代理连接阻塞"));
        return;
    }
    if (!gate.contains(QStringLiteral("允许上传"))) {
        emit showmsg(QStringLiteral("当前禁止上传答卷"));
        return;
    }
    emit showmsg(QStringLiteral("上传试卷"));

    int failures = 0;
    QSet<QString> passedover; // candidates left for the next cycle
    QElapsedTimer stage;
    stage.start();
    for (;;) {
        const QString listed = cycle.proxy.Getobjliststr(QStringLiteral(
            "select RuRA_Message_Message_guid from RuRA_Message_Message where RuRA_Message_Message_dbstate=1 "
            "and RuRA_Message_Message_to='uploadscore'"), 1);
        QStringList work;
        for (const QString &guid : listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!passedover.contains(guid))
                work << guid;
        }
        if (work.isEmpty() || failures > 10 || stopping() || stage.hasExpired(timeouts.paperstage)) {
            emit showmsg(QStringLiteral("退出消息线程"));
            return;
        }
        emit showmsg(QStringLiteral("上传试卷"));
        bool changed = false;
        for (const QString &guid : qAsConst(work)) {
            // The guid names the answer database.
            const QString database = zvAnswerDbPath(guid);
            if (database.isEmpty()) {
                passedover.insert(guid);
                continue;
            }
            if (!QFile::exists(appdir + database)) {
                emit showmsg(guid + QStringLiteral("试卷文件不存在"));
                passedover.insert(guid);
                continue;
            }
            TzvSqlitectrol answers(TzvSqlitectrol::Form::Server, nullptr);
            answers.databasename = database;
            QMap<int, QVariantMap> codes;
            if (!answers.queryobjlist(QStringLiteral("select Examination_ExamCode_guid from Examination_ExamCode"),
                                      codes)) {
                emit showmsg(guid + QStringLiteral("试卷文件无法读取"));
                passedover.insert(guid);
                continue;
            }
            QStringList stored;
            for (const QVariantMap &row : qAsConst(codes))
                stored << (row.isEmpty() ? QString() : row.first().toString());
            const QString storedcode = stored.join(QLatin1Char(','));
            if (!storedcode.isEmpty() && storedcode != cycle.examcode) {
                passedover.insert(guid);
                continue;
            }

            emit showmsg(QStringLiteral("开始生成"));
            const QString content = GetStupaperContent(guid);
            const QString reply = cycle.post(QStringLiteral("appcode/UploadData/UploadPaper?stuguid=") + guid,
                                             QStringLiteral("key=") + proxyid + QStringLiteral("&content=") + content,
                                             timeouts.paper);
            emit showmsg(QStringLiteral("上传结果") + reply);
            changed = true;
            if (reply.contains(QLatin1String("+OK"))) {
                QMap<int, QString> statements;
                statements.insert(1, QStringLiteral("delete from RuRA_Message_Message where RuRA_Message_Message_guid=")
                                         + zvSqlQuote(guid) + QLatin1Char(' '));
                statements.insert(2, QStringLiteral("update Examination_Student set Examination_Student_dbstate=4 "
                                                    "where Examination_Student_guid=")
                                         + zvSqlQuote(guid));
                if (!cycle.proxy.Sqltran(statements)) {
                    emit showmsg(QStringLiteral("操作数据库出错"));
                    return;
                }
            } else {
                ++failures;
                passedover.insert(guid); // the next cycle tries it again
            }
            if (reply.indexOf(QStringLiteral("禁止上传")) >= 1 || stopping() || stage.hasExpired(timeouts.paperstage))
                break;
        }
        if (!changed) {
            // Everyone listed was passed over: the next pass would be the same.
            emit showmsg(QStringLiteral("退出消息线程"));
            return;
        }
    }
}
