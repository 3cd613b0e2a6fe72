// Commands for one candidate (machine change, forced hand-in, cheating mark,
// extra time) and the hand-in itself. Job threads and the end-of-exam watch;
// the teacher's, the candidate's and the room's hand-in of one candidate
// may run at once, so the state and
// login address of the room student change only under the student-state
// lock, and of two hand-ins only the first does the work. Either hand-in,
// the candidate's own or the teacher's, first marks the candidate as
// handing in under the answer gate (tzvexamroomstudent), so every save
// acknowledged is in the paper it scores.
//
// A hand-in scores the answer database at once when the exam says so
// (assess 0) unless it holds operation answers that only the evaluation
// worker scores, and writes the score with its "uploadscore" outbox row in one
// transaction; otherwise, and whenever the scoring at once fails, it marks
// the candidate as submitted and waiting for evaluation (inceptASIRes 1)
// and queues the code for the evaluation worker. Every write to proxy.db
// is journalled for the standby server. A hand-in that the client could
// not be told of (an offline forced hand-in, the room's own) is kept for
// the client's next heartbeat.
#include "zvhandindesk.h"

#include "chttpiocontext.h"
#include "mytcpserver.h"
#include "tzvcommitstudentxml.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvmessage.h"
#include "tzvsqlitectrol.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamend.h"
#include "zvguid.h"
#include "zvscoringworkers.h"
#include "zvsqltext.h"
#include "zvtablepool.h"
#include "zvwebroom.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <optional>

namespace {

const char kClass[] = "CHttpIoContext";
const char *const kInDoubt = CHttpIoContext::kHandInInDoubt;
// A command kept for a client that is not on the link.
const char kNotToldYet[] = "考试机未连接,未能立即通知考生,考试机重新连接后通知。";

// Reads of proxy.db after a hand-in's write: tries and the pause between.
constexpr int kReadAttempts = 5;
constexpr unsigned long kReadPauseMs = 200;

bool updateStudent(const QString &assignment, const QString &code)
{
    tzvmodelparent *record = ZvTablePool::GetObj(QStringLiteral("0"));
    record->databasename = QStringLiteral("proxy.db");
    QString sql = QStringLiteral("update Examination_Student set ") + assignment
                  + QStringLiteral(" where Examination_Student_code=") + zvSqlQuote(code);
    QString where;
    const bool done = record->updatesql(sql, where);
    ZvTablePool::InsertObj(QStringLiteral("0"), record);
    return done;
}

void push(const QString &address, const QString &text)
{
    if (myTcpServer *link = myTcpServer::serverinstance())
        link->sendtoclient(address, text);
}

bool online(const QString &address)
{
    myTcpServer *link = myTcpServer::serverinstance();
    return link && !address.isEmpty() && link->isonline(address);
}

void clearLoginip(tzvexamroomstudent *student)
{
    QMutexLocker locker(&commoninstance->statemutex);
    student->loginip.clear();
}

QString serverClock()
{
    return ZvWebRoom::serverTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The candidate's dbstate in proxy.db, read again a few times while the
// read fails (a failing disk may recover): a failed read is no state.
// False when it could not be read; *state is -1 for no such row.
bool readDbstate(const QString &code, int *state, int attempts = kReadAttempts)
{
    const QString sql =
        QStringLiteral("select Examination_Student_dbstate from Examination_Student where Examination_Student_code=")
        + zvSqlQuote(code);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kReadPauseMs);
        tzvmodelparent reader;
        reader.databasename = QStringLiteral("proxy.db");
        const QString dbstate = reader.Getobjliststr(sql, 1);
        if (reader.readfailed)
            continue;
        bool number = false;
        *state = dbstate.toInt(&number);
        if (!number)
            *state = dbstate.isEmpty() ? -1 : 0;
        return true;
    }
    return false;
}

enum class Stored { No, Yes, Unknown };

// Whether proxy.db holds the candidate as handed in, read after a write
// that reported a failure: a commit can be stored although the call failed
// (a sync after it that failed). A read tells what any later start finds
// only once no failed commit is left that a recovery of the log could
// still take in (TzvSqlitectrol::settleFailedCommit); until then, and while
// the read fails, it is not known.
Stored storedAsHandedIn(const QString &code, int attempts = kReadAttempts)
{
    bool settled = false;
    for (int attempt = 0; attempt < attempts && !settled; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kReadPauseMs);
        TzvSqlitectrol proxy(nullptr);
        proxy.databasename = QStringLiteral("proxy.db");
        settled = proxy.settleFailedCommit();
    }
    int state = 0;
    if (!settled || !readDbstate(code, &state, attempts))
        return Stored::Unknown;
    return state >= 2 ? Stored::Yes : Stored::No;
}

// The same for a hand-in running on student: one that cannot be made sure
// of stays in doubt, and *message says so.
Stored storedAfterFailedWrite(tzvexamroomstudent *student, const QString &code, QString *message)
{
    const Stored stored = storedAsHandedIn(code);
    if (stored == Stored::Unknown) {
        student->doubthandin();
        *message = QString::fromUtf8(kInDoubt);
    }
    return stored;
}

} // namespace

