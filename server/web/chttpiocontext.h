// One client connection of the HTTP server: the socket context plus what the
// HTTP layer needs while it serves a request (the owner, the message slot,
// the request path for crash reports) and the reply senders. A job runs the
// replaceable job handler (the dispatcher, or a test's) on a job thread; a
// request the handler leaves unanswered gets a 404 page and the connection
// ends, so no connection is left without a pending operation.
#pragma once

#include "chttprequest.h"
#include "ciocontext.h"

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class tzvexamroomstudent;
struct ZvWebRoom;

class CHttpIoContext : public CIoContext
{
public:
    // Gets the connection and the request text (the job buffer's bytes up to
    // its first NUL; for a POST the whole request is in postData).
    using JobHandler = std::function<void(CHttpIoContext *context, const QByteArray &request)>;

    CHttpIoContext();

    // answersFromMemory: the handler keeps to memoryOnly() (the dispatcher
    // does), so an I/O thread may run it for a GET and answer at once.
    static void setJobHandler(JobHandler handler, bool answersFromMemory = false);

    void OnJob(CIoBuffer *buffer) override;
    // Runs a handler that answers from memory on the I/O thread; true when
    // it replied, false when it left the request for a job thread.
    bool AnswerAtOnce(CIoBuffer *buffer) override;

    // True while an I/O thread runs the handler: the request may be answered
    // only from memory (the network checks, a revalidation, a static file
    // in the page cache). A step that needs more (a file, the room, a
    // database) calls deferToJob() and returns before it sends or changes
    // anything; the request then runs again on a job thread.
    static bool memoryOnly();
    // In memory-only mode marks the request as left for a job thread and
    // returns true; otherwise false.
    static bool deferToJob();

    // Leaves the request without a reply and holds no job thread: once
    // ready() says so (the engine looks at each wake-up of its closed-client
    // thread, at least twice a second), resume runs on a job thread and
    // replies. Job thread, inside the handler; nothing may be sent after it.
    void parkjob(std::function<bool()> ready, std::function<void(CHttpIoContext *)> resume);

    // Replies; each starts the send and leaves the connection to the engine.
    void HttpSendstr(const QByteArray &body, bool keepalive);
    void HttpSendstate(const QByteArray &code, bool keepalive);
    void HttpSendStyle(const QString &suffix, QString &path, bool keepalive);
    // A file's bytes read by the caller, with the content type of suffix.
    void HttpSendFileBytes(const QString &suffix, const QByteArray &body, bool keepalive);
    void HttpSendError(const QByteArray &status, const QByteArray &message, bool keepalive,
                       const QByteArray &title = QByteArray());
    void sendjson(const QVariantMap &data, bool result, bool keepalive);
    void sendresultjson(const QString &text, bool keepalive);
    QString readpagefile(QString &name);

    // The request dispatcher and its checks and pages (chttpdispatch.cpp,
    // chttplogin.cpp, chttpexamtime.cpp, chttppages.cpp).
    void HttpDispatch(const QByteArray &request);
    QString loginuser(ZvParamMap params, QString &role, QString &password);
    QString WriteMestoproxydb(ZvParamMap params, const QString &usercode);
    // The room student of a code; with create above 0 a new object read from
    // proxy.db when the room has none (the caller then holds the only reference).
    QSharedPointer<tzvexamroomstudent> findstudent(const QString &code, int create);
    // The time answer: "+OK" and the seconds left, or an "ERR" text (the
    // exam's end as the room holds it, a window, a read that failed).
    QString checkexamtime(tzvexamroomstudent *student);
    // Milliseconds (whole seconds) since the student time step last added
    // the exam time (0 while it does not run).
    static qint64 uncountedMs();
    static qint64 uncountedSeconds();
    QString makestudentindex(const QString &code, tzvexamroomstudent *student);
    // A command for one candidate: machine change (1), forced hand-in (2),
    // cheating mark (3), extra time (4), hand-in (5 and above); the outcome
    // is in `message` (chttphandin.cpp).
    bool quitandcommitpaper(const QString &code, tzvexamroomstudent *student, int kind, const QString &push);
    // The score write-back of a hand-in scored at once: score, inceptASIRes 3,
    // dbstate 2, submit time and the "uploadscore" outbox row (unless one
    // waits already) in one transaction; the candidate's state follows what
    // proxy.db holds, also after a write reported failed. False with
    // "写入消息库出错", or with kHandInInDoubt when what proxy.db holds could
    // not be made sure of (the hand-in then stays in doubt: settlehandin).
    bool WriteMestoproxydb(tzvexamroomstudent *student, const QString &score);
    // The hand-in left to the evaluation: submitted (inceptASIRes 1, dbstate
    // 2, submit time) and queued; the state follows what proxy.db holds.
    // False with "交卷失败", or in doubt as above.
    bool markforevaluation(tzvexamroomstudent *student, const QString &code);
    // A hand-in in doubt is settled once proxy.db can be made sure of; any
    // request of the candidate, or the teacher's for it, tries (chttphandin.cpp).
    static void settlehandin(tzvexamroomstudent *student);
    static const char kHandInInDoubt[];
    // Scores the candidate's answer database; the scorer's message in `message`.
    bool getpaperscore(tzvexamroomstudent *student, float &score);
    // The room record form of a batch (empty when a read failed), and the
    // saving of one room record (chttproomrecord.cpp); why its printable
    // page was not put on the desktop goes to *pagewhy, apart from the reply.
    QVariantMap roomrecordjson(const QString &batchguid);
    QString printrecord(ZvParamMap params, QString *pagewhy = nullptr);
    void sendloginpage(const QString &name, bool keepalive);

    static void parseparams(QString &text, ZvParamMap &params);
    // The form parameters of size bytes at data, read in place (a body is
    // not copied); dropPlus applies the form rule that parseparams writes
    // into its text ('+' before '&' dropped).
    static void parseform(const char *data, qint64 size, bool dropPlus, ZvParamMap &params);
    static QString paramvalue(ZvParamMap params, const QString &name);

    QObject *owner = nullptr; // the main window, copied from the listener
    QString message;          // a handler's last message for the dispatcher
    QMutex lock;
    QString requestPath;      // the decoded target in lower case, for crash reports

    // The room the current request reads: HttpDispatch takes one snapshot of
    // the published room per request and keeps it (and so the candidates it
    // holds) until the request ends; outside a request the published room.
    // The snapshot belongs to the job thread, not to the connection: once a
    // reply is sent the connection may already run its next request.
    static QSharedPointer<const ZvWebRoom> requestroom();

private:
    template <typename F>
    void guardedSend(const char *name, F &&body);
    void finish(const QByteArray &header, bool keepalive);
    void finishWithBody(const char *header, int headerLength, const QByteArray &body, bool keepalive);
    void finishWithFile(const QByteArray &type, const QByteArray &body, bool keepalive);
};