ZvRoomStudent ZvHandInDesk::studentfromdb(const QString &code)
{
    return zvGuarded(kClass, "findstudent", ZvRoomStudent(), [&]() -> ZvRoomStudent {
        tzvStudent record(nullptr);
        record.Getobj(QStringLiteral("select * from Examination_Student where Examination_Student_code=")
                      + zvSqlQuote(code));
        record.maptoobj();
        if (record.GETcode().isEmpty())
            return ZvRoomStudent();
        ZvRoomStudent student(new tzvexamroomstudent(nullptr));
        student->loginip = record.GETloginip();
        student->Setstate(record.GETdbstate());
        student->setguid(record.GETguid().toUpper());
        student->usercode = code;
        student->dbpath = zvAnswerDbPath(student->GETguid());
        return student;
    });
}

void ZvHandInDesk::settlehandin(tzvexamroomstudent *student)
{
    if (!student || !student->handinindoubt())
        return;
    const Stored stored = storedAsHandedIn(student->usercode, 1);
    if (stored != Stored::Unknown)
        student->settlehandin(stored == Stored::Yes);
}

bool ZvHandInDesk::markforevaluation(tzvexamroomstudent *student, const QString &code)
{
    if (!updateStudent(QStringLiteral("Examination_Student_inceptASIRes=1,Examination_Student_dbstate=2,"
                                      "Examination_Student_submitTime=")
                           + zvSqlQuote(serverClock()),
                       code)) {
        const Stored stored = storedAfterFailedWrite(student, code, &message);
        if (stored == Stored::No)
            message = QStringLiteral("交卷失败");
        if (stored != Stored::Yes)
            return false;
    }
    student->Setstate(2);
    if (tzvCommitRule *evaluation = tzvCommitRule::serverinstance())
        evaluation->addcommitcode(code);
    return true;
}

bool ZvHandInDesk::getpaperscore(tzvexamroomstudent *student, float &score)
{
    return zvGuarded(kClass, "getpaperscore", false, [&] {
        tzvCommitStudentXml scorer;
        scorer.autoupdateitem = CHttpIoContext::requestroom()->settings()->getautoupdateitem();
        const bool scored = scorer.GetCommitPaperScore(student->GETguid(), score);
        message = scorer.errtext;
        return scored;
    });
}

bool ZvHandInDesk::WriteMestoproxydb(tzvexamroomstudent *student, const QString &score)
{
    return zvGuarded(kClass, "WriteMestoproxydb", false, [&] {
        // The candidate's row by its code (as stored, and indexed); the outbox
        // row takes the guid as proxy.db holds it: the upload finds the score by it.
        const QString row = QStringLiteral(" where Examination_Student_code=") + zvSqlQuote(student->usercode);
        tzvMessage outbox;
        outbox.SETfrom(QStringLiteral("proxy"));
        outbox.SETTO(QStringLiteral("uploadscore"));
        outbox.SETNAME(QStringLiteral("Examination_Student"));
        outbox.SETdbstate(CHttpIoContext::requestroom()->settings()->assess);
        const QString text =
            QStringLiteral("update Examination_Student set Examination_Student_score=") + score
            + QStringLiteral(",Examination_Student_inceptASIRes=3,Examination_Student_dbstate=2,"
                             "Examination_Student_submitTime=")
            + zvSqlQuote(serverClock()) + row
            + QStringLiteral(";insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_name,"
                             "RuRA_Message_Message_from,RuRA_Message_Message_to,RuRA_Message_Message_dbstate) "
                             "select Examination_Student_guid,")
            + zvSqlQuote(outbox.name) + QLatin1Char(',') + zvSqlQuote(outbox.from) + QLatin1Char(',')
            + zvSqlQuote(outbox.TO) + QLatin1Char(',') + QString::number(outbox.GETdbstate())
            + QStringLiteral(" from Examination_Student") + row
            + QStringLiteral(" and not exists (select 1 from RuRA_Message_Message where "
                             "RuRA_Message_Message_guid=Examination_Student_guid and "
                             "RuRA_Message_Message_to='uploadscore' and RuRA_Message_Message_dbstate=0);");
        tzvmodelparent *record = ZvTablePool::GetObj(QStringLiteral("0"));
        record->databasename = QStringLiteral("proxy.db");
        const bool written = record->commitimmediate(text.toUtf8());
        ZvTablePool::InsertObj(QStringLiteral("0"), record);
        if (!written) {
            // What proxy.db holds decides: a commit reported failed may be stored.
            const Stored stored = storedAfterFailedWrite(student, student->usercode, &message);
            if (stored == Stored::Yes) {
                student->Setstate(2);
                return true;
            }
            if (stored == Stored::No)
                message = QStringLiteral("写入消息库出错");
            return false;
        }
        // Committed: the row is handed in. Only a row read back below 2 (no
        // row of that code) puts the candidate back; a read that fails does not.
        int dbstate = 2;
        readDbstate(student->usercode, &dbstate);
        student->Setstate(dbstate < 2 ? 1 : 2);
        return true;
    });
}

bool ZvHandInDesk::quitandcommitpaper(const QString &code, tzvexamroomstudent *student, int kind,
                                      const QString &pushtext)
{
    message.clear();
    waitsforpage = false;
    return zvGuarded(kClass, "quitandcommitpaper", false, [&]() -> bool {
        // A guid that is no guid names no answer database: there is nothing
        // to hand in, and no score that the central service could take.
        if ((kind == 2 || kind >= 5) && !student->namesanswerdb()) {
            message = QStringLiteral("考生信息有误,请联系管理员。");
            return false;
        }
        const QString address = ZvWebRoom::loginip(student);
        if (kind < 4) {
            QString assignment;
            if (kind == 1)
                assignment = QStringLiteral("Examination_Student_loginip=''");
            else if (kind == 2)
                assignment = QStringLiteral("Examination_Student_force=1 ");
            else if (kind == 3)
                assignment = QStringLiteral("Examination_Student_isCheated=1 ");
            // The force mark is an end: its moment is when it is written.
            std::optional<ZvExamEnd::EndWrite> writing;
            if (kind == 2)
                writing.emplace();
            if (assignment.isEmpty() || !updateStudent(assignment, code)) {
                message = QStringLiteral("更新数据库状态失败");
                return false;
            }
            if (kind == 2)
                ZvExamEnd::noteEnd(code, ZvExamEnd::Word::Forced);
            if (kind == 3) {
                message = QStringLiteral("操作成功");
                push(address, QStringLiteral("status=105,command=") + CHttpIoContext::requestroom()->settings()->GETcheattitle());
                return true;
            }
        }
        if (kind <= 4) {
            const bool reached = online(address);
            if (reached)
                push(address, pushtext);
            if (kind == 1)
                clearLoginip(student);
            if (kind == 4 && !reached) {
                // The time is the room's already; the client hears of it at
                // its next heartbeat (its page at its next time request).
                if (myTcpServer *link = myTcpServer::serverinstance())
                    link->sendwhenback(student->GETguid(), pushtext);
                message = QString::fromUtf8(kNotToldYet);
                return false;
            }
            if (reached || kind != 2) {
                message = QStringLiteral("操作指令已发送。");
                return false;
            }
            // Not on the link: its page may still be saving what was given
            // before the end (typing saved a moment after the last key); it
            // learns of the end from the reply and hands in with it. The
            // room hands in once the page has or after a short wait.
            waitsforpage = true;
            return false;
        }
        return handinnow(code, student, kind, pushtext);
    });
}

bool ZvHandInDesk::handinnow(const QString &code, tzvexamroomstudent *student, int kind, const QString &pushtext)
{
    message.clear();
    return zvGuarded(kClass, "quitandcommitpaper", false, [&]() -> bool {
        const QString address = ZvWebRoom::loginip(student);
        // The hand-in: one of two concurrent ones does the work. From here on
        // no save of the candidate is taken; saves in progress are stored first.
        ZvHandIn handin(student);
        if (!handin.begun()) {
            message = student->handinindoubt() ? QString::fromUtf8(kInDoubt) : QStringLiteral("操作指令已发送。");
            return true;
        }
        message = QStringLiteral("操作失败");
        const bool done = [&]() -> bool {
            const QString studentcode = student->usercode.isEmpty() ? code : student->usercode;
            // Operation answers are scored only by the evaluation from the
            // stored answer files, so a paper with such answers waits for it.
            bool deferred = CHttpIoContext::requestroom()->settings()->assess != 0
                            || tzvCommitRule::hasanswerstoevaluate(student->GETguid());
            if (!deferred) {
                float score = 0;
                if (!student->dbpath.isEmpty() && QFileInfo::exists(appdir + student->dbpath)
                    && !getpaperscore(student, score)) {
                    // Not handed in with 0: the evaluation takes the candidate on.
                    QString file = studentcode;
                    file.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
                    ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("log"));
                    ZvCommon::WriteStrFromFile(appdir + QStringLiteral("log/") + file + QStringLiteral(".txt"),
                                               (studentcode + QStringLiteral("测评失败")).toUtf8());
                    deferred = true;
                } else if (score < 0) {
                    message = QStringLiteral("交卷失败");
                    return false;
                } else if (!WriteMestoproxydb(student, QString::number(double(score), 'f', 1))) {
                    if (message != QString::fromUtf8(kInDoubt))
                        message = QStringLiteral("操作失败");
                    return false;
                }
            }
            if (deferred && !markforevaluation(student, studentcode))
                return false;
            push(address, QStringLiteral("closesocket"));
            if (kind == 2 || kind == kRoomHandIn) {
                // The client was not told: it hears of the hand-in at its next
                // heartbeat (and its page at its next save or time request).
                if (myTcpServer *link = myTcpServer::serverinstance())
                    link->sendwhenback(student->GETguid(), pushtext);
                if (kind == 2) {
                    message = QStringLiteral("已交卷,") + QString::fromUtf8(kNotToldYet);
                    return true;
                }
            }
            message = QStringLiteral("操作成功");
            return true;
        }();
        if (done)
            handin.done();
        return done;
    });
}
